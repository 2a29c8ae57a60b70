#pragma once

#include "codegen/CodeNode.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <vector>

// Hand edits of merged module files, as changes to the design: an item whose code in the
// file differs, a definition added by hand (a new item under its class or module), an
// item whose definition is gone from the file. Items are matched by the "|| Item ID" of
// files merged with docstrings, else by kind group, parent and name. Plain data: the
// caller applies the changes the user accepts.
class DesignSync {
public:
    struct Change {
        enum class Kind { Changed, Added, Removed };
        Kind kind = Kind::Changed;
        QString module;    // the module: its title, after its package path when it has one
        QString item_id;   // Changed, Removed: the design item; Added: ""
        QString parent_id; // Added: the item the new one goes under
        int position = 0;  // Added: its index among the parent's children once the changes before it are applied
        QString item_type;
        QString title;
        QString old_code;
        QString new_code;
        CodeNode added; // Added: the new item tree
        // One line: "changed Method C.m", ...
        QString summary() const;
        // A unified diff of old and new code, lines prefixed "-", "+" or " ".
        QString diff() const;
    };

    // Compares the design modules with the helper's reading of their files ("read_sources"
    // with ids), in the order of `titles`. `taken_ids` keeps new identifiers distinct.
    DesignSync(const std::vector<const CodeNode*>& modules, const QStringList& titles,
               const nlohmann::json& result, QSet<QString> taken_ids);

    std::vector<Change> changes;
    QStringList problems; // files that could not be read

    // The code as the merge writes it (decorators and signature trimmed, comments above the
    // signature after it, a body of only "pass" as none), to compare design and file alike.
    static QString merged_form(const QString& code, const QString& item_type);

private:
    DesignSync() = default; // a part of a comparison made side by side
    void _compare(const CodeNode& design, const nlohmann::json& file, const QString& module,
                  const QString& parent_title);
    void _compare_module(const CodeNode& design, const nlohmann::json& file);
    // Whether the file's text of an item is what the merge writes for `design`.
    bool _same(const CodeNode& design, const QString& file_code) const;
    void _code(const CodeNode& design, const QString& file_code, const QString& module,
               const QString& shown_title);

    QSet<QString> taken_ids_;
    bool exact_ = false; // the module being compared is in the source layout
};
