#pragma once

#include "codegen/CodeNode.h"
#include "codegen/ModuleLayout.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

// One message box a merge asks its caller to show, in order. `type` is "error",
// "warning" or "info".
struct MergeBox {
    QString type;
    QString title;
    QString text;
};

// One item a module text met, for the counters of the run.
struct CountedItem {
    QString item_id;
    QString kind;
    int source_lines = 0; // lines of its code, 0 when it has none
};

// The per-kind counters of a merge run, shared by the modules of the run: an item is
// counted once, where it is met first.
struct MergeCounts {
    QSet<QString> counted_items;
    std::map<QString, int> kind_counts;
    int total_lines_source = 0;

    void add(const std::vector<CountedItem>& items);
};

// The text of one merged module file: the module's block and code, its functions, its
// classes with their nested classes and members, its entry points, each item at the
// indentation of its depth (its parent's body indentation), and where each line came
// from. Lines inside string literals are written as they stand. It reads only `module`, so
// the texts of several modules can be built at once on different threads.
class ModuleText {
public:
    ModuleText(const CodeNode& module, bool doc);
    // An empty text (no module).
    ModuleText() = default;

    // False when the module has no code of its own and so yields no file.
    bool has_code() const { return has_code_; }
    // True when an item could not be written (no signature, a NUL character): the
    // module must not be written either.
    bool refused() const { return refused_; }
    bool missing_signature() const { return missing_signature_; }
    const QString& text() const { return text_; }
    const ModuleLayout& layout() const { return layout_; }
    // The errors, in order: "No Signature", a NUL character, an encoding that cannot
    // hold the text.
    const std::vector<MergeBox>& boxes() const { return boxes_; }
    std::vector<MergeBox>& boxes() { return boxes_; }
    // Every item met, in order, for the statistics of the run.
    const std::vector<CountedItem>& counted() const { return counted_; }
    // Leaves the text empty, to hand it on without a copy.
    QString take_text() { return std::move(text_); }
    ModuleLayout take_layout() { return std::move(layout_); }

    // The lines of a documentation block's inner text as a Python string can hold them:
    // backslashes doubled, and the quote that the text does not hold ("'''" unless the
    // text holds it, then '"""', and when it holds both, "'''" with every ' escaped).
    static QString block_quote(QStringList& inner);

private:
    friend class SourceLayoutWriter; // the text of a module written back as it was read
    void put(const QString& piece, int item, int code_line, bool step = false);
    bool refuse_nul(const CodeNode& item, const CodeNode* parent);
    // The "No Signature" error: the module is not written.
    void refuse_no_signature(const CodeNode& item, const CodeNode& parent);
    void refuse_encoding(const CodeNode& module);
    // Writes one item at `indent`; gives the indentation of what stands inside it.
    QString item_info_extract(const CodeNode& item, const CodeNode* parent, const QString& indent);
    void doc_block(const CodeNode& item, const QString& block_indent, int item_index, int code_line);
    void method_extract(const CodeNode& owner, const QString& indent);
    // A class with its nested class-like items, then its members.
    void class_block(const CodeNode& cls, const CodeNode& parent, const QString& indent);
    void nested_class_extract(const CodeNode& cls, const QString& indent);
    void function_extract(const CodeNode& module);
    void class_extract(const CodeNode& module);
    void entry_point_extract(const CodeNode& module);

    bool doc_ = false;
    std::vector<MergeBox> boxes_;
    std::vector<CountedItem> counted_;
    QStringList content_; // the pieces while the text is built
    QString text_;
    ModuleLayout layout_;
    bool has_code_ = false;
    bool refused_ = false;
    bool missing_signature_ = false;
};
