/*
 * Rewrites the leading whitespace of Python text in two passes over one list of lines. The first
 * pass sorts each line by the string, bracket or backslash state that the lines before it leave
 * open. The second keeps a stack of the source columns of open blocks and picks the new indent by
 * kind, so a statement's depth comes from the stack, not from its column divided by four.
 */
#include "editor/IndentationNormaliser.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace {
enum class LineKind { Code, Comment, Blank, Continuation, InString };

// Where a line starts, as Python's tokenizer sees it.
class LineScanner {
public:
    std::vector<LineKind> classify(const QStringList& lines) {
        std::vector<LineKind> kinds;
        kinds.reserve(size_t(lines.size()));
        for (const QString& line : lines) {
            // The kind must be taken before the scan: it depends on what earlier lines left open,
            // and scanning first would turn `x = (` into its own continuation.
            kinds.push_back(_kind_at_start(line));
            _scan(line);
        }
        return kinds;
    }

private:
    LineKind _kind_at_start(const QString& line) const {
        if (quote_ != 0)
            return LineKind::InString;
        // Tested before blank and comment, so an empty or `#` line inside brackets moves along
        // with its statement.
        if (brackets_ > 0 || continued_)
            return LineKind::Continuation;
        const QString t = line.trimmed();
        if (t.isEmpty())
            return LineKind::Blank;
        return t.startsWith(u'#') ? LineKind::Comment : LineKind::Code;
    }

    void _scan(const QString& line) {
        continued_ = false;
        const qsizetype n = line.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = line[i];
            if (quote_ != 0) {
                if (c == u'\\') {
                    // Returning here skips the reset at the end of the method, so quote_ stays set
                    // and the next line counts as InString.
                    if (i + 1 >= n && !triple_)
                        return; // an escaped line break continues the string
                    i += 2;
                    continue;
                }
                if (c == quote_ &&
                    (!triple_ || (i + 2 < n && line[i + 1] == quote_ && line[i + 2] == quote_))) {
                    i += triple_ ? 3 : 1;
                    quote_ = 0;
                    continue;
                }
                ++i;
                continue;
            }
            if (c == u'#')
                return;
            if (c == u'\'' || c == u'"') {
                // An empty `''` without a third quote opens as a one-line string, which the next
                // character closes.
                triple_ = i + 2 < n && line[i + 1] == c && line[i + 2] == c;
                quote_ = c.unicode();
                i += triple_ ? 3 : 1;
                continue;
            }
            if (c == u'(' || c == u'[' || c == u'{')
                ++brackets_;
            else if ((c == u')' || c == u']' || c == u'}') && brackets_ > 0)
                --brackets_;
            else if (c == u'\\' && i + 1 == n)
                continued_ = true;
            ++i;
        }
        if (quote_ != 0 && !triple_)
            quote_ = 0; // an unclosed one-line string ends with its line
    }

    char16_t quote_ = 0;
    bool triple_ = false;
    int brackets_ = 0;
    bool continued_ = false;
};

struct Indent {
    int chars = 0;   // characters of leading whitespace
    int columns = 0; // its width, tabs counting 4
};

Indent leading(const QString& line) {
    Indent in;
    while (in.chars < line.size() && (line[in.chars] == u' ' || line[in.chars] == u'\t')) {
        // A tab adds 4 wherever it stands, not up to a tab stop: a blank and a tab give 2 chars
        // and 5 columns.
        in.columns += line[in.chars] == u'\t' ? IndentationNormaliser::width : 1;
        ++in.chars;
    }
    return in;
}

QString reindented(const QString& line, const Indent& in, int columns) {
    return QString(std::max(0, columns), u' ') + line.mid(in.chars);
}
} // namespace

QString IndentationNormaliser::normalise(const QString& text) {
    QStringList lines = text.split(u'\n');
    const std::vector<LineKind> kinds = LineScanner().classify(lines);
    // Strictly increasing source columns; the 0 at the bottom is never popped, since no line has
    // fewer columns, so back() is valid.
    std::vector<int> levels{0}; // columns of the open blocks, as the tokenizer's stack
    int shift = 0;              // how far the current statement's first line moved
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString& line = lines[i];
        const Indent in = leading(line);
        switch (kinds[size_t(i)]) {
        case LineKind::InString:
            break;
        case LineKind::Blank:
            line = reindented(line, in, in.columns / width * width);
            break;
        // Leaves levels and shift alone: with levels {0, 3}, a comment at column 3 has one level
        // below it and goes to 4, one at column 0 stays there.
        case LineKind::Comment: {
            // comments open no block: the level at or above them
            const auto depth =
                std::count_if(levels.begin(), levels.end(), [&](int l) { return l < in.columns; });
            line = reindented(line, in, int(depth) * width);
            break;
        }
        case LineKind::Code: {
            while (levels.back() > in.columns)
                levels.pop_back();
            // Statements at 0, 3, 6 and 3 columns give depths 0, 1, 2 and 1, so they land on 0, 4,
            // 8 and 4.
            if (levels.back() < in.columns)
                levels.push_back(in.columns);
            const int target = int(levels.size() - 1) * width;
            shift = target - in.columns;
            line = reindented(line, in, target);
            break;
        }
        case LineKind::Continuation:
            // Keeps the alignment relative to the statement: if that moved from 3 to 4, a line at
            // 10 goes to 11. A negative sum is cut to 0 in reindented.
            line = reindented(line, in, in.columns + shift);
            break;
        }
    }
    return lines.join(u'\n');
}
