#pragma once

#include "codegen/CodeNode.h"
#include "codegen/ModuleLayout.h"

#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <vector>

// One message box a merge asks its caller to show, in order. `type` is "error",
// "warning" or "info".
struct MergeBox {
    QString type;
    QString title;
    QString text;
};

// The per-kind counters of a merge run, shared by the modules of the run.
struct MergeCounts {
    std::set<QString> counted_items;
    std::map<QString, int> kind_counts;
    int total_lines_source = 0;
};

// The text of one merged module file: the module's block and code, its functions, its
// classes with their nested classes and members, its entry points, each item at the
// indentation of its depth, and where each line came from.
class ModuleText {
public:
    // `boxes` receives the errors ("No Signature", a NUL character); `counts` the
    // statistics of the run.
    ModuleText(const CodeNode& module, bool doc, std::vector<MergeBox>* boxes = nullptr,
               MergeCounts* counts = nullptr);

    // False when the module has no code of its own and so yields no file.
    bool has_code() const { return has_code_; }
    // True when an item could not be written (no signature, a NUL character): the
    // module must not be written either.
    bool refused() const { return refused_; }
    bool missing_signature() const { return missing_signature_; }
    const QStringList& pieces() const { return content_; }
    QString text() const { return has_code_ ? content_.join(QLatin1Char('\n')) : QString(); }
    const ModuleLayout& layout() const { return layout_; }

    // The lines of a documentation block's inner text as a Python string can hold them:
    // backslashes doubled, and the quote that the text does not hold ("'''" unless the
    // text holds it, then '"""', and when it holds both, "'''" with every ' escaped).
    static QString block_quote(QStringList& inner);

private:
    void put(const QString& piece, int item, int code_line, bool step = false);
    bool refuse_nul(const CodeNode& item, const CodeNode* parent);
    void item_info_extract(const CodeNode& item, const CodeNode* parent, int level);
    void doc_block(const CodeNode& item, const QString& block_indent, int item_index, int code_line);
    void method_extract(const CodeNode& owner, int level);
    void nested_class_extract(const CodeNode& cls);
    void function_extract(const CodeNode& module);
    void class_extract(const CodeNode& module);
    void entry_point_extract(const CodeNode& module);

    bool doc_;
    std::vector<MergeBox>* boxes_;
    MergeCounts* counts_;
    QStringList content_;
    ModuleLayout layout_;
    bool has_code_ = false;
    bool refused_ = false;
    bool missing_signature_ = false;
};
