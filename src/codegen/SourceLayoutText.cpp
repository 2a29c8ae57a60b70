#include "codegen/SourceLayoutText.h"

#include "codegen/CodeParser.h"
#include "codegen/ModuleText.h"
#include "codegen/PyLexer.h"

#include <QStringList>

#include <algorithm>

namespace {

bool is_blank_or_comment(const QString& line) {
    return PyLexer::is_blank_or_comment(line);
}

// The first line that is code: a decorator, a signature, a statement; -1 when there is none.
int start_row(const QStringList& lines) {
    for (int i = 0; i < lines.size(); ++i)
        if (!is_blank_or_comment(lines[i]))
            return i;
    return -1;
}

// The lines of `lines` moved from indentation `from` to `to`. A line inside a string, a
// blank line and a line that does not begin with `from` stay as they are.
void shift(QStringList& lines, const QString& from, const QString& to) {
    PyLexer lexer;
    for (QString& line : lines) {
        const bool in_string = lexer.scan(line).starts_in_string;
        if (in_string || line.trimmed().isEmpty() || !line.startsWith(from))
            continue;
        line = to + line.mid(from.size());
    }
}

} // namespace

// Builds the text into a ModuleText, whose pieces and layout it fills.
class SourceLayoutWriter {
public:
    SourceLayoutWriter(bool doc, ModuleText& out) : doc_(doc), out_(out) {}

    void module(const CodeNode& module);
    QHash<QString, int> lines;

private:
    void item(const CodeNode& item, const CodeNode& parent, const QString& indent);
    void children(const CodeNode& owner, const QString& indent);
    void put(const QString& piece, int index, int code_line, bool step);
    // The indentation the children of `owner` stand at: that of the first child deeper than
    // `owner`, as it was read, else four blanks deeper.
    QString child_indent(const CodeNode& owner, const QString& owner_indent) const;

    bool doc_;
    ModuleText& out_;
    int line_ = 0; // lines written so far
};

void SourceLayoutWriter::put(const QString& piece, int index, int code_line, bool step) {
    if (piece.isEmpty())
        return;
    // a text ends its last line; one made in the window may not, and the next begins a line
    if (!out_.content_.isEmpty() && !out_.content_.last().endsWith(QLatin1Char('\n')))
        out_.content_.last() += QLatin1Char('\n');
    out_.content_ << piece;
    const int count = int(piece.count(QLatin1Char('\n'))) + (piece.endsWith(QLatin1Char('\n')) ? 0 : 1);
    out_.layout_.add_lines(index, count, code_line, step);
    line_ += count;
}

QString SourceLayoutWriter::child_indent(const CodeNode& owner, const QString& owner_indent) const {
    for (const CodeNode& c : owner.children) {
        const QStringList lines = c.code().split(QLatin1Char('\n'));
        const int row = start_row(lines);
        if (row < 0)
            continue;
        const QString own = SourceLayoutText::indentation_of(lines[row]);
        if (own.size() > owner_indent.size() && own.startsWith(owner_indent))
            return own;
    }
    return owner_indent + QStringLiteral("    ");
}

void SourceLayoutWriter::module(const CodeNode& module) {
    const QString code = module.code();
    out_.counted_.push_back({module.item_id(), module.item_type(),
                             code.isEmpty() ? 0 : int(code.count(QLatin1Char('\n'))) + 1});
    if (out_.refuse_nul(module, nullptr))
        return;
    const int index = out_.layout_.add_item(module.item_id(), module.title(), module.item_type());
    lines.insert(module.item_id(), 1);
    put(code, index, 1, true); // an empty one is no line of the file

    children(module, QString());
    out_.text_ = out_.content_.join(QString());
    out_.content_ = QStringList();
}

void SourceLayoutWriter::children(const CodeNode& owner, const QString& indent) {
    for (const CodeNode& c : owner.children)
        if (!c.suppressed())
            item(c, owner, indent);
}

void SourceLayoutWriter::item(const CodeNode& item, const CodeNode& parent, const QString& indent) {
    const QString code = item.code();
    const QString kind = item.item_type();
    out_.counted_.push_back({item.item_id(), kind, code.isEmpty() ? 0 : int(code.count(QLatin1Char('\n'))) + 1});
    if (out_.refuse_nul(item, &parent))
        return;
    const bool entry = kind == QLatin1String("Entry Point");
    if (entry && code.isEmpty())
        return; // an empty entry point writes nothing
    const int index = out_.layout_.add_item(item.item_id(), item.title(), kind);
    const MainLine main_line = entry ? MainLine() : CodeParser::_find_main_line(code);
    if (!entry && !main_line.main_line) {
        out_.refuse_no_signature(item, parent);
        return;
    }
    QStringList lines_of = code.split(QLatin1Char('\n'));
    const int start = start_row(lines_of);
    const QString own = start >= 0 ? SourceLayoutText::indentation_of(lines_of[start]) : indent;
    if (own != indent)
        shift(lines_of, own, indent);
    const int signature_row = entry ? std::max(start, 0) : main_line.start;
    const bool with_metadata = doc_ && start >= 0;
    lines.insert(item.item_id(), line_ + 1 + signature_row + (with_metadata ? 2 : 0));
    if (with_metadata) {
        // right above the item's first line of code: its comments and blank lines keep their place
        if (start > 0)
            put(lines_of.mid(0, start).join(QLatin1Char('\n')) + QLatin1Char('\n'), index, 1, true);
        put(SourceLayoutText::metadata(item, indent) + QLatin1Char('\n'), index, start + 1, false);
        put(lines_of.mid(start).join(QLatin1Char('\n')), index, start + 1, true);
    } else {
        put(lines_of.join(QLatin1Char('\n')), index, 1, true);
    }
    children(item, child_indent(item, indent));
}

bool SourceLayoutText::same_text(const QString& design, const QString& file) {
    if (design == file)
        return true;
    // the merge ends the last line of a text made in the window
    if (!design.endsWith(QLatin1Char('\n')) && file.endsWith(QLatin1Char('\n')))
        return same_text(design + QLatin1Char('\n'), file);
    QStringList a = design.split(QLatin1Char('\n'));
    const QStringList b = file.split(QLatin1Char('\n'));
    const int row_a = start_row(a), row_b = start_row(b);
    if (row_a < 0 || row_b < 0 || a.size() != b.size())
        return false;
    shift(a, indentation_of(a[row_a]), indentation_of(b[row_b]));
    return a == b;
}

QString SourceLayoutText::indentation_of(const QString& line) {
    qsizetype n = 0;
    while (n < line.size() && (line.at(n) == QLatin1Char(' ') || line.at(n) == QLatin1Char('\t')))
        ++n;
    return line.left(n);
}

QString SourceLayoutText::metadata(const CodeNode& item, const QString& indent) {
    // a line break in a field would end the comment
    const auto one_line = [](QString s) { return s.replace(QLatin1Char('\n'), QLatin1Char(' ')); };
    return indent + QStringLiteral("# || Item ID : ") + item.item_id() + QStringLiteral(" || Created at : ") +
           one_line(item.text("created_at")) + QLatin1Char('\n') + indent +
           QStringLiteral("# || Item Author : ") + one_line(item.text("author")) +
           QStringLiteral(" || Item Revision : ") + one_line(item.text("revision"));
}

void SourceLayoutText::write(const CodeNode& module, bool doc, ModuleText& out) {
    SourceLayoutWriter writer(doc, out);
    writer.module(module);
}

QHash<QString, int> SourceLayoutText::item_lines(const CodeNode& module, bool doc, QString* text) {
    ModuleText out;
    SourceLayoutWriter writer(doc, out);
    writer.module(module);
    if (text)
        *text = out.text();
    return std::move(writer.lines);
}
