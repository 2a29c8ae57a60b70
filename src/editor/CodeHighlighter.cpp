#include "editor/CodeHighlighter.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {
using Range = HighlightEngine::Range;

// Moves a position of the text before an edit to the text after it; positions in the
// removed part collapse to the edit point.
int shift_position(int p, int position, int removed, int added) {
    if (p < position)
        return p;
    if (p >= position + removed)
        return p + added - removed;
    return position;
}

// Characters covered by exactly one of two sorted, disjoint range lists.
std::vector<Range> symmetric_difference(const std::vector<Range>& a, const std::vector<Range>& b) {
    std::vector<std::pair<int, int>> edges; // (position, +1/-1)
    edges.reserve((a.size() + b.size()) * 2);
    for (const auto* list : {&a, &b})
        for (const Range& r : *list)
            if (r.second > r.first) {
                edges.emplace_back(r.first, 1);
                edges.emplace_back(r.second, -1);
            }
    std::sort(edges.begin(), edges.end());
    std::vector<Range> out;
    int depth = 0;
    int open_at = 0;
    for (size_t i = 0; i < edges.size();) {
        const int pos = edges[i].first;
        const int before = depth;
        while (i < edges.size() && edges[i].first == pos)
            depth += edges[i++].second;
        if (before != 1 && depth == 1)
            open_at = pos;
        else if (before == 1 && depth != 1 && pos > open_at)
            out.emplace_back(open_at, pos);
    }
    return out;
}
} // namespace

CodeHighlighter::CodeHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(static_cast<QObject*>(nullptr)) {
    // Connected before the base class connects its own reformatting, so the ranges are
    // current when Qt colours the edited lines.
    before_ = connect(document, &QTextDocument::contentsChange, this, &CodeHighlighter::_before_reformat);
    setDocument(document);
    after_ = connect(document, &QTextDocument::contentsChange, this, &CodeHighlighter::_after_reformat);
    setParent(document);
}

// The base destructor clears the formats, which changes the document: this part of
// the object must not hear of it any more.
CodeHighlighter::~CodeHighlighter() {
    disconnect(before_);
    disconnect(after_);
}

void CodeHighlighter::rehighlight() {
    _dirty = true;
    pending_.clear();
    QSyntaxHighlighter::rehighlight();
}

void CodeHighlighter::_refresh_ranges() {
    _cached_text = document()->toPlainText();
    _triple_quote_ranges = HighlightEngine::find_triple_quote_ranges(_cached_text);
    _dirty = false;
}

namespace {
bool has_quote_or_break(QStringView text) {
    for (QChar c : text)
        if (c == u'\'' || c == u'"' || c == u'\n')
            return true;
    return false;
}
} // namespace

// Applies one edit to the cached text. False when the cache cannot follow it (then the
// text is read again). `structural` tells whether the edit may move a triple quote:
// it touched a quote or a line break, or happened on a line holding a quote.
bool CodeHighlighter::_update_cached_text(int position, int removed, int added, bool& structural) {
    QTextDocument* doc = document();
    const int size = int(_cached_text.size());
    if (_dirty || position < 0 || position + removed > size ||
        size - removed + added != doc->characterCount() - 1)
        return false;
    QTextCursor c(doc);
    c.setPosition(position);
    c.setPosition(position + added, QTextCursor::KeepAnchor);
    QString inserted = c.selectedText();
    if (inserted.size() != added)
        return false;
    for (QChar& ch : inserted)
        if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator)
            ch = u'\n';
        else if (ch == QChar::Nbsp)
            ch = u' ';
    structural =
        has_quote_or_break(QStringView(_cached_text).mid(position, removed)) || has_quote_or_break(inserted);
    _cached_text.replace(position, removed, inserted);
    if (!structural) {
        const qsizetype from = position > 0 ? _cached_text.lastIndexOf(u'\n', position - 1) + 1 : 0;
        qsizetype to = _cached_text.indexOf(u'\n', position + added);
        if (to < 0)
            to = _cached_text.size();
        structural = has_quote_or_break(QStringView(_cached_text).mid(from, to - from));
    }
    return true;
}

void CodeHighlighter::_before_reformat(int position, int removed, int added) {
    if (removed == 0 && added == 0)
        return;
    std::vector<Range> old = std::move(_triple_quote_ranges);
    for (Range& r : old) {
        r.first = shift_position(r.first, position, removed, added);
        r.second = shift_position(r.second, position, removed, added);
    }
    bool structural = true;
    if (!_update_cached_text(position, removed, added, structural)) {
        _refresh_ranges();
    } else if (!structural) {
        // Typing inside a quote-free line moves the ranges but never changes them.
        _triple_quote_ranges = std::move(old);
        return;
    } else {
        _triple_quote_ranges = HighlightEngine::find_triple_quote_ranges(_cached_text);
    }
    // Qt colours the lines of [position, position + added) itself.
    for (const Range& r : symmetric_difference(old, _triple_quote_ranges)) {
        if (r.first < position)
            pending_.emplace_back(r.first, std::min(r.second, position));
        if (r.second > position + added)
            pending_.emplace_back(std::max(r.first, position + added), r.second);
    }
}

void CodeHighlighter::_after_reformat() {
    if (pending_.empty())
        return;
    const std::vector<Range> todo = std::move(pending_);
    pending_.clear();
    QTextDocument* doc = document();
    int done_until = -1; // block number already coloured again
    for (const Range& r : todo) {
        QTextBlock block = doc->findBlock(r.first);
        while (block.isValid() && block.position() < r.second) {
            if (block.blockNumber() > done_until) {
                rehighlightBlock(block);
                done_until = block.blockNumber();
            }
            block = block.next();
        }
    }
}

void CodeHighlighter::highlightBlock(const QString& text) {
    setCurrentBlockState(0);
    if (_dirty)
        _refresh_ranges();
    engine_.highlight_line(text, currentBlock().position(), _triple_quote_ranges, spans_);
    for (const auto& s : spans_)
        setFormat(s.start, s.length, *s.format);
}
