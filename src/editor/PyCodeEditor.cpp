/*
 * Turns the key, wheel and tooltip events of a plain-text widget into Python editing: paired
 * quotes and brackets, block indentation, comment toggling, completion keys and marks with
 * messages. A key press goes to _handle_key, whose checks run in a fixed order; a key it returns
 * false for gets the default QPlainTextEdit treatment. The pairing code records the closers it
 * inserts in closers_, and stepping over or deleting a pair asks that record, so a closer typed by
 * hand stays ordinary text. The line, bracket and mark highlights share one selection list, which
 * is rebuilt whenever the cursor moves or the marks change.
 */
#include "editor/PyCodeEditor.h"

#include "core/Bus.h"
#include "editor/AutoCompleteSystem.h"
#include "editor/BracketMatcher.h"
#include "editor/CodeHighlighter.h"
#include "editor/CompletionHook.h"
#include "editor/IndentationNormaliser.h"
#include "settings/Settings.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>
#include <QTextBlock>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

namespace {
// Counts characters, not columns: a tab is 1, like a blank. The result can therefore be used as an
// index into the line or as a number of characters to delete.
int leading_whitespace(const QString& line) {
    int n = 0;
    while (n < line.size() && (line[n] == u' ' || line[n] == u'\t'))
        ++n;
    return n;
}

// The blocks from the one holding the selection's start to the one holding its end.
std::pair<QTextBlock, QTextBlock> touched_blocks(const QTextCursor& cursor) {
    // Both ends are looked up by position, so a selection that stops at column 0 of a line
    // includes that line as well. Without a selection both blocks are the cursor's own.
    QTextDocument* doc = cursor.document();
    return {doc->findBlock(cursor.selectionStart()), doc->findBlock(cursor.selectionEnd())};
}

// Qt reports the main Return key and the keypad's Enter as different keys; both must act alike
// here.
bool is_return(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
} // namespace

// The key handling reaches the completion through autocomplete_, which it tests for null first.
// The closing highlight call is needed because no cursor move has happened yet that would trigger
// one.
PyCodeEditor::PyCodeEditor(int start_line_number, const QString& module_code, const QString& module_name,
                           const QString& oop_file_path, QWidget* parent)
    : QPlainTextEdit(parent), _start_line_number(start_line_number), module_code_(module_code),
      module_name_(module_name), oop_file_path_(oop_file_path) {
    setObjectName(QStringLiteral("PyCodeEditor"));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    highlighter_ = new CodeHighlighter(document());
    completion_ = new AutoCompleteSystem(this, module_code, module_name, oop_file_path);
    autocomplete_ = completion_;
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &PyCodeEditor::_cursor_moved);
    _highlight_current_line();
}

// Marks the time of the send in sending_. The earlier value is put back rather than false, so a
// send nested in another one does not clear the flag while the outer one is still running.
void PyCodeEditor::sender(const QString& command, const QVariant& payload) {
    const bool was = sending_;
    sending_ = true;
    get_bus().send(QStringLiteral("PyCodeEditor"), command, payload);
    sending_ = was;
}

// The geometry Qt returns is relative to the content; adding contentOffset() makes it a viewport
// coordinate that follows scrolling.
int PyCodeEditor::block_top(const QTextBlock& block) const {
    return qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
}

int PyCodeEditor::block_height(const QTextBlock& block) const {
    return qRound(blockBoundingRect(block).height());
}

QString PyCodeEditor::normalized_indentation(const QString& text) {
    return IndentationNormaliser::normalise(text);
}

void PyCodeEditor::fix_indentation() {
    const QString text = toPlainText();
    const QString fixed = normalized_indentation(text);
    if (fixed == text)
        return; // nothing to change: the undo history stays as it is
    // Must be read before the text is replaced, which moves the cursor away from its line. The
    // number is clamped below in case the new text has fewer blocks.
    const int block = textCursor().blockNumber();
    // one undo step, so the user can take the normalisation back
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.insertText(fixed);
    // Keep the cursor on its line; columns may have moved with the indentation.
    QTextCursor c(document()->findBlockByNumber(std::min(block, document()->blockCount() - 1)));
    setTextCursor(c);
}

// Gives a 1-based column with tabs widened to the next stop. With tab_width 4 and the cursor after
// "a", a tab and "b", the count goes 1, 4, 5 and the result is 6.
int PyCodeEditor::get_visual_column(const QTextCursor& cursor, int tab_width) {
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    int column = 0;
    for (QChar ch : before)
        column = ch == u'\t' ? (column / tab_width + 1) * tab_width : column + 1;
    return column + 1;
}

void PyCodeEditor::_cursor_moved() {
    const QTextCursor c = textCursor();
    // blockNumber() starts at 0, so the first line reports _start_line_number itself: with a start
    // of 120, the third line is 122.
    sender(QStringLiteral("LineNumber"),
           QVariantList{c.blockNumber() + _start_line_number, get_visual_column(c, tab_size)});
    _highlight_current_line();
}

// Builds the whole list anew each time, because setExtraSelections replaces what was set before.
// Anything else that is to be highlighted this way has to be added here, or the next cursor move
// wipes it out.
void PyCodeEditor::_highlight_current_line() {
    QList<QTextEdit::ExtraSelection> selections;
    QTextEdit::ExtraSelection line;
    line.format.setBackground(QColor(45, 45, 55));
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.cursor = textCursor();
    // A full-width selection has to have an empty cursor to colour just the cursor's line; the
    // user's own selection is untouched since this is a copy.
    line.cursor.clearSelection();
    selections << line;

    // the bracket beside the cursor and its partner; red when it has none
    const BracketMatcher::Match match = BracketMatcher::at(document(), textCursor().position());
    // A negative position means there is no such bracket, so the loop adds none, one or two
    // highlights. The colour depends on the partner alone: a lone bracket is painted in the red
    // variant.
    for (int position : {match.bracket, match.partner}) {
        if (position < 0)
            continue;
        QTextEdit::ExtraSelection bracket;
        bracket.format.setBackground(match.partner >= 0 ? QColor(0x3A, 0x5F, 0x8F)
                                                        : QColor(0x8B, 0x2E, 0x2E));
        bracket.format.setForeground(QColor(Qt::white));
        bracket.cursor = QTextCursor(document());
        bracket.cursor.setPosition(position);
        bracket.cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        selections << bracket;
    }
    // marks_ and mark_cursors_ run in parallel: entry i of one belongs to entry i of the other.
    // Positions come from the cursor, since the numbers stored in the mark go stale with the first
    // edit.
    for (qsizetype i = 0; i < marks_.size(); ++i) {
        QTextEdit::ExtraSelection underline;
        underline.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        underline.format.setUnderlineColor(marks_[i].error ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xFF, 0xB7, 0x4D));
        underline.cursor = mark_cursors_[i];
        selections << underline;
    }
    setExtraSelections(selections);
}

// Refills both lists together so that their indexes keep matching, then redraws at once instead of
// waiting for a cursor move.
void PyCodeEditor::set_marks(const QList<Mark>& marks) {
    marks_ = marks;
    mark_cursors_.clear();
    // cursors: until the next check the marks move with the text typed before them
    const int last = document()->characterCount() - 1;
    for (const Mark& mark : marks) {
        QTextCursor c(document());
        // characterCount() includes the final block separator, so count - 1 is the last position a
        // cursor may take. Clamping keeps marks computed for a longer text inside the present one.
        c.setPosition(std::clamp(mark.start, 0, last));
        c.setPosition(std::clamp(mark.end, 0, last), QTextCursor::KeepAnchor);
        mark_cursors_ << c;
    }
    _highlight_current_line();
}

QString PyCodeEditor::mark_message_at(int position) const {
    QStringList messages;
    for (qsizetype i = 0; i < marks_.size(); ++i) {
        const QTextCursor& c = mark_cursors_[i];
        // The end is exclusive, but an empty mark is treated as one character wide: a mark from 5
        // to 5 answers at position 5 and not at 6. Overlapping marks all contribute a line to the
        // message.
        if (position >= c.selectionStart() && position < std::max(c.selectionEnd(), c.selectionStart() + 1))
            messages << marks_[i].message;
    }
    return messages.join(u'\n');
}

bool PyCodeEditor::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The help event was sent to the viewport, so its position is already in the coordinates
        // cursorForPosition expects.
        const QString message = mark_message_at(cursorForPosition(help->pos()).position());
        if (message.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), message, this);
        return true;
    }
    return QPlainTextEdit::viewportEvent(event);
}

// The size is clamped to the allowed range, stored and saved on each step. The signal comes last,
// so its receivers already find the new font and setting in place.
void PyCodeEditor::step_font_size(int delta) {
    QFont f = font();
    const int size = std::clamp(f.pointSize() + delta, min_font_size, max_font_size);
    f.setPointSize(size);
    setFont(f);
    get_settings().set(QStringLiteral("editor_font_size"), size);
    get_settings().save();
    // The tab stop is measured in pixels and has to be recomputed after a font change, or tabs
    // would keep the width of the old size. The lower bound of 1 keeps a setting of 0 from giving
    // tabs no width.
    const int tab_setting = std::max(1, get_settings().get_int(QStringLiteral("editor_tab_size")));
    setTabStopDistance(tab_setting * QFontMetricsF(f).horizontalAdvance(u' '));
    emit font_size_changed(size);
    viewport()->update();
}

void PyCodeEditor::wheelEvent(QWheelEvent* event) {
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        step_font_size(event->angleDelta().y() > 0 ? 1 : -1);
        event->accept();
        return;
    }
    QPlainTextEdit::wheelEvent(event);
}

void PyCodeEditor::keyPressEvent(QKeyEvent* event) {
    if (_handle_key(event)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Returns true when the key is used up and false when the default handling should follow. The
// order of the checks matters: the popup's keys come before indentation and Return, and the string
// and comment check comes before any pairing.
bool PyCodeEditor::_handle_key(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool control_only = mods == Qt::ControlModifier;
    const bool popup = autocomplete_ && autocomplete_->is_visible();
    const QString typed = event->text();
    QTextCursor cursor = textCursor();

    // Escape works in two stages: the first press closes an open completion popup, and only
    // without a popup does it close the window.
    if (key == Qt::Key_Escape) {
        if (popup)
            autocomplete_->deactivate();
        else
            window()->close();
        return true;
    }
    // Comes before the Tab and Return handling below; otherwise choosing a completion would indent
    // the selection or break the line.
    if (popup && (key == Qt::Key_Tab || is_return(key))) {
        autocomplete_->complete_selected();
        return true;
    }
    if (popup && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        key == Qt::Key_Up ? autocomplete_->select_previous() : autocomplete_->select_next();
        return true;
    }
    if (key == Qt::Key_Tab && !mods.testFlag(Qt::ShiftModifier) && cursor.hasSelection()) {
        _indent_selection();
        return true;
    }
    // Shift+Tab normally arrives as Key_Backtab, but Tab with the Shift modifier is accepted too.
    // Unlike Tab, it also works without a selection, on the cursor's line.
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && mods.testFlag(Qt::ShiftModifier))) {
        _dedent_lines(cursor.hasSelection());
        return true;
    }
    if (key == Qt::Key_Down && control_only) {
        cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        return true;
    }
    if (key == Qt::Key_Left && control_only) {
        if (cursor.positionInBlock() > 0) {
            const int pos = cursor.position();
            // Setting the position drops any existing selection, so the new one runs exactly from
            // the cursor to the start of the line.
            cursor.setPosition(pos);
            cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
            setTextCursor(cursor);
        }
        return true;
    }
    const bool pairing_key = typed == u"'" || typed == u"\"" || typed == u"(" || typed == u"[" ||
                             typed == u"{" || typed == u")" || typed == u"]" || typed == u"}";
    // inside a string or a comment a typed bracket or quote is only text
    const PyLexer::Place place = pairing_key ? cursor_place() : PyLexer::Place::Code;
    // False hands the key to the default handling, which inserts the single character without a
    // partner.
    if (place == PyLexer::Place::Comment)
        return false;
    if (place == PyLexer::Place::String) {
        // An escaped quote does not end the string, so it must be inserted and not step over the
        // closer. With the cursor before the inserted quote in '\', typing ' adds a character.
        if ((typed == u"'" || typed == u"\"") && !cursor.hasSelection() && !_after_escape()) {
            if (closers_.is_at(cursor.position(), typed[0])) {
                _step_over_closer();
                return true;
            }
            // right after an opening triple quote a fourth one does nothing
            return cursor.block().text().left(cursor.positionInBlock()).endsWith(QString(3, typed[0]));
        }
        return false;
    }
    if (typed == u"'" || typed == u"\"") {
        if (cursor.hasSelection())
            _wrap_selection(typed, typed, 0);
        else
            _type_quote(typed[0]);
        return true;
    }
    // Only closers recorded in closers_ are stepped over. Any other closing bracket matches none
    // of the later checks and is typed normally.
    if ((typed == u")" || typed == u"]" || typed == u"}") && !cursor.hasSelection() &&
        closers_.is_at(cursor.position(), typed[0])) {
        _step_over_closer();
        return true;
    }
    // Handled before the general Return case at the end, so a comment line never goes through
    // _auto_indent. Plain Return first moves to the end of the line, leaving the comment whole
    // wherever the cursor was.
    if (is_return(key)) {
        const QString line = cursor.block().text();
        if (line.trimmed().startsWith(u'#')) {
            // Shift+Return splits the comment; either way a real line, never a soft break.
            if (!mods.testFlag(Qt::ShiftModifier))
                cursor.movePosition(QTextCursor::EndOfBlock);
            cursor.insertBlock();
            setTextCursor(cursor);
            ensureCursorVisible();
            return true;
        }
    }
    if (typed == u"(") {
        _wrap_selection("(", ")", 1);
        // _wrap_selection has left the cursor right before the new ")", so its position is that of
        // the closer. The call has to follow the insertion, because a closer is tracked by
        // selecting the existing character.
        closers_.add(document(), textCursor().position());
        return true;
    }
    if (typed == u"{") {
        // A selection becomes the key of a dict entry: x turns into {x: } with the cursor before
        // the brace. In both cases that brace is the character registered next.
        cursor.hasSelection() ? _wrap_selection("{", ": }", 1) : _wrap_selection("{", "}", 1);
        closers_.add(document(), textCursor().position());
        return true;
    }
    if (typed == u"[") {
        if (cursor.hasSelection()) {
            // A selected x becomes [x , ] with the cursor right after the comma. The bracket is
            // not next to the cursor then, and it is not registered as a closer.
            _wrap_selection("[", " , ]", 2);
        } else {
            _wrap_selection("[", "]", 1);
            closers_.add(document(), textCursor().position());
        }
        return true;
    }
    // The pair is tried first, then the indentation; if neither applies, the default deletes one
    // character. Ctrl and Alt combinations are left to the default, and so is a selection.
    if (key == Qt::Key_Backspace && !(mods & (Qt::ControlModifier | Qt::AltModifier)) &&
        !cursor.hasSelection())
        return _backspace_pair() || _backspace_in_indent();
    if (key == Qt::Key_F && control_only) {
        emit find_requested();
        return true;
    }
    if (key == Qt::Key_H && control_only) {
        emit replace_requested();
        return true;
    }
    if (key == Qt::Key_Slash && control_only) {
        _toggle_comments();
        return true;
    }
    if (is_return(key)) {
        _auto_indent(event);
        return true;
    }
    return false;
}

// The edit block makes all the insertions one undo step. The loop tests for the last block after
// handling it, so that line is indented too.
void PyCodeEditor::_indent_selection() {
    QTextCursor cursor = textCursor();
    const auto [first, last] = touched_blocks(cursor);
    cursor.beginEditBlock();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        QTextCursor at(b);
        at.insertText(QStringLiteral("    "));
        if (b == last)
            break;
    }
    cursor.endEditBlock();
}

void PyCodeEditor::_dedent_lines(bool whole_selection) {
    QTextCursor cursor = textCursor();
    QTextBlock first = cursor.block(), last = cursor.block();
    if (whole_selection)
        std::tie(first, last) = touched_blocks(cursor);
    cursor.beginEditBlock();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        // Takes at most one level and never more than the line has: with a tab_size of 4, a line
        // indented by 2 loses 2, and an unindented line is left alone.
        const int n = std::min(tab_size, leading_whitespace(b.text()));
        if (n > 0) {
            QTextCursor at(b);
            at.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, n);
            at.removeSelectedText();
        }
        if (b == last)
            break;
    }
    cursor.endEditBlock();
}

namespace {
// A string prefix standing alone before a quote (f"...", rb'...'): the quote opens a string.
bool is_string_prefix_before(const QString& before) {
    // The whole word before the quote has to be a prefix, in either case: rb or F qualifies, while
    // the f at the end of "self" does not, because the scan runs back to the start of the word.
    static const QStringList prefixes = {"r", "u", "b", "f", "br", "rb", "fr", "rf"};
    int start = int(before.size());
    while (start > 0 && (before[start - 1].isLetterOrNumber() || before[start - 1] == u'_'))
        --start;
    return prefixes.contains(before.mid(start).toLower());
}
} // namespace

// Decides by what stands before the cursor: a recorded closer at the cursor is stepped over, a
// word gets a single quote, and otherwise the number of equal quotes directly before the cursor
// selects the case.
void PyCodeEditor::_type_quote(QChar quote) {
    QTextCursor cursor = textCursor();
    if (closers_.is_at(cursor.position(), quote)) {
        _step_over_closer();
        return;
    }
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    if (!before.isEmpty() && before.back().isLetterOrNumber() && !is_string_prefix_before(before)) {
        // closing a string typed by hand, or an apostrophe in a word
        cursor.insertText(QString(quote));
        setTextCursor(cursor);
        return;
    }
    int copies = 0;
    while (copies < before.size() && before[before.size() - 1 - copies] == quote)
        ++copies;
    if (copies == 0) {
        // Inserts both halves and goes back between them; the second quote is then at the cursor's
        // position, where it is registered.
        cursor.insertText(QString(2, quote));
        cursor.movePosition(QTextCursor::PreviousCharacter);
        closers_.add(document(), cursor.position());
    } else if (copies == 1) {
        cursor.movePosition(QTextCursor::NextCharacter);
    } else if (copies == 2) {
        // The third quote of an opening triple: two are there, four are added, and going back 3
        // leaves three on either side of the cursor. Each of the three closing quotes is
        // registered separately, so they can be typed over one by one.
        cursor.insertText(QString(4, quote));
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::MoveAnchor, 3);
        for (int i = 0; i < 3; ++i)
            closers_.add(document(), cursor.position() + i);
    } else {
        return;
    }
    setTextCursor(cursor);
}

// Scans the preceding lines in order so that the lexer carries an open triple-quoted string into
// the current one. With a selection, its start counts, since that is where the typed text will go.
PyLexer::Place PyCodeEditor::cursor_place() const {
    const QTextCursor cursor = textCursor();
    const QTextBlock here = document()->findBlock(cursor.selectionStart());
    PyLexer lexer;
    // item code is short: reading it from the top on each bracket costs next to nothing
    for (QTextBlock b = document()->firstBlock(); b.isValid() && b != here; b = b.next())
        lexer.scan(b.text());
    return lexer.place_at(here.text(), cursor.selectionStart() - here.position());
}

bool PyCodeEditor::_after_escape() const {
    const QTextCursor cursor = textCursor();
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    qsizetype backslashes = 0;
    while (backslashes < before.size() && before[before.size() - 1 - backslashes] == u'\\')
        ++backslashes;
    // Backslashes pair up, so only an odd number escapes the next character: after two the quote
    // is real, after three it is escaped.
    return backslashes % 2 == 1;
}

void PyCodeEditor::_step_over_closer() {
    QTextCursor cursor = textCursor();
    // Has to come before the move, while the cursor still stands at the closer. Once forgotten,
    // that character is ordinary text and cannot be stepped over again.
    closers_.forget(cursor.position());
    cursor.movePosition(QTextCursor::NextCharacter);
    setTextCursor(cursor);
}

// Backspace between a pair the editor just inserted removes both halves.
bool PyCodeEditor::_backspace_pair() {
    QTextCursor cursor = textCursor();
    const int pos = cursor.position();
    const QString line = cursor.block().text();
    const int column = cursor.positionInBlock();
    // Both neighbours must exist on this line, since column - 1 and column are used as indexes
    // below.
    if (column == 0 || column >= line.size())
        return false;
    static const QHash<QChar, QChar> pairs = {
        {u'(', u')'}, {u'[', u']'}, {u'{', u'}'}, {u'\'', u'\''}, {u'"', u'"'}};
    const auto closer = pairs.constFind(line[column - 1]);
    // Matching characters are not enough; the closer must also be a recorded one. In a fresh
    // triple pair each Backspace takes one quote from either side, as the remaining closers move
    // along with the text.
    if (closer == pairs.constEnd() || line[column] != *closer || !closers_.is_at(pos, *closer))
        return false;
    closers_.forget(pos);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::PreviousCharacter);
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 2);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    setTextCursor(cursor);
    return true;
}

// Replaces the selection (or nothing) by before + selection + after and leaves the
// cursor `cursor_back` characters before the end of what was inserted.
void PyCodeEditor::_wrap_selection(const QString& before, const QString& after, int cursor_back) {
    QTextCursor cursor = textCursor();
    const QString selected = cursor.selectedText();
    cursor.beginEditBlock();
    // Inserting replaces the selection. selectedText() marks line breaks with paragraph
    // separators, which insertText turns back into new blocks, so a selection over several lines
    // keeps them.
    cursor.insertText(before + selected + after);
    cursor.endEditBlock();
    cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::MoveAnchor, cursor_back);
    setTextCursor(cursor);
}

bool PyCodeEditor::_backspace_in_indent() {
    QTextCursor cursor = textCursor();
    const int indent = leading_whitespace(cursor.block().text());
    const int column = cursor.positionInBlock();
    // Applies only inside the leading whitespace or at its end; further right, Backspace deletes a
    // single character as usual.
    if (indent == 0 || column > indent)
        return false;
    // Removes up to one level counted back from the cursor, without snapping to a multiple: with a
    // tab_size of 4, column 6 goes to 2 and column 3 goes to 0.
    const int n = std::min(tab_size, column);
    if (n > 0) {
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, n);
        cursor.removeSelectedText();
        setTextCursor(cursor);
    }
    return true;
}

void PyCodeEditor::_toggle_comments() {
    QTextCursor cursor = textCursor();
    QTextBlock first = cursor.block(), last = cursor.block();
    const bool selection = cursor.hasSelection();
    if (selection)
        std::tie(first, last) = touched_blocks(cursor);

    auto each_block = [&](auto&& fn) {
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            fn(b);
            if (b == last)
                break;
        }
    };
    auto remove_marker = [](const QTextBlock& b) {
        const QString t = b.text();
        // Only a marker at column 0 is removed, together with the one blank that add_marker puts
        // after it. A line without a marker gives 0 and stays as it is.
        const int n = t.startsWith(u"# ") ? 2 : t.startsWith(u'#') ? 1 : 0;
        if (n) {
            QTextCursor at(b);
            at.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, n);
            at.removeSelectedText();
        }
    };
    auto add_marker = [](const QTextBlock& b) { QTextCursor(b).insertText(QStringLiteral("# ")); };

    // Empty lines have no say, but one other line without a leading # makes the whole selection
    // count as uncommented. Each line then gets a marker, even those that have one: "a" and "# b"
    // become "# a" and "# # b", and the next toggle restores them.
    bool all_commented = true;
    each_block([&](const QTextBlock& b) {
        const QString t = b.text();
        if (!t.isEmpty() && !t.startsWith(u'#'))
            all_commented = false;
    });
    // A single line is judged directly, so an empty one counts as uncommented and gets a marker.
    if (!selection)
        all_commented = first.text().startsWith(u'#');

    cursor.beginEditBlock();
    // Wrapping in std::function gives the two lambdas one type, which the conditional expression
    // needs.
    each_block(all_commented ? std::function<void(const QTextBlock&)>(remove_marker)
                             : std::function<void(const QTextBlock&)>(add_marker));
    cursor.endEditBlock();
}

// Breaks the line and indents the new one by the block structure: one level deeper after a colon,
// otherwise as deep as the current line.
void PyCodeEditor::_auto_indent(QKeyEvent*) {
    QTextCursor cursor = textCursor();
    QTextBlock block = cursor.block();
    int n = leading_whitespace(block.text());
    if (n > 0 && n % tab_size != 0) {
        // Rounds a stray indentation up first; the cursor moves along with the text.
        QTextCursor at(block);
        at.insertText(QString(tab_size - n % tab_size, u' '));
        // The insertion shifted the text, so the cursor and the indentation are read again. With a
        // tab_size of 4, an indentation of 3 has become 4.
        cursor = textCursor();
        n = leading_whitespace(block.text());
    }
    const QString text = block.text();
    const int p = cursor.positionInBlock();
    int last = int(text.size());
    while (last > 0 && text[last - 1].isSpace())
        --last;
    const bool colon = last > 0 && text[last - 1] == u':';
    // With a tab_size of 4 and the cursor at the end of "    if x:", n is 4, and p and last are 9,
    // giving 8. Inside the indentation at column 2 only 2 blanks are added, because the other 2
    // move down with the text and the total stays 4.
    const int indent = (p >= last && colon) ? n + tab_size : (p <= n ? p : n);
    cursor.beginEditBlock();
    cursor.insertBlock();
    cursor.insertText(QString(indent, u' '));
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}
