#include "editor/InsertedClosers.h"

#include <QTextDocument>

#include <algorithm>

namespace {
// Only a handful of pairs are ever open at once; older ones are of no use.
constexpr size_t max_tracked = 64;
} // namespace

void InsertedClosers::add(QTextDocument* document, int position) {
    _prune();
    QTextCursor c(document);
    c.setPosition(position);
    c.setPosition(position + 1, QTextCursor::KeepAnchor);
    closers_.push_back(c);
    if (closers_.size() > max_tracked)
        closers_.erase(closers_.begin());
}

bool InsertedClosers::is_at(int position, QChar closer) {
    _prune();
    return std::any_of(closers_.begin(), closers_.end(), [&](const QTextCursor& c) {
        return c.selectionStart() == position && c.selectedText() == QString(closer);
    });
}

void InsertedClosers::forget(int position) {
    std::erase_if(closers_, [&](const QTextCursor& c) { return c.selectionStart() == position; });
}

void InsertedClosers::_prune() {
    // a deleted closer leaves an empty selection; an edit inside it a longer one
    std::erase_if(closers_, [](const QTextCursor& c) { return c.selectionEnd() - c.selectionStart() != 1; });
}
