/*
 * Reads, replaces, inserts and removes the docstring of an item's code by scanning its text,
 * leaving the rest as written. place_in finds the end of the header and the first statement,
 * docstring_at decides whether that statement is a docstring, and the public functions work on the
 * offsets these two return. The offsets index the unchanged code, with any "\r" still in it. Named
 * characters are not known here: a caller gets the names from character_names, resolves them and
 * passes the table to read.
 */
#include "codegen/ItemDocstring.h"

#include "codegen/CodeParser.h"
#include "codegen/PyLexer.h"

#include <QStringList>

#include <climits>
#include <vector>

namespace {

// Line ends are left out, so a loop over blanks stays on its line.
bool is_blank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\f'); }

// What Python's str.isspace() holds as white space.
bool is_py_space(QChar c) { return c.isSpace() || (c.unicode() >= 0x1c && c.unicode() <= 0x1f); }

qsizetype line_start(const QString& s, qsizetype i) {
    // For i = 0 there must be no search: lastIndexOf takes -1 as "from the last character" and
    // would find a later line.
    const qsizetype p = i > 0 ? s.lastIndexOf(QLatin1Char('\n'), i - 1) : -1;
    return p + 1;
}

// The index of the line end after `i` ("\n"), or the text's size.
qsizetype line_end(const QString& s, qsizetype i) {
    const qsizetype p = s.indexOf(QLatin1Char('\n'), i);
    return p < 0 ? s.size() : p;
}

// The end of the text counts as a line end, so a caller may index s[i] once this is false.
bool is_line_end(const QString& s, qsizetype i) {
    return i >= s.size() || s[i] == QLatin1Char('\n') || s[i] == QLatin1Char('\r');
}

// The first character of a statement at or after `i` (blanks, line ends, comments and
// backslash continuations passed over); -1 when none follows.
qsizetype next_statement(const QString& s, qsizetype i) {
    // For a backslash before "\r\n" the step of 2 stops at the "\n", which the next round passes
    // over as a line end.
    while (i < s.size()) {
        const QChar c = s[i];
        if (is_blank(c) || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            ++i;
        else if (c == QLatin1Char('#'))
            i = line_end(s, i);
        else if (c == QLatin1Char('\\') && i + 1 < s.size() && is_line_end(s, i + 1))
            i += 2;
        else
            return i;
    }
    return -1;
}

// One string literal of the text.
struct Literal {
    qsizetype begin = 0, end = 0;           // the literal with its prefix and quotes
    qsizetype body_begin = 0, body_end = 0; // between the quotes
    QChar quote;
    bool triple = false;
    bool raw = false;
    bool plain = true; // neither bytes nor an f-string: it can be a docstring
};

// Gives nullopt when no literal begins at `i` or when the literal is not closed.
std::optional<Literal> literal_at(const QString& s, qsizetype i) {
    Literal lit;
    lit.begin = i;
    qsizetype p = i;
    // Up to two prefix letters in either case: Rb"x" is raw and not plain. A word such as "return"
    // also gets in here, but fails below because no quote follows its "r".
    while (p < s.size() && p - i < 2 && QStringLiteral("rRuUbBfF").contains(s[p])) {
        const QChar c = s[p].toLower();
        lit.raw = lit.raw || c == QLatin1Char('r');
        lit.plain = lit.plain && c != QLatin1Char('b') && c != QLatin1Char('f');
        ++p;
    }
    if (p >= s.size() || (s[p] != QLatin1Char('"') && s[p] != QLatin1Char('\'')))
        return std::nullopt;
    lit.quote = s[p];
    const QString three(3, lit.quote);
    // An empty literal such as "" followed by a line end has only two quotes here, so it is read
    // as a single-quoted one with an empty body.
    lit.triple = QStringView(s).mid(p, 3) == three;
    qsizetype j = p + (lit.triple ? 3 : 1);
    lit.body_begin = j;
    while (j < s.size()) {
        if (s[j] == QLatin1Char('\\')) {
            // The step may pass the end of the text; the loop then ends and the literal counts as
            // unclosed.
            j += 2; // also in a raw string an escaped quote ends nothing
            continue;
        }
        if (lit.triple ? QStringView(s).mid(j, 3) == three : s[j] == lit.quote) {
            lit.body_end = j;
            lit.end = j + (lit.triple ? 3 : 1);
            return lit;
        }
        // A backslash directly before a "\n" has already skipped it above, so only a bare line end
        // gets here, and that cannot stand in a single-quoted literal.
        if (!lit.triple && s[j] == QLatin1Char('\n'))
            return std::nullopt;
        ++j;
    }
    return std::nullopt;
}

// The docstring statement starting at `i`: string literals side by side, nothing after
// them on the line but a comment or ";".
struct Statement {
    qsizetype begin = 0, end = 0;
    std::vector<Literal> parts;
};

std::optional<Statement> docstring_at(const QString& s, qsizetype i) {
    Statement st;
    st.begin = i;
    qsizetype p = i;
    while (auto lit = literal_at(s, p)) {
        // One bytes or f-string part is enough: Python takes no such statement as a docstring.
        if (!lit->plain)
            return std::nullopt;
        st.parts.push_back(*lit);
        st.end = lit->end;
        // st.end stays at the last literal, while p looks ahead over blanks and continued lines
        // for a neighbour: "a" "b" gives two parts.
        p = lit->end;
        // The step is 1 for a blank, 2 for a backslash with "\n" and 3 for a backslash with
        // "\r\n".
        while (p < s.size() && (is_blank(s[p]) || (s[p] == QLatin1Char('\\') && is_line_end(s, p + 1))))
            p += s[p] == QLatin1Char('\\') ? (QStringView(s).mid(p + 1, 2) == QLatin1String("\r\n") ? 3 : 2) : 1;
    }
    if (st.parts.empty())
        return std::nullopt;
    // What follows is checked from the last literal again, so "a" + x or "a".upper() is refused.
    p = st.end;
    while (p < s.size() && is_blank(s[p]))
        ++p;
    if (!is_line_end(s, p) && s[p] != QLatin1Char('#') && s[p] != QLatin1Char(';'))
        return std::nullopt; // the string is part of an expression
    return st;
}

// The value of exactly `width` hex digits at `from`, or nullopt.
std::optional<uint> hex_value(const QString& s, qsizetype from, int width) {
    if (from + width > s.size())
        return std::nullopt;
    // Eight digits, the most a caller asks for, just fit the 32 bits.
    uint v = 0;
    for (qsizetype i = from; i < from + width; ++i) {
        const int d = QStringLiteral("0123456789abcdef").indexOf(s[i].toLower());
        if (d < 0)
            return std::nullopt;
        v = v * 16 + uint(d);
    }
    return v;
}

// The name of the "\N{...}" escape whose "N" is at `n` of `body`, and the index of its "}";
// nullopt when the escape is malformed.
std::optional<std::pair<QString, qsizetype>> character_name_at(const QString& body, qsizetype n) {
    // For "\N{}" the brace is found at n + 2, below n + 3, so an empty name is malformed just as a
    // missing "}" is.
    const qsizetype close = body.indexOf(QLatin1Char('}'), n + 2);
    if (n + 1 >= body.size() || body[n + 1] != QLatin1Char('{') || close < n + 3)
        return std::nullopt;
    return std::make_pair(body.mid(n + 2, close - n - 2), close);
}

QString body_of(const QString& s, const Literal& lit) {
    QString body = s.mid(lit.body_begin, lit.body_end - lit.body_begin);
    // "\r\n" must go first; replacing "\r" alone before it would turn one line end into two.
    return body.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The value of a literal's text, its escapes read as Python reads them.
std::optional<QString> value_of(const QString& s, const Literal& lit, const QHash<QString, QString>& characters) {
    const QString body = body_of(s, lit);
    if (lit.raw)
        return body;
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != QLatin1Char('\\') || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        // From here `i` is on the character after the backslash. Each case must leave it on the
        // last character it used, because the loop adds one more.
        const QChar e = body[++i];
        // toLatin1 gives 0 for a character outside Latin-1, which no case matches, so the default
        // keeps it with its backslash.
        const char c = e.toLatin1();
        switch (c) {
        // A backslash at a line end joins the lines: neither character reaches the value.
        case '\n': break;
        case '\\': case '\'': case '"': out += e; break;
        case 'a': out += QChar(7); break;
        case 'b': out += QChar(8); break;
        case 'f': out += QChar(12); break;
        case 'n': out += QChar(10); break;
        case 'r': out += QChar(13); break;
        case 't': out += QChar(9); break;
        case 'v': out += QChar(11); break;
        case 'x': case 'u': case 'U': {
            const int width = c == 'x' ? 2 : c == 'u' ? 4 : 8;
            const auto v = hex_value(body, i + 1, width);
            // Too few digits or a number above the last Unicode code point makes the whole
            // docstring unreadable, as Python would refuse the literal.
            if (!v || *v > 0x10FFFF)
                return std::nullopt;
            const char32_t point = *v;
            out += QString::fromUcs4(&point, 1);
            // For "\x41", `i` moves from the "x" to the "1", and the value gets "A".
            i += width;
            break;
        }
        case 'N': {
            const auto name = character_name_at(body, i);
            const QString c = name ? characters.value(name->first) : QString();
            // value() gives a null string for a name the table lacks, so an unresolved name ends
            // the reading instead of vanishing from the text.
            if (c.isNull())
                return std::nullopt;
            out += c;
            i = name->second;
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                // Up to three octal digits: "\101" is 1*64 + 0*8 + 1 = 65, "A".
                uint v = 0;
                int n = 0;
                for (; n < 3 && i < body.size() && body[i] >= QLatin1Char('0') && body[i] <= QLatin1Char('7'); ++n, ++i)
                    v = v * 8 + uint(body[i].unicode() - '0');
                // The digit loop ends one past the last digit; without this step back the outer
                // loop would skip a character.
                --i;
                out += QChar(char16_t(v));
            } else {
                out += QLatin1Char('\\');
                out += e; // an unknown escape stays as written
            }
        }
    }
    return out;
}

// Where a docstring stands in `code`: right after the header's colon (a module's: at the
// start), the header's own indentation, and the first statement after it (-1: none).
struct Place {
    qsizetype after_header = 0;
    QString header_indent;
    qsizetype statement = -1;
    bool inline_body = false; // the statement stands on the header's line
};

// Gives nullopt when the code has no def or class header closed by a colon. A module needs no
// header, so it always has a place, though its statement may be -1.
std::optional<Place> place_in(const QString& code, bool module) {
    Place place;
    if (module) {
        place.statement = next_statement(code, 0);
        return place;
    }
    const MainLine main_line = CodeParser::_find_main_line(code);
    if (!main_line.main_line)
        return std::nullopt;
    const QStringList rows = code.split(QLatin1Char('\n'));
    const QString first = rows[main_line.start].trimmed();
    if (!first.startsWith(QLatin1String("def ")) && !first.startsWith(QLatin1String("async ")) &&
        !first.startsWith(QLatin1String("class ")))
        return std::nullopt;
    // Each row counts its size plus 1 for the "\n" that split() took away; a "\r" is still part of
    // the row, so the sum holds for both kinds of line end.
    qsizetype offset = 0;
    for (int r = 0; r < main_line.start; ++r)
        offset += rows[r].size() + 1;
    // The prefix is cut out as written, so tabs in the indentation are kept.
    place.header_indent = rows[main_line.start].left(rows[main_line.start].indexOf(first.at(0)));
    // One lexer serves all rows, as a header's brackets may stay open from one row to the next.
    PyLexer lexer;
    for (int r = main_line.start; r < rows.size(); offset += rows[r].size() + 1, ++r) {
        QString row = rows[r];
        if (row.endsWith(QLatin1Char('\r')))
            row.chop(1);
        const PyLexer::Line scanned = lexer.scan(row);
        if (scanned.colon >= 0) {
            // For "def f(): return 1" the colon is at 7, so after_header is 8 and the statement is
            // at 9. The line ends at 17, so the body is inline.
            place.after_header = offset + scanned.colon + 1;
            place.statement = next_statement(code, place.after_header);
            place.inline_body = place.statement >= 0 && place.statement < line_end(code, place.after_header);
            return place;
        }
        // A row that neither holds the colon nor goes on in the next one means the header is
        // incomplete.
        if (!scanned.continues)
            return std::nullopt;
    }
    return std::nullopt;
}

// The indentation a statement of the body stands at.
QString body_indent(const QString& code, const Place& place, bool module) {
    if (module)
        return QString();
    // The text before the first statement is copied, so a new docstring lines up with it exactly,
    // which Python demands of one block.
    if (place.statement >= 0 && !place.inline_body)
        return code.mid(line_start(code, place.statement), place.statement - line_start(code, place.statement));
    // Without a statement on a line of its own there is nothing to copy: one level is added to the
    // header's, a tab if that already uses tabs.
    return place.header_indent +
           (place.header_indent.contains(QLatin1Char('\t')) ? QStringLiteral("\t") : QStringLiteral("    "));
}

// A literal in `quote`s tripled whose value, cleaned, is `text`; its lines after the first
// at `indent`, each ending in `nl`.
QString literal_for(const QString& docstring, QChar quote, const QString& indent, const QString& nl) {
    QString text = docstring;
    // With "\n" as the only line end left, the loop can write `nl` for each one and nothing comes
    // out doubled.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const bool multi = text.contains(QLatin1Char('\n'));
    const QString three(3, quote);
    QString out = three;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\')) {
            out += QLatin1String("\\\\");
        } else if (c == quote && (QStringView(text).mid(i, 3) == three || (!multi && i + 1 == text.size()))) {
            // Needed at the start of three quotes in a row, and for a quote that ends a one-line
            // text: say "hi" is written as """say "hi\"""". A text of several lines ends with a
            // line end before the closing quotes, so its last quote can stay bare.
            out += QLatin1Char('\\');
            out += c; // it would close the literal
        } else if (c == QLatin1Char('\n')) {
            out += nl;
            // Empty lines get no indentation, so they carry no trailing blanks.
            if (i + 1 < text.size() && text[i + 1] != QLatin1Char('\n'))
                out += indent;
        } else if (c.unicode() < 0x20 && c != QLatin1Char('\t')) {
            // Other control characters are written as escapes: a bell (7) becomes \x07, and a lone
            // "\r" becomes \x0d instead of turning into a line end.
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    // The closing quotes of a text of several lines stand on their own line; cleaned() drops that
    // line again on reading.
    if (multi)
        out += nl + indent;
    return out + three;
}

} // namespace

// Follows the rules of Python's inspect.cleandoc: tabs are expanded, the common margin is cut, and
// empty lines at both ends go.
QString ItemDocstring::cleaned(const QString& text) {
    QString expanded;
    int column = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('\t')) {
            // Tab stops are 8 columns apart: a tab at column 3 becomes 8 - 3 = 5 blanks.
            const int n = 8 - column % 8;
            expanded += QString(n, QLatin1Char(' '));
            column += n;
        } else {
            expanded += c;
            column = c == QLatin1Char('\n') || c == QLatin1Char('\r') ? 0 : column + 1;
        }
    }
    QStringList lines = expanded.split(QLatin1Char('\n'));
    const auto content_from = [](const QString& line) {
        qsizetype n = 0;
        while (n < line.size() && is_py_space(line[n]))
            ++n;
        return n;
    };
    // The margin is the least indentation among the lines after the first that hold text;
    // LLONG_MAX stays when there is none, and then nothing is cut.
    qsizetype margin = LLONG_MAX;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype from = content_from(lines[i]);
        if (from < lines[i].size())
            margin = std::min(margin, from);
    }
    // The first line follows the opening quotes, so its indentation says nothing about the others
    // and is removed by itself. split() returns at least one entry, so lines[0] exists for an
    // empty text too.
    lines[0] = lines[0].mid(content_from(lines[0]));
    if (margin < LLONG_MAX)
        for (qsizetype i = 1; i < lines.size(); ++i)
            lines[i] = lines[i].mid(margin);
    // This comes after the margin cut, which is what empties a last line that held only the
    // indentation of the closing quotes.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    return lines.join(QLatin1Char('\n'));
}

namespace {
// A missing header, an empty body and a first statement that is no docstring all give nullopt.
std::optional<Statement> docstring_statement(const QString& code, bool module) {
    const std::optional<Place> place = place_in(code, module);
    if (!place || place->statement < 0)
        return std::nullopt;
    return docstring_at(code, place->statement);
}
} // namespace

QStringList ItemDocstring::character_names(const QString& code, bool module) {
    QStringList names;
    const std::optional<Statement> found = docstring_statement(code, module);
    for (const Literal& part : found ? found->parts : std::vector<Literal>()) {
        // A raw literal has no escapes, so its "\N{...}" is plain text and names nothing.
        const QString body = part.raw ? QString() : body_of(code, part);
        for (qsizetype i = 0; i + 1 < body.size(); ++i) {
            if (body[i] != QLatin1Char('\\'))
                continue;
            // In "\\N{DASH}" the second backslash is passed over here, so the "N" after it does
            // not count as an escape.
            ++i; // the escaped character, never an escape of its own
            if (body[i] == QLatin1Char('N'))
                if (const auto name = character_name_at(body, i); name && !names.contains(name->first))
                    names << name->first;
        }
    }
    return names;
}

// Three outcomes: an empty string when there is no docstring, nullopt when one is there but an
// escape in it cannot be read, otherwise the cleaned text.
std::optional<QString> ItemDocstring::read(const QString& code, bool module,
                                           const QHash<QString, QString>& characters) {
    const std::optional<Statement> found = docstring_statement(code, module);
    if (!found)
        return QString();
    QString value;
    for (const Literal& part : found->parts) {
        const std::optional<QString> v = value_of(code, part, characters);
        if (!v)
            return std::nullopt;
        // Neighbouring literals are joined before cleaning, since Python makes one string of them
        // and the margin is that of the whole.
        value += *v;
    }
    return cleaned(value);
}

// Code without a usable header comes back unchanged.
QString ItemDocstring::with_docstring(const QString& code, bool module, const QString& docstring) {
    const std::optional<Place> place = place_in(code, module);
    if (!place)
        return code;
    // A single "\r\n" anywhere makes the new lines end that way.
    const QString nl = code.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const QString indent = body_indent(code, *place, module);
    // A docstring of white space only is a request to remove the present one.
    const bool remove = docstring.trimmed().isEmpty();
    const std::optional<Statement> found =
        place->statement >= 0 ? docstring_at(code, place->statement) : std::nullopt;
    QString out = code;
    if (found && !remove) {
        const Literal& first = found->parts.front();
        // The quote style is kept only for a lone triple-quoted literal; everything else is
        // rewritten with """.
        const QChar quote = found->parts.size() == 1 && first.triple ? first.quote : QChar(u'"');
        // Only the literals are replaced, so a comment or a ";" behind them stays.
        return out.replace(found->begin, found->end - found->begin, literal_for(docstring, quote, indent, nl));
    }
    if (found) {
        qsizetype after = found->end;
        while (after < out.size() && is_blank(out[after]))
            ++after;
        if (after < out.size() && out[after] == QLatin1Char(';')) {
            qsizetype next = after + 1;
            while (next < out.size() && is_blank(out[next]))
                ++next;
            if (!is_line_end(out, next) && out[next] != QLatin1Char('#'))
                return out.remove(found->begin, next - found->begin); // "doc"; x = 1
        }
        // The whole rows may go only if something remains: another statement in the body, or a
        // module, which may be empty. A comment behind the docstring goes with them.
        const qsizetype row_end = line_end(out, found->end);
        if (!place->inline_body && (module || next_statement(out, row_end) >= 0)) {
            const qsizetype from = line_start(out, found->begin);
            // The last row may lack a "\n", so the end is held to the text's size.
            return out.remove(from, std::min(row_end + 1, out.size()) - from);
        }
        // A def or class must keep a body: def f(): "doc" becomes def f(): pass.
        return out.replace(found->begin, found->end - found->begin, QStringLiteral("pass"));
    }
    if (remove)
        return out;
    const QString literal = literal_for(docstring, QChar(u'"'), indent, nl);
    // "def f(): return 1" becomes three lines: the header, the docstring and "return 1", both
    // indented. The blanks after the colon are replaced along the way.
    if (place->statement >= 0 && place->inline_body) // the body on the header's line goes below it
        return out.replace(place->after_header, place->statement - place->after_header, nl + indent + literal + nl + indent);
    // Inserted directly above the first statement, so comments between the header and that
    // statement stay above the docstring.
    if (place->statement >= 0)
        return out.insert(line_start(out, place->statement), indent + literal + nl);
    // A module with no statement, perhaps only comments, gets the docstring at its end, on a line
    // of its own.
    if (module)
        return out + (out.isEmpty() || out.endsWith(QLatin1Char('\n')) ? QString() : nl) + literal + nl;
    const qsizetype row_end = line_end(out, place->after_header);
    // The header ends the text without a line end, so one is written first and none is added after
    // the docstring.
    if (row_end == out.size())
        return out + nl + indent + literal;
    return out.insert(row_end + 1, indent + literal + nl);
}
