/*
 * Searches and edits the text of a QPlainTextEdit from a row of fields, buttons and option boxes,
 * and reports the outcome on a status line. A search turns the find field and the options into one
 * regular expression, runs it over the editor's whole plain text and passes matches around as
 * {start, length} pairs, with {-1, 0} for none. Nothing is cached between actions: pattern and
 * text are read afresh, so edits made in between are seen. Position comes from the editor's own
 * text cursor, which selecting a match moves, so repeated searches walk through the document.
 */
#include "editor/FindReplaceBar.h"

#include "core/Dialogs.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

FindReplaceBar::FindReplaceBar(QPlainTextEdit* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("find_replace_widget"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute. The
    // "#find_replace_widget" rule also depends on the object name set above.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral(
        "#find_replace_widget { background: #2D2D30; padding: 4px; }"
        "QLineEdit { background: #3C3C3C; color: #D4D4D4; border: 1px solid #555; border-radius: 3px;"
        " padding: 4px 6px; font-family: Consolas; font-size: 10pt; }"
        "QLineEdit:focus { border: 1px solid #0078D4; }"
        "QPushButton { background: #3C3C3C; color: #D4D4D4; border: 1px solid #555; border-radius: 3px;"
        " padding: 4px 10px; font-size: 9pt; }"
        "QPushButton:hover { background: #4C4C4C; }"
        "QPushButton:pressed { background: #2C2C2C; }"
        "QCheckBox { color: #D4D4D4; font-size: 9pt; background: transparent; spacing: 5px; }"
        "QCheckBox::indicator { width: 12px; height: 12px; border: 1px solid #777; border-radius: 2px;"
        " background: #3C3C3C; }"
        "QCheckBox::indicator:hover { border-color: #0078D4; }"
        "QCheckBox::indicator:checked { background: #0078D4; border-color: #4FA3E8; }"
        "QLabel { color: #888888; font-size: 9pt; background: transparent; }"
        "QFrame#find_separator { background: #555; border: none; margin: 3px 0px; }"
        "QPushButton#find_close_btn { background: transparent; border: none; color: #888; font-size: 14px;"
        " padding: 0px; }"
        "QPushButton#find_close_btn:hover { background: #4C4C4C; color: #D4D4D4; }"));

    // The widgets take the bar as parent and the two row layouts are handed to this one by
    // addLayout, so Qt's ownership frees them all with the bar.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(4);

    auto* row1 = new QHBoxLayout;
    row1->setSpacing(6);
    auto bold_label = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setStyleSheet(QStringLiteral("color: #D4D4D4; font-weight: bold; background: transparent;"));
        return l;
    };
    find_input = new QLineEdit(this);
    find_input->setPlaceholderText(QStringLiteral("Search..."));
    find_input->setMinimumWidth(150);
    find_next_btn = new QPushButton(QStringLiteral("Next"), this);
    find_prev_btn = new QPushButton(QStringLiteral("Prev"), this);
    auto* separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("find_separator"));
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setFixedWidth(2);
    replace_input = new QLineEdit(this);
    replace_input->setPlaceholderText(QStringLiteral("Replace with..."));
    replace_input->setMinimumWidth(150);
    replace_btn = new QPushButton(QStringLiteral("Replace"), this);
    replace_all_btn = new QPushButton(QStringLiteral("All"), this);
    replace_all_btn->setToolTip(QStringLiteral("Replace All"));
    count_btn = new QPushButton(QStringLiteral("Count"), this);
    close_btn = new QPushButton(QStringLiteral("✕"), this);
    close_btn->setObjectName(QStringLiteral("find_close_btn"));
    close_btn->setFixedSize(24, 24);

    row1->addWidget(bold_label(QStringLiteral("Find:")));
    row1->addWidget(find_input);
    row1->addWidget(find_next_btn);
    row1->addWidget(find_prev_btn);
    row1->addWidget(separator);
    row1->addWidget(bold_label(QStringLiteral("Replace:")));
    row1->addWidget(replace_input);
    row1->addWidget(replace_btn);
    row1->addWidget(replace_all_btn);
    row1->addWidget(count_btn);
    row1->addStretch();
    row1->addWidget(close_btn);

    auto* row2 = new QHBoxLayout;
    row2->setSpacing(12);
    match_case_cb = new QCheckBox(QStringLiteral("Match Case"), this);
    whole_word_cb = new QCheckBox(QStringLiteral("Whole Word"), this);
    regex_cb = new QCheckBox(QStringLiteral("Regex"), this);
    status_label = new QLabel(this);
    row2->addWidget(match_case_cb);
    row2->addWidget(whole_word_cb);
    row2->addWidget(regex_cb);
    row2->addStretch();
    row2->addWidget(status_label);

    rows->addLayout(row1);
    rows->addLayout(row2);
    // Must come after status_label is created, since both _set_status overloads use it unchecked.
    _set_status(QStringLiteral("Ready"), Tone::Neutral);

    // Connected last, when the widgets the slots read already exist. Return in a field acts like
    // its button: Next for the find field, Replace for the replace field.
    connect(find_input, &QLineEdit::textChanged, this, &FindReplaceBar::on_find_text_changed);
    connect(find_input, &QLineEdit::returnPressed, this, &FindReplaceBar::find_next);
    connect(replace_input, &QLineEdit::returnPressed, this, &FindReplaceBar::replace_current);
    connect(find_next_btn, &QPushButton::clicked, this, &FindReplaceBar::find_next);
    connect(find_prev_btn, &QPushButton::clicked, this, &FindReplaceBar::find_previous);
    connect(replace_btn, &QPushButton::clicked, this, &FindReplaceBar::replace_current);
    connect(replace_all_btn, &QPushButton::clicked, this, &FindReplaceBar::replace_all);
    connect(count_btn, &QPushButton::clicked, this, &FindReplaceBar::count_matches);
    connect(close_btn, &QPushButton::clicked, this, &FindReplaceBar::close_requested);
    // An option changes the pattern just as typing does, so a message about the former pattern is
    // cleared in the same way.
    for (QCheckBox* cb : {match_case_cb, whole_word_cb, regex_cb})
        connect(cb, &QCheckBox::toggled, this, &FindReplaceBar::on_find_text_changed);
}

void FindReplaceBar::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape closes the bar; with a modifier such as Shift it takes the default path
    // below, like other keys.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit close_requested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString FindReplaceBar::tone_colour(Tone tone) {
    switch (tone) {
    case Tone::Neutral:
        return QStringLiteral("#888888");
    case Tone::Warning:
        return QStringLiteral("#FFB74D");
    case Tone::Error:
        return QStringLiteral("#FF6B6B");
    case Tone::Success:
        return QStringLiteral("#4CAF50");
    }
    // Reached only by a value outside the four tones; the switch has no default, so a compiler can
    // warn when a new tone lacks a colour.
    return {};
}

// Changes the words only: the colour and tone_ of the last toned message stay. A "Found" text
// after a successful replacement is therefore still green.
void FindReplaceBar::_set_status(const QString& text) {
    status_label->setText(text);
}

// Keeps tone_ and the label's colour in step; setting the style sheet elsewhere would make
// status_tone() disagree with what is shown.
void FindReplaceBar::_set_status(const QString& text, Tone tone) {
    tone_ = tone;
    status_label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 9pt; padding: 2px; background: transparent;")
            .arg(tone_colour(tone)));
    status_label->setText(text);
}

void FindReplaceBar::on_find_text_changed() {
    _set_status(QStringLiteral("Ready"), Tone::Neutral);
}

// Covers letter case alone; build_search_pattern adds the multiline option for regex searches.
QRegularExpression::PatternOptions FindReplaceBar::get_search_flags() const {
    return match_case_cb->isChecked() ? QRegularExpression::NoPatternOption
                                      : QRegularExpression::CaseInsensitiveOption;
}

// Regex wins over Whole Word: with both ticked the text is used as typed and no word boundaries
// are added. Otherwise the text is escaped, so "a.b" finds a literal dot and not "axb". Empty text
// is not refused here; callers either go through _needle_pattern or must cope with zero-length
// matches.
std::optional<QRegularExpression> FindReplaceBar::build_search_pattern(const QString& text) {
    QString source;
    if (regex_cb->isChecked())
        source = text;
    else if (whole_word_cb->isChecked())
        source = "\\b" + QRegularExpression::escape(text) + "\\b";
    else
        source = QRegularExpression::escape(text);
    QRegularExpression::PatternOptions options = get_search_flags();
    if (regex_cb->isChecked())
        options |= QRegularExpression::MultilineOption; // "^" and "$" at every line
    QRegularExpression pattern(source, options);
    if (!pattern.isValid()) {
        _set_status("Regex error: " + pattern.errorString(), Tone::Error);
        return std::nullopt;
    }
    return pattern;
}

// Leaves the anchor at the start and the cursor position at the end of the match. find_next and
// find_previous measure from that position, so the order of the two setPosition calls matters.
// textCursor() returns a copy, hence the setTextCursor.
void FindReplaceBar::_select(int start, int length) {
    QTextCursor c = editor_->textCursor();
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    editor_->setTextCursor(c);
    editor_->ensureCursorVisible();
}

// The first non-empty match starting at or after `from`, or {-1, 0}.
std::pair<int, int> FindReplaceBar::_first_match(const QRegularExpression& pattern, int from) const {
    const QString text = editor_->toPlainText();
    // find_next passes the cursor position plus one, which lies beyond the text when the cursor
    // stands at the end; that counts as no match.
    if (from > text.size())
        return {-1, 0};
    // The whole text is searched from an offset, not a cut-off tail, so "\b", "^" and lookbehinds
    // still see the characters before `from`.
    auto it = pattern.globalMatch(text, from);
    while (it.hasNext()) {
        const auto m = it.next();
        // Zero-length matches cannot be shown as a selection, so they are passed over: "x*" in
        // "abxx" matches emptily at 0 and 1, and {2, 2} is returned.
        if (m.capturedLength() > 0)
            return {int(m.capturedStart()), int(m.capturedLength())};
    }
    return {-1, 0};
}

std::optional<QRegularExpression> FindReplaceBar::_needle_pattern() {
    // Tested before building, because an empty pattern is valid and would match at every position.
    if (find_input->text().isEmpty()) {
        _set_status(QStringLiteral("Enter search text"), Tone::Warning);
        return std::nullopt;
    }
    return build_search_pattern(find_input->text());
}

// On failure the editor's cursor and selection are left as they were.
bool FindReplaceBar::_show_match(std::pair<int, int> match, const QString& needle) {
    if (match.first < 0) {
        _set_status(QStringLiteral("No matches found"));
        return false;
    }
    _select(match.first, match.second);
    _set_status("Found: '" + needle + "'");
    return true;
}

void FindReplaceBar::find_next() {
    const QString needle = find_input->text();
    const auto pattern = _needle_pattern();
    if (!pattern)
        return;
    auto match = _first_match(*pattern, editor_->textCursor().position() + 1);
    // Wraps round to the top. In a 10-character text with the cursor at 10, the first call starts
    // at 11 and finds nothing, so this one searches from 0.
    if (match.first < 0)
        match = _first_match(*pattern, 0);
    _show_match(match, needle);
}

void FindReplaceBar::find_previous() {
    const QString needle = find_input->text();
    const auto pattern = _needle_pattern();
    if (!pattern)
        return;
    // The last occurrence ending at or before position - 1, else the last of all.
    const int limit = editor_->textCursor().position() - 1;
    // Regular expressions run forwards only, so the matches are walked from the top and the latest
    // fitting one is remembered. With matches at 0-3 and 10-13 and the second selected, the
    // position is 13 and the limit 12: `before` ends as 0-3. With the first selected the limit is
    // 2, nothing fits, and `last` wraps to 10-13.
    std::pair<int, int> before{-1, 0}, last{-1, 0};
    for (const auto& m : _all_matches(*pattern)) {
        if (m.second == 0)
            continue;
        if (m.first + m.second <= limit)
            before = m;
        last = m;
    }
    _show_match(before.first >= 0 ? before : last, needle);
}

// Replaces one match within the current selection, then moves on. The replacement goes in
// literally: group references such as "\1" are not expanded, here or in replace_all.
void FindReplaceBar::replace_current() {
    QTextCursor c = editor_->textCursor();
    if (!c.hasSelection()) {
        _set_status(QStringLiteral("No selection to replace. Use Find first."), Tone::Warning);
        return;
    }
    const QString replacement = replace_input->text();
    // selectionStart is the lower end whichever way the user dragged.
    const int start = c.selectionStart(), end = c.selectionEnd();
    // The match inside the selection is replaced, never the whole selection.
    std::pair<int, int> match{-1, 0};
    QString mismatch;
    // Built without the empty-text check. An empty search can only give zero-length matches, which
    // both branches refuse, so nothing is replaced, and find_next then asks for search text.
    const auto pattern = build_search_pattern(find_input->text());
    if (regex_cb->isChecked()) {
        mismatch = QStringLiteral("Current selection doesn't match search pattern");
        if (pattern) {
            // read in the document, where line breaks are "\n" and "^" knows its line
            const auto m = pattern->match(editor_->toPlainText(), start, QRegularExpression::NormalMatch,
                                          QRegularExpression::AnchorAtOffsetMatchOption);
            // A regex match must begin exactly at the selection start and may not run past its
            // end: with "fo" of "foo" selected, "\w+" captures three characters and is refused.
            if (m.hasMatch() && m.capturedLength() > 0 && m.capturedEnd() <= end)
                match = {start, int(m.capturedLength())};
        }
    } else {
        mismatch = QStringLiteral("Current selection doesn't match search text");
        if (pattern) {
            // Plain text may start later in the selection: with "foo bar" selected at 0-7 and
            // "bar" sought, {4, 3} ends at 7, so only "bar" is replaced.
            const auto found = _first_match(*pattern, start);
            if (found.first >= 0 && found.first + found.second <= end)
                match = found;
        }
    }
    if (match.first >= 0) {
        QTextCursor at(editor_->document());
        at.setPosition(match.first);
        at.setPosition(match.first + match.second, QTextCursor::KeepAnchor);
        // Read before insertText, which removes the selected text.
        const QString old = editor_->toPlainText().mid(match.first, match.second);
        at.insertText(replacement);
        // After the insertion the cursor stands behind the new text without a selection, so the
        // search below goes on from there.
        editor_->setTextCursor(at);
        _set_status("Replaced: '" + old + "' → '" + replacement + "'", Tone::Success);
    } else {
        _set_status(mismatch, Tone::Error);
    }
    // Runs after a mismatch too, so Replace then advances to the next match. With an invalid regex
    // it builds the pattern again, and the regex error is the message that remains.
    find_next();
}

// Matches come in document order and do not overlap. Unlike _first_match this keeps zero-length
// ones, so callers that select must skip them, while counting and Replace All include them: regex
// "^" replaced by "# " prefixes every line.
QList<std::pair<int, int>> FindReplaceBar::_all_matches(const QRegularExpression& pattern) const {
    QList<std::pair<int, int>> found;
    auto it = pattern.globalMatch(editor_->toPlainText());
    while (it.hasNext()) {
        const auto m = it.next();
        found.append({int(m.capturedStart()), int(m.capturedLength())});
    }
    return found;
}

void FindReplaceBar::replace_all() {
    const QString needle = find_input->text();
    const auto pattern = _needle_pattern();
    if (!pattern)
        return;
    // Positions are collected before any edit, so inserted text is never searched again, even when
    // the replacement contains the search text.
    const auto found = _all_matches(*pattern);
    if (found.isEmpty()) {
        dialogs().information(this, QStringLiteral("Replace All"), QStringLiteral("No matches found."));
        return;
    }
    const QString replacement = replace_input->text();
    const QString count = QString::number(found.size());
    if (dialogs().question(this, QStringLiteral("Replace All"),
                           "Replace " + count + " occurrence(s) of '" + needle + "' with '" + replacement +
                               "'?",
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QTextCursor c(editor_->document());
    // Groups the replacements into one undo step; the matching endEditBlock must be reached.
    c.beginEditBlock();
    // The stored starts refer to the unedited text, so `shift` sums the length changes so far.
    // Replacing "cat" by "tiger" at 0 and 4 makes it 2 after the first, and the second is edited
    // at 6. This relies on ascending order.
    int shift = 0;
    for (const auto& [start, length] : found) {
        c.setPosition(start + shift);
        c.setPosition(start + shift + length, QTextCursor::KeepAnchor);
        c.insertText(replacement);
        shift += int(replacement.size()) - length;
    }
    c.endEditBlock();
    _set_status("Replaced " + count + " occurrence(s)", Tone::Success);
    dialogs().information(this, QStringLiteral("Replace All Complete"),
                          "Replaced " + count + " occurrence(s).");
}

void FindReplaceBar::count_matches() {
    const auto pattern = _needle_pattern();
    if (!pattern)
        return;
    // Zero is reported as a result too, on the status line and in the dialog.
    const int count = int(_all_matches(*pattern).size());
    if (count > 0)
        _set_status("✅ Found " + QString::number(count) + " match(es)", Tone::Success);
    else
        _set_status(QStringLiteral("❌ No matches found"), Tone::Error);
    dialogs().information(this, QStringLiteral("Match Count"),
                          "Found " + QString::number(count) + " match(es) in the document.");
}
