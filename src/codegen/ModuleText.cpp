#include "codegen/ModuleText.h"

#include "codegen/CodeParser.h"
#include "codegen/SourceLayoutText.h"

namespace {

// The comment lines of an item's code outside its signature and decorators.
QList<int> comment_rows(const QStringList& lines, const MainLine& ml) {
    QList<int> rows;
    for (int i = 0; i < lines.size(); ++i)
        if ((i < ml.start || i > ml.end) && !ml.decorator_rows.contains(i) &&
            lines[i].trimmed().startsWith(QLatin1Char('#')))
            rows << i;
    return rows;
}

const QStringList& function_kinds() {
    static const QStringList k{"Function", "Async Function", "Generator", "Decorator"};
    return k;
}
const QStringList& class_kinds() {
    static const QStringList k{"Class", "Abstract", "Mixin", "Dataclass", "Descriptor", "Enum", "Exception"};
    return k;
}
const QStringList& member_kinds() {
    static const QStringList k{"Method", "Magic Method", "Class Method", "Static Method", "Property"};
    return k;
}

int line_count(const QString& text) {
    return int(text.count(QLatin1Char('\n'))) + 1;
}

bool visible(const CodeNode& child, const QStringList& kinds) {
    return !child.suppressed() && kinds.contains(child.item_type());
}

} // namespace

void MergeCounts::add(const std::vector<CountedItem>& items) {
    for (const CountedItem& item : items) {
        if (counted_items.contains(item.item_id))
            continue;
        counted_items.insert(item.item_id);
        ++kind_counts[item.kind];
        total_lines_source += item.source_lines;
    }
}

ModuleText::ModuleText(const CodeNode& module, bool doc) : doc_(doc) {
    if (module.source_layout()) {
        has_code_ = true; // an empty file read is an empty file written
        SourceLayoutText::write(module, doc, *this);
        return;
    }
    item_info_extract(module, nullptr, 0);
    const QString code = module.code();
    if (code.isEmpty())
        return;
    has_code_ = true;
    put(code + QStringLiteral("\n"), 0, 1, true);
    function_extract(module);
    class_extract(module);
    entry_point_extract(module);
    text_ = content_.join(QLatin1Char('\n'));
    content_ = QStringList();
}

void ModuleText::put(const QString& piece, int item, int code_line, bool step) {
    content_ << piece;
    layout_.add_lines(item, line_count(piece), code_line, step);
}

QString ModuleText::block_quote(QStringList& inner) {
    bool backslash = false, single = false, dbl = false;
    for (const QString& line : inner) {
        backslash = backslash || line.contains(QLatin1Char('\\'));
        single = single || line.contains(QLatin1String("'''"));
        dbl = dbl || line.contains(QLatin1String("\"\"\""));
    }
    for (QString& line : inner) {
        if (backslash)
            line.replace(QLatin1String("\\"), QLatin1String("\\\\"));
        if (single && dbl)
            line.replace(QLatin1String("'"), QLatin1String("\\'"));
    }
    return single && !dbl ? QStringLiteral("\"\"\"") : QStringLiteral("'''");
}

bool ModuleText::refuse_nul(const CodeNode& item, const CodeNode* parent) {
    for (const char* key : {"code", "docstring", "author", "created_at", "revision"})
        if (item.holds_nul(key)) {
            refused_ = true;
            const QString where = parent ? QStringLiteral(" in %1 <b>%2</b>")
                                               .arg(parent->item_type(), parent->title().toHtmlEscaped())
                                         : QString();
            boxes_.push_back({QStringLiteral("error"), QStringLiteral("Invalid Character"),
                              QStringLiteral("❌ %1 <b>%2</b>%3 holds a NUL character, which Python "
                                             "cannot read. The module was not written.")
                                  .arg(item.item_type(), item.title().toHtmlEscaped(), where)});
            return true;
        }
    return false;
}

void ModuleText::doc_block(const CodeNode& item, const QString& block_indent, int index, int code_line) {
    QStringList inner{QStringLiteral("|| Item ID : ") + item.item_id() + QStringLiteral(" || Created at : ") +
                          item.text("created_at"),
                      QStringLiteral("|| Item Author : ") + item.text("author") +
                          QStringLiteral(" || Item Revision : ") + item.text("revision")};
    for (const QString& line : item.text("docstring").split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            inner << line;
    const QString quote = block_quote(inner);
    put(QStringLiteral("\n") + block_indent + quote, index, code_line);
    for (const QString& line : inner)
        put(block_indent + line, index, code_line);
    put(QString(), index, code_line);
    put(block_indent + quote, index, code_line);
}

void ModuleText::item_info_extract(const CodeNode& item, const CodeNode* parent, int level) {
    const QString code = item.code();
    const QString id = item.item_id(), kind = item.item_type();
    counted_.push_back({id, kind, code.isEmpty() ? 0 : line_count(code)});
    if (refuse_nul(item, parent))
        return;
    const int index = layout_.add_item(id, item.title(), kind);
    const QString indent(4 * level, QLatin1Char(' '));
    if (!parent) {
        if (doc_)
            doc_block(item, QString(), index, 1);
        return;
    }
    // One scan gives what get_signature_only and get_decorators_only would.
    const MainLine main_line = CodeParser::_find_main_line(code);
    if (!main_line.main_line) {
        missing_signature_ = refused_ = true;
        boxes_.push_back({QStringLiteral("error"), QStringLiteral("No Signature"),
                          QStringLiteral("%1 <b>%2</b> in %3 <b>%4</b> has no correct signature. "
                                         "Merging Cancel....")
                              .arg(item.item_type(), item.title(), parent->item_type(), parent->title())});
        return;
    }
    const int signature_line = main_line.start + 1;
    if (!main_line.decorators.isEmpty()) {
        put(QString(), index, main_line.decorator_rows.front() + 1);
        qsizetype row = 0;
        for (const QString& d : main_line.decorators) {
            // A decorator over several lines keeps the shape of its brackets.
            QStringList parts = d.split(QLatin1Char('\n'));
            for (QString& part : parts)
                part = part.trimmed().isEmpty() ? QString() : indent + part;
            const int first = main_line.decorator_rows.value(row, main_line.start) + 1;
            row += parts.size();
            put(parts.join(QLatin1Char('\n')), index, first, true);
        }
    }
    put(QString(), index, signature_line);
    const QStringList lines = code.split(QLatin1Char('\n'));
    // A definition on one line stands as written; its comments stand above it, where a
    // reader of the file finds them again.
    if (main_line.inline_body) {
        for (int row : comment_rows(lines, main_line))
            put(indent + lines[row].trimmed(), index, row + 1);
        put(indent + main_line.main_line->trimmed(), index, signature_line, true);
        return;
    }
    put(indent + main_line.main_line->trimmed(), index, signature_line, true);
    const QList<int> body = CodeParser::body_rows(lines, main_line);
    // A body of comments and "pass" counts as empty; its comments are written all the same,
    // above the documentation block, which then stays the definition's last text.
    if (body.isEmpty())
        for (int row : comment_rows(lines, main_line))
            put(indent + lines[row], index, row + 1);
    if (doc_)
        doc_block(item, indent + QStringLiteral("    "), index, signature_line);
    for (int row : body) {
        const QString& line = lines[row];
        put(line.trimmed().isEmpty() ? QString() : indent + line, index, row + 1);
    }
    // Without the documentation block nothing would stand under the signature.
    if (body.isEmpty() && !doc_)
        put(indent + QStringLiteral("    pass"), index, signature_line);
}

void ModuleText::method_extract(const CodeNode& owner, int level) {
    for (const CodeNode& child : owner.children)
        if (visible(child, member_kinds()))
            item_info_extract(child, &owner, level);
}

void ModuleText::nested_class_extract(const CodeNode& cls) {
    static const QStringList nested{"Nested Class"};
    for (const CodeNode& child : cls.children)
        if (visible(child, nested)) {
            item_info_extract(child, &cls, 1);
            method_extract(child, 2);
        }
}

void ModuleText::function_extract(const CodeNode& module) {
    for (const CodeNode& child : module.children)
        if (visible(child, function_kinds()))
            item_info_extract(child, &module, 0);
}

void ModuleText::class_extract(const CodeNode& module) {
    for (const CodeNode& child : module.children)
        if (visible(child, class_kinds())) {
            item_info_extract(child, &module, 0);
            nested_class_extract(child);
            method_extract(child, 1);
        }
}

void ModuleText::entry_point_extract(const CodeNode& module) {
    static const QStringList entry{"Entry Point"};
    for (const CodeNode& child : module.children)
        if (visible(child, entry) && !child.code().isEmpty()) {
            const int index = layout_.add_item(child.item_id(), child.title(), child.item_type());
            const int lines = line_count(child.code());
            content_ << QStringLiteral("\n") + child.code() + QStringLiteral("\n");
            layout_.add_lines(index, 1, 1, false);
            layout_.add_lines(index, lines, 1, true);
            layout_.add_lines(index, 1, lines, false);
        }
}
