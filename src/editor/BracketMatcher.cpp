/*
 * Decides which character beside the cursor counts as a bracket, then walks away from it counting
 * depth until the count is back at zero. Both steps share is_code_bracket(), which relies on the
 * formats the highlighter has put on each block's layout; a block without formats is treated as
 * all code.
 */
#include "editor/BracketMatcher.h"

#include "editor/HighlightEngine.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {
// Returns 0 for a character that is no bracket and then leaves `opens` untouched, so callers test
// the result first.
int partner_of(QChar c, bool* opens) {
    switch (c.unicode()) {
    case '(':
        *opens = true;
        return ')';
    case '[':
        *opens = true;
        return ']';
    case '{':
        *opens = true;
        return '}';
    case ')':
        *opens = false;
        return '(';
    case ']':
        *opens = false;
        return '[';
    case '}':
        *opens = false;
        return '{';
    default:
        return 0;
    }
}

// True when the highlighter coloured the character as a string or comment.
bool is_text_not_code(const QTextBlock& block, int column) {
    // The test goes by foreground colour alone, so a code format given the string or comment
    // colour would have its brackets passed over.
    static const HighlightEngine engine;
    static const QColor string_colour = engine.string_format().foreground().color();
    static const QColor comment_colour = engine.comment_format().foreground().color();
    const QTextLayout* layout = block.layout();
    if (!layout)
        return false;
    for (const QTextLayout::FormatRange& r : layout->formats())
        if (column >= r.start && column < r.start + r.length) {
            const QColor c = r.format.foreground().color();
            if (c == string_colour || c == comment_colour)
                return true;
        }
    return false;
}

bool is_code_bracket(const QTextDocument* doc, int position, QChar* c) {
    // characterCount() includes the closing paragraph separator, so the last real character is at
    // count - 2.
    if (position < 0 || position >= doc->characterCount() - 1)
        return false;
    *c = doc->characterAt(position);
    bool opens = false;
    if (!partner_of(*c, &opens))
        return false;
    const QTextBlock block = doc->findBlock(position);
    return !is_text_not_code(block, position - block.position());
}

int find_partner(const QTextDocument* doc, int position, QChar bracket) {
    bool opens = false;
    const QChar partner(partner_of(bracket, &opens));
    const int step = opens ? 1 : -1;
    const int last = doc->characterCount() - 2;
    int depth = 0;
    // Starts on the bracket itself, which brings depth to 1. For "(a(b))" from position 0 the
    // depth goes 1, 2, 1, 0 and position 5 is returned. Other kinds of bracket are not counted.
    for (int p = position, n = 0; p >= 0 && p <= last && n <= BracketMatcher::max_distance; p += step, ++n) {
        const QChar c = doc->characterAt(p);
        if (c != bracket && c != partner)
            continue;
        QChar dummy;
        if (!is_code_bracket(doc, p, &dummy))
            continue;
        depth += c == bracket ? 1 : -1;
        if (depth == 0)
            return p;
    }
    return -1;
}
} // namespace

BracketMatcher::Match BracketMatcher::at(const QTextDocument* document, int cursor) {
    QChar c;
    for (int position : {cursor, cursor - 1})
        if (is_code_bracket(document, position, &c))
            return {position, find_partner(document, position, c)};
    return {};
}
