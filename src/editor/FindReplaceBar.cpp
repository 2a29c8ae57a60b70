#include "editor/FindReplaceBar.h"

#include "core/Dialogs.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

FindReplaceBar::FindReplaceBar(QPlainTextEdit* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("find_replace_widget"));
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
        "QCheckBox { color: #D4D4D4; font-size: 9pt; }"
        "QLabel { color: #888888; font-size: 9pt; }"
        "QPushButton#find_close_btn { background: transparent; border: none; color: #888; font-size: 14px;"
        " padding: 0px; }"
        "QPushButton#find_close_btn:hover { background: #4C4C4C; color: #D4D4D4; }"));

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(4);

    auto* row1 = new QHBoxLayout;
    row1->setSpacing(6);
    auto bold_label = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setStyleSheet(QStringLiteral("color: #D4D4D4; font-weight: bold;"));
        return l;
    };
    find_input = new QLineEdit(this);
    find_input->setPlaceholderText(QStringLiteral("Search..."));
    find_input->setMinimumWidth(150);
    find_next_btn = new QPushButton(QStringLiteral("Next"), this);
    find_prev_btn = new QPushButton(QStringLiteral("Prev"), this);
    auto* separator = new QFrame(this);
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
    _set_status(QStringLiteral("Ready"), Tone::Neutral);

    connect(find_input, &QLineEdit::textChanged, this, &FindReplaceBar::on_find_text_changed);
    connect(find_input, &QLineEdit::returnPressed, this, &FindReplaceBar::find_next);
    connect(replace_input, &QLineEdit::returnPressed, this, &FindReplaceBar::replace_current);
    connect(find_next_btn, &QPushButton::clicked, this, &FindReplaceBar::find_next);
    connect(find_prev_btn, &QPushButton::clicked, this, &FindReplaceBar::find_previous);
    connect(replace_btn, &QPushButton::clicked, this, &FindReplaceBar::replace_current);
    connect(replace_all_btn, &QPushButton::clicked, this, &FindReplaceBar::replace_all);
    connect(count_btn, &QPushButton::clicked, this, &FindReplaceBar::count_matches);
    connect(close_btn, &QPushButton::clicked, this, &FindReplaceBar::close_requested);
    for (QCheckBox* cb : {match_case_cb, whole_word_cb, regex_cb})
        connect(cb, &QCheckBox::toggled, this, &FindReplaceBar::on_find_text_changed);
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
    return {};
}

void FindReplaceBar::_set_status(const QString& text) {
    status_label->setText(text);
}

void FindReplaceBar::_set_status(const QString& text, Tone tone) {
    tone_ = tone;
    status_label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 9pt; padding: 2px;").arg(tone_colour(tone)));
    status_label->setText(text);
}

void FindReplaceBar::on_find_text_changed() {
    _set_status(QStringLiteral("Ready"), Tone::Neutral);
}

QRegularExpression::PatternOptions FindReplaceBar::get_search_flags() const {
    return match_case_cb->isChecked() ? QRegularExpression::NoPatternOption
                                      : QRegularExpression::CaseInsensitiveOption;
}

std::optional<QRegularExpression> FindReplaceBar::build_search_pattern(const QString& text) {
    QString source;
    if (regex_cb->isChecked())
        source = text;
    else if (whole_word_cb->isChecked())
        source = "\\b" + QRegularExpression::escape(text) + "\\b";
    else
        source = QRegularExpression::escape(text);
    QRegularExpression pattern(source, get_search_flags());
    if (!pattern.isValid()) {
        _set_status("Regex error: " + pattern.errorString(), Tone::Error);
        return std::nullopt;
    }
    return pattern;
}

void FindReplaceBar::_select(int start, int length) {
    QTextCursor c = editor_->textCursor();
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    editor_->setTextCursor(c);
    editor_->ensureCursorVisible();
}

void FindReplaceBar::find_next() {
    const QString needle = find_input->text();
    if (needle.isEmpty()) {
        _set_status(QStringLiteral("Enter search text"), Tone::Warning);
        return;
    }
    const QString text = editor_->toPlainText();
    qsizetype at = text.indexOf(needle, editor_->textCursor().position() + 1, Qt::CaseSensitive);
    if (at < 0)
        at = text.indexOf(needle, 0, Qt::CaseSensitive);
    if (at < 0) {
        _set_status(QStringLiteral("No matches found"));
        return;
    }
    _select(int(at), int(needle.size()));
    _set_status("Found: '" + needle + "'");
}

void FindReplaceBar::find_previous() {
    const QString needle = find_input->text();
    if (needle.isEmpty()) {
        _set_status(QStringLiteral("Enter search text"), Tone::Warning);
        return;
    }
    const QString text = editor_->toPlainText();
    // The last occurrence ending at or before position - 1, i.e. starting at or before this.
    const qsizetype last_start = editor_->textCursor().position() - 1 - needle.size();
    qsizetype at = last_start >= 0 ? text.lastIndexOf(needle, last_start, Qt::CaseSensitive) : -1;
    if (at < 0)
        at = text.lastIndexOf(needle, -1, Qt::CaseSensitive);
    if (at < 0) {
        _set_status(QStringLiteral("No matches found"));
        return;
    }
    _select(int(at), int(needle.size()));
    _set_status("Found: '" + needle + "'");
}

void FindReplaceBar::replace_current() {
    QTextCursor c = editor_->textCursor();
    if (!c.hasSelection()) {
        _set_status(QStringLiteral("No selection to replace. Use Find first."), Tone::Warning);
        return;
    }
    const QString selected = c.selectedText();
    const QString replacement = replace_input->text();
    bool matches = false;
    QString mismatch;
    if (regex_cb->isChecked()) {
        const auto pattern = build_search_pattern(find_input->text());
        matches = pattern && pattern
                                 ->match(selected, 0, QRegularExpression::NormalMatch,
                                         QRegularExpression::AnchorAtOffsetMatchOption)
                                 .hasMatch();
        mismatch = QStringLiteral("Current selection doesn't match search pattern");
    } else {
        const auto cs = match_case_cb->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
        matches = selected.contains(find_input->text(), cs);
        mismatch = QStringLiteral("Current selection doesn't match search text");
    }
    if (matches) {
        c.insertText(replacement);
        editor_->setTextCursor(c);
        _set_status("Replaced: '" + selected + "' → '" + replacement + "'", Tone::Success);
    } else {
        _set_status(mismatch, Tone::Error);
    }
    find_next();
}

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
    if (needle.isEmpty()) {
        _set_status(QStringLiteral("Enter search text"));
        return;
    }
    const auto pattern = build_search_pattern(needle);
    if (!pattern)
        return;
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
    c.beginEditBlock();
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
    const QString needle = find_input->text();
    if (needle.isEmpty()) {
        _set_status(QStringLiteral("Enter search text"), Tone::Warning);
        return;
    }
    const auto pattern = build_search_pattern(needle);
    if (!pattern)
        return;
    const int count = int(_all_matches(*pattern).size());
    if (count > 0)
        _set_status("✅ Found " + QString::number(count) + " match(es)", Tone::Success);
    else
        _set_status(QStringLiteral("❌ No matches found"), Tone::Error);
    dialogs().information(this, QStringLiteral("Match Count"),
                          "Found " + QString::number(count) + " match(es) in the document.");
}
