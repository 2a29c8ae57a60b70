#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <vector>

// A plain-data snapshot of one item and its subtree, handed over by the scene: the
// item record (the 25 keys) and the children in sibling order. Every reader tolerates
// missing keys and wrong types, since records may come from a file.
struct CodeNode {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    std::vector<CodeNode> children;

    // The string under `key`, or `fallback` when it is missing or not a string.
    QString text(const char* key, const QString& fallback = QString()) const;
    bool flag(const char* key) const;
    // Whether the string under `key` holds a NUL character (read without converting it).
    bool holds_nul(const char* key) const;
    // The value under `key`, or null when the record has none.
    const nlohmann::ordered_json* field(const char* key) const;

    QString item_id() const { return text("item_id"); }
    QString item_type() const { return text("item_type"); }
    QString title() const { return text("title"); }
    QString code() const { return text("code"); }
    bool suppressed() const { return flag("item_suppress"); }
    // A module written back as it was read: its children in sibling order, texts as they are.
    bool source_layout() const { return text("layout") == QLatin1String("source"); }
    QString package_path() const { return text("package_path"); }

    // Trees from a flat list of records (the project file's "items"): a record joins
    // the record named by its "parent_id", children in list order. Records whose
    // parent is missing, or that would close a cycle, are left out.
    static std::vector<CodeNode> forest_from_records(nlohmann::ordered_json items);
    // A tree from an item tree record (the record plus "children", as the clipboard
    // and undo keep it).
    static CodeNode from_tree_record(const nlohmann::ordered_json& tree_record);
    // The nodes as the list of pointers the code generation classes take.
    static std::vector<const CodeNode*> pointers(const std::vector<CodeNode>& nodes);
};
