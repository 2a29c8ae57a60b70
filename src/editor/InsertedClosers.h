#pragma once

#include <QChar>
#include <QTextCursor>

#include <vector>

class QTextDocument;

// The closing quotes and brackets the editor inserted itself (the second half of a
// typed pair). Typing that closer right before it steps over it instead of adding a
// second one, and Backspace between a fresh pair removes both halves. Each closer is
// held as a one-character selection, so it follows every edit of the document and is
// forgotten once the character is deleted.
class InsertedClosers {
public:
    // The character at `position` of `document` is a closer the editor inserted.
    void add(QTextDocument* document, int position);
    // True when the character at `position` is an inserted closer equal to `closer`.
    bool is_at(int position, QChar closer);
    // Forgets the closer at `position` (stepped over or deleted).
    void forget(int position);
    void clear() { closers_.clear(); }

private:
    void _prune();
    std::vector<QTextCursor> closers_;
};
