/*
 * Builds the text of one merged Python module from its item tree and notes for every line which
 * item and code line it came from. The constructor does the work: a module with a source layout
 * goes to SourceLayoutText, otherwise the module's block and code come first, then functions,
 * classes and entry points. Pieces gather in content_ and are joined by newlines at the end, so a
 * piece must add exactly its own number of lines to layout_. An item that cannot be written sets
 * refused_ and adds a box, but the walk goes on and gathers the errors of later items.
 */
#include "codegen/ModuleText.h"

#include "codegen/CodeParser.h"
#include "codegen/PyLexer.h"
#include "codegen/SourceEncoding.h"
#include "codegen/SourceLayoutText.h"

namespace {

// The comment lines of an item's code outside its signature and decorators.
QList<int> comment_rows(const QStringList& lines, const std::vector<bool>& in_string, const MainLine& ml) {
    QList<int> rows;
    for (int i = 0; i < lines.size(); ++i)
        if ((i < ml.start || i > ml.end) && !ml.decorator_rows.contains(i) && !in_string[size_t(i)] &&
            lines[i].trimmed().startsWith(QLatin1Char('#')))
            rows << i;
    return rows;
}

// The indentation of the body's first statement, as written (blanks or tabs): the block
// Python reads under the signature. Four blanks for a body without statements.
QString body_unit(const QStringList& lines, const std::vector<bool>& in_string, const QList<int>& body) {
    for (int row : body) {
        const QString& line = lines[row];
        const QString t = line.trimmed();
        if (in_string[size_t(row)] || t.isEmpty() || t.startsWith(QLatin1Char('#')))
            continue;
        qsizetype n = 0;
        while (n < line.size() && (line.at(n) == QLatin1Char(' ') || line.at(n) == QLatin1Char('\t')))
            ++n;
        if (n > 0)
            return line.left(n);
        // Only the first statement counts: when it has no indentation of its own, later rows are
        // not tried and the four blanks below are used.
        break;
    }
    return QStringLiteral("    ");
}

const QStringList& function_kinds() {
    static const QStringList k{"Function", "Async Function", "Generator", "Decorator"};
    return k;
}
const QStringList& class_kinds() {
    static const QStringList k{"Class", "Abstract", "Mixin", "Dataclass", "Descriptor", "Enum", "Exception"};
    return k;
}
// Class-like items that may stand under a class: written inside it, as nested classes.
const QStringList& nested_kinds() {
    // A plain "Class" is not in this list and "Nested Class" is not in class_kinds(), so either
    // one standing in the other's place is not written.
    static const QStringList k{"Nested Class", "Abstract",  "Mixin", "Dataclass",
                               "Descriptor",   "Exception", "Enum"};
    return k;
}
const QStringList& member_kinds() {
    static const QStringList k{"Method", "Magic Method", "Class Method", "Static Method", "Property"};
    return k;
}

// Counts lines as join() lays them out: an empty piece is one line and "a\n" is two, which keeps
// put() in step with the final text.
int line_count(const QString& text) {
    return int(text.count(QLatin1Char('\n'))) + 1;
}

// The callers go down only from a visible child, so a suppressed item takes its whole subtree with
// it.
bool visible(const CodeNode& child, const QStringList& kinds) {
    return !child.suppressed() && kinds.contains(child.item_type());
}

} // namespace

void MergeCounts::add(const std::vector<CountedItem>& items) {
    for (const CountedItem& item : items) {
        // An unchanged size after the insert means the id was counted before, here or in an
        // earlier module of the run; then neither its kind nor its lines are added again.
        const qsizetype before = counted_items.size();
        counted_items.insert(item.item_id);
        if (counted_items.size() == before)
            continue;
        ++kind_counts[item.kind];
        total_lines_source += item.source_lines;
    }
}

ModuleText::ModuleText(const CodeNode& module, bool doc) : doc_(doc) {
    if (module.source_layout()) {
        has_code_ = true; // an empty file read is an empty file written
        SourceLayoutText::write(module, doc, *this);
        refuse_encoding(module);
        return;
    }
    // Runs before the check for empty code, so that a module without code is still counted.
    item_info_extract(module, nullptr, 0);
    const QString code = module.code();
    if (code.isEmpty())
        return;
    has_code_ = true;
    // Layout item 0 stands for the module, which relies on item_info_extract() above being the
    // first to add an item. The added newline leaves a blank line after the code.
    put(code + QStringLiteral("\n"), 0, 1, true);
    function_extract(module);
    class_extract(module);
    entry_point_extract(module);
    text_ = content_.join(QLatin1Char('\n'));
    content_ = QStringList();
    refuse_encoding(module);
}

void ModuleText::refuse_encoding(const CodeNode& module) {
    if (SourceEncoding::is_utf8(SourceEncoding::declared(text_)))
        return;
    const SourceEncoding::Encoded encoded = SourceEncoding::encode(text_);
    if (encoded.problem.isEmpty())
        return;
    refused_ = true;
    // problem_line is a line of text_, so the lookup needs the finished text and a layout that
    // matches it line for line. The message names the module anyway, so `where` stays empty when
    // the line is the module's own.
    const ModuleLayout::Origin at = layout_.origin(encoded.problem_line);
    const QString where = at.item_id.isEmpty() || at.item_id == module.item_id()
                              ? QString()
                              : QStringLiteral(" (in %1 <b>%2</b>)").arg(at.kind, at.title.toHtmlEscaped());
    boxes_.push_back(
        {QStringLiteral("error"), QStringLiteral("Encoding"),
         QStringLiteral("❌ Module <b>%1</b> declares the encoding %2 on its first lines, but %3%4. "
                        "The module was not written: remove the coding declaration to write it "
                        "as UTF-8, or keep to what the encoding holds.")
             .arg(module.title().toHtmlEscaped(), encoded.encoding.toHtmlEscaped(),
                  encoded.problem.toHtmlEscaped(), where)});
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
        // Backslashes go first: if they were doubled after the quotes, the backslash of an added
        // \' would be doubled too and the quote would no longer be escaped.
        if (backslash)
            line.replace(QLatin1String("\\"), QLatin1String("\\\\"));
        if (single && dbl)
            line.replace(QLatin1String("'"), QLatin1String("\\'"));
    }
    return single && !dbl ? QStringLiteral("\"\"\"") : QStringLiteral("'''");
}

// The first field with a NUL ends the search, so an item gets one box at most. Its own text is
// then left out, but the items under it are still visited.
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
    // This piece is two lines, a blank one and the opening quote. With the docstring "a\n\nb" the
    // block takes 8 lines: these 2, the 2 header lines, a and b without the blank between them, an
    // empty line and the closing quote. All of them point to code_line.
    put(QStringLiteral("\n") + block_indent + quote, index, code_line);
    for (const QString& line : inner)
        put(block_indent + line, index, code_line);
    put(QString(), index, code_line);
    put(block_indent + quote, index, code_line);
}

void ModuleText::refuse_no_signature(const CodeNode& item, const CodeNode& parent) {
    missing_signature_ = refused_ = true;
    boxes_.push_back({QStringLiteral("error"), QStringLiteral("No Signature"),
                      QStringLiteral("%1 <b>%2</b> in %3 <b>%4</b> has no correct signature. "
                                     "Merging Cancel....")
                          .arg(item.item_type(), item.title(), parent.item_type(), parent.title())});
}

QString ModuleText::item_info_extract(const CodeNode& item, const CodeNode* parent, const QString& indent) {
    // The fallback for an item whose body gives no indentation, refused ones included: what stands
    // under them still gets a place and is checked.
    const QString unindented_block = indent + QStringLiteral("    ");
    const QString code = item.code();
    const QString id = item.item_id(), kind = item.item_type();
    counted_.push_back({id, kind, code.isEmpty() ? 0 : line_count(code)});
    if (refuse_nul(item, parent))
        return unindented_block;
    const int index = layout_.add_item(id, item.title(), kind);
    // A module has no signature to look for. Only its documentation block is written here; the
    // constructor puts its code.
    if (!parent) {
        if (doc_)
            doc_block(item, QString(), index, 1);
        return unindented_block;
    }
    // One scan gives what get_signature_only and get_decorators_only would.
    const MainLine main_line = CodeParser::_find_main_line(code);
    if (!main_line.main_line) {
        refuse_no_signature(item, *parent);
        return unindented_block;
    }
    const QStringList lines = code.split(QLatin1Char('\n'));
    // A line inside a string is the string's text: it is written as it stands.
    const std::vector<bool> in_string = PyLexer::string_lines(lines);
    // For a row inside a string `line` is ignored and the source row goes out without `indent`,
    // since added blanks would become part of the string's value.
    const auto indented = [&](int row, const QString& line) {
        return in_string[size_t(row)] ? lines[row] : indent + line;
    };
    const int signature_line = main_line.start + 1;
    if (!main_line.decorators.isEmpty()) {
        put(QString(), index, main_line.decorator_rows.front() + 1);
        // `row` counts the decorator lines already written, because decorator_rows is read as one
        // run over all decorators: after a first decorator of 3 lines the second starts at
        // decorator_rows[3]. A position past the list falls back to the signature's row.
        qsizetype row = 0;
        for (const QString& d : main_line.decorators) {
            // A decorator over several lines keeps the shape of its brackets.
            QStringList parts = d.split(QLatin1Char('\n'));
            for (qsizetype k = 0; k < parts.size(); ++k) {
                const int at = main_line.decorator_rows.value(row + k, main_line.start);
                parts[k] = parts[k].trimmed().isEmpty() && !in_string[size_t(at)] ? QString()
                                                                                  : indented(at, parts[k]);
            }
            const int first = main_line.decorator_rows.value(row, main_line.start) + 1;
            row += parts.size();
            put(parts.join(QLatin1Char('\n')), index, first, true);
        }
    }
    // This blank line also parts the decorators from the signature, which Python allows.
    put(QString(), index, signature_line);
    // A definition on one line stands as written; its comments stand above it, where a
    // reader of the file finds them again.
    if (main_line.inline_body) {
        for (int row : comment_rows(lines, in_string, main_line))
            put(indent + lines[row].trimmed(), index, row + 1);
        // No documentation block follows, even with doc_ set: after "def f(): return 1" an
        // indented block would be a syntax error.
        put(indent + main_line.main_line->trimmed(), index, signature_line, true);
        return unindented_block;
    }
    put(indent + main_line.main_line->trimmed(), index, signature_line, true);
    const QList<int> body = CodeParser::body_rows(lines, main_line);
    // The block, the members and a "pass" stand where the body's own statements do, so
    // that a body indented by two blanks or by tabs reads as one block with them.
    const QString block = indent + body_unit(lines, in_string, body);
    // A body of comments and "pass" counts as empty; its comments are written all the same,
    // above the documentation block, which then stays the definition's last text.
    if (body.isEmpty())
        for (int row : comment_rows(lines, in_string, main_line))
            put(indent + lines[row], index, row + 1);
    if (doc_)
        doc_block(item, block, index, signature_line);
    for (int row : body) {
        const QString& line = lines[row];
        put(line.trimmed().isEmpty() && !in_string[size_t(row)] ? QString() : indented(row, line), index,
            row + 1);
    }
    // Without the documentation block nothing would stand under the signature.
    if (body.isEmpty() && !doc_)
        put(block + QStringLiteral("pass"), index, signature_line);
    // For a top-level class whose body is indented by two blanks this is two blanks, and its
    // methods and nested classes are written there.
    return block;
}

void ModuleText::method_extract(const CodeNode& owner, const QString& indent) {
    for (const CodeNode& child : owner.children)
        if (visible(child, member_kinds()))
            item_info_extract(child, &owner, indent);
}

void ModuleText::class_block(const CodeNode& cls, const CodeNode& parent, const QString& indent) {
    // Has to come first: it writes the class line and gives the indentation that the two calls
    // below need. nested_class_extract() calls back into class_block(), so classes nest to any
    // depth.
    const QString inner = item_info_extract(cls, &parent, indent);
    nested_class_extract(cls, inner);
    method_extract(cls, inner);
}

void ModuleText::nested_class_extract(const CodeNode& cls, const QString& indent) {
    for (const CodeNode& child : cls.children)
        if (visible(child, nested_kinds()))
            class_block(child, cls, indent);
}

// Items under a function are not visited, so they get neither text nor a count; the same holds for
// items under a method.
void ModuleText::function_extract(const CodeNode& module) {
    for (const CodeNode& child : module.children)
        if (visible(child, function_kinds()))
            item_info_extract(child, &module, QString());
}

void ModuleText::class_extract(const CodeNode& module) {
    for (const CodeNode& child : module.children)
        if (visible(child, class_kinds()))
            class_block(child, module, QString());
}

void ModuleText::entry_point_extract(const CodeNode& module) {
    static const QStringList entry{"Entry Point"};
    for (const CodeNode& child : module.children)
        if (visible(child, entry) && !child.code().isEmpty()) {
            // An entry point needs no signature, so it does not pass through item_info_extract()
            // and gets no documentation block and no entry in counted_.
            const int index = layout_.add_item(child.item_id(), child.title(), child.item_type());
            const int lines = line_count(child.code());
            content_ << QStringLiteral("\n") + child.code() + QStringLiteral("\n");
            layout_.add_lines(index, 1, 1, false);
            layout_.add_lines(index, lines, 1, true);
            layout_.add_lines(index, 1, lines, false);
        }
}
