/*
 * Reads Python text line by line, carrying bracket depth and the open quote from one line to the
 * next. Both scanning and cursor queries go through the same character walk: scan() keeps the
 * state it leaves, while the queries run it on a copy. Lines must be scanned in order, since each
 * is read from the state the previous one left.
 */
#include "codegen/PyLexer.h"

#include <algorithm>

PyLexer::Line PyLexer::scan(const QString& line) {
    Line out;
    out.starts_in_string = in_string();
    bool backslash_end = false;
    _advance(line, line.size(), out, backslash_end);
    // A one-quote string ends with its line unless a backslash carries it on.
    if (in_string() && !triple_ && !backslash_end)
        quote_ = QChar();
    out.continues = depth_ > 0 || in_string() || backslash_end;
    return out;
}

PyLexer::Place PyLexer::place_at(const QString& line, int column) const {
    PyLexer probe = *this;
    Line out;
    bool backslash_end = false;
    const qsizetype stop = std::clamp<qsizetype>(column, 0, line.size());
    const qsizetype reached = probe._advance(line, stop, out, backslash_end);
    // The walk ends early only at a "#"; otherwise it reaches `stop` or, after an escape, passes
    // it.
    if (reached < stop)
        return Place::Comment; // stopped at a "#" before the column
    return probe.in_string() ? Place::String : Place::Code;
}

QChar PyLexer::quote_at(const QString& line, int column) const {
    PyLexer probe = *this;
    Line out;
    bool backslash_end = false;
    probe._advance(line, std::clamp<qsizetype>(column, 0, line.size()), out, backslash_end);
    return probe.quote_;
}

qsizetype PyLexer::_advance(const QString& line, qsizetype stop, Line& out, bool& backslash_end) {
    const qsizetype n = std::min(stop, line.size());
    qsizetype i = 0;
    while (i < n) {
        const QChar c = line.at(i);
        if (in_string()) {
            if (c == QLatin1Char('\\')) {
                if (i + 1 >= n)
                    backslash_end = true;
                // Skips the escaped character, so \" does not close the string. This may carry `i`
                // one past `n`.
                i += 2;
                continue;
            }
            if (c == quote_) {
                if (!triple_) {
                    quote_ = QChar();
                    ++i;
                    continue;
                }
                // A lone quote inside a triple-quoted string is text. All three closing quotes
                // must lie before `n`, so a cursor between them still counts as in the string.
                if (i + 2 < n && line.at(i + 1) == quote_ && line.at(i + 2) == quote_) {
                    quote_ = QChar();
                    i += 3;
                    continue;
                }
            }
            ++i;
            continue;
        }
        if (c == QLatin1Char('#'))
            return i;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote_ = c;
            // An empty string "" fails this test and is simply opened, then closed by the next
            // character.
            triple_ = i + 2 < n && line.at(i + 1) == c && line.at(i + 2) == c;
            i += triple_ ? 3 : 1;
            continue;
        }
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++depth_;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            // A stray closing bracket is ignored, so the depth never goes negative and later
            // colons are still found.
            if (depth_ > 0)
                --depth_;
        } else if (c == QLatin1Char(':') && depth_ == 0 && out.colon < 0) {
            // For "if d[1:2]: pass" this is 9: the colon at 6 lies at depth 1.
            out.colon = int(i);
        } else if (c == QLatin1Char('\\')) {
            // a line continuation when only white space follows
            backslash_end = QStringView(line).mid(i + 1).trimmed().isEmpty();
        }
        ++i;
    }
    return i;
}

std::vector<bool> PyLexer::string_lines(const QStringList& lines) {
    std::vector<bool> inside(size_t(lines.size()), false);
    PyLexer lexer;
    for (qsizetype i = 0; i < lines.size(); ++i)
        inside[size_t(i)] = lexer.scan(lines[i]).starts_in_string;
    return inside;
}

bool PyLexer::is_blank_or_comment(QStringView rest) {
    const QStringView t = rest.trimmed();
    return t.isEmpty() || t.startsWith(QLatin1Char('#'));
}
