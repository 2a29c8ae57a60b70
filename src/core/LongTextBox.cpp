/*
 * Asks a question in a modal box whose text sits in a scrolling, read-only field. The constructor
 * lays out the icon, the field and an empty button row; ask() or choose() then fills the row, fits
 * the box to the screen and runs exec(). A click stores its button in clicked_ and closes the
 * dialog, so a null clicked_ after exec() means the box was closed without a choice. That is why
 * both methods clear it just before exec().
 */
#include "core/LongTextBox.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
// Either limit is enough alone: 25 line breaks, or more than 2500 characters on however few lines.
constexpr int LONG_LINES = 25;
constexpr int LONG_CHARACTERS = 2500;

QStyle::StandardPixmap icon_of(Dialogs::Kind kind) {
    switch (kind) {
    case Dialogs::Kind::Warning:
        return QStyle::SP_MessageBoxWarning;
    case Dialogs::Kind::Critical:
        return QStyle::SP_MessageBoxCritical;
    case Dialogs::Kind::Question:
        return QStyle::SP_MessageBoxQuestion;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}
} // namespace

bool LongTextBox::is_long(const QString& text) {
    if (text.size() > LONG_CHARACTERS)
        return true;
    // rich texts break their lines with <br>
    const qsizetype breaks = text.count(u'\n') + (Qt::mightBeRichText(text) ? text.count(QLatin1String("<br")) : 0);
    // The open-ended "<br" also counts "<br/>" and "<br />". A rich text with 20 newlines and 5
    // such tags reaches 25 and is long; the same text taken as plain has 20 and is not.
    return breaks >= LONG_LINES;
}

LongTextBox::LongTextBox(Dialogs::Kind kind, QWidget* parent, const QString& title, const QString& text)
    : QDialog(parent) {
    setWindowTitle(title);
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(icon_of(kind), nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    text_ = new QTextEdit(this);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (Qt::mightBeRichText(text))
        text_->setHtml(text);
    else
        text_->setPlainText(text);
    buttons_ = new QDialogButtonBox(this);
    // Cancel and No end in accept() too, so the dialog's result code says nothing about the
    // answer; only clicked_ does.
    connect(buttons_, &QDialogButtonBox::clicked, this, [this](QAbstractButton* b) {
        clicked_ = b;
        accept();
    });
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(text_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons_);
}

void LongTextBox::_fit_to_screen() {
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The screen's nine tenths win over the minimum: with 500 pixels of room the box is 450 wide,
    // not 480. With 1920 and characters of 7 pixels it is 630.
    const int width = std::min(room.width() * 9 / 10, std::max(480, fontMetrics().averageCharWidth() * 90));
    // the text's own height, up to what leaves the buttons and the frame on the screen
    text_->document()->setTextWidth(width - 80);
    const int wanted = int(text_->document()->size().height()) + 2 * text_->frameWidth() + 8;
    text_->setMinimumHeight(std::min(wanted, room.height() * 6 / 10));
    setMaximumHeight(room.height() * 9 / 10);
    resize(width, sizeHint().height());
    // Centred last, because rect() must already have the new size.
    move(room.center() - rect().center());
}

QMessageBox::StandardButton LongTextBox::ask(QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton default_button) {
    if (buttons == QMessageBox::NoButton)
        buttons = QMessageBox::Ok;
    buttons_->setStandardButtons(QDialogButtonBox::StandardButtons(int(buttons)));
    if (QPushButton* b = buttons_->button(QDialogButtonBox::StandardButton(default_button)))
        b->setDefault(true);
    _fit_to_screen();
    clicked_ = nullptr;
    exec();
    if (clicked_)
        return QMessageBox::StandardButton(int(buttons_->standardButton(clicked_)));
    // Closed without a click: Yes|No gives No, a lone Ok gives Ok, and Save|Discard, which has
    // neither escape button, gives NoButton.
    for (QMessageBox::StandardButton escape : {QMessageBox::Cancel, QMessageBox::No})
        if (buttons & escape)
            return escape;
    const QList<QAbstractButton*> all = buttons_->buttons();
    return all.size() == 1 ? QMessageBox::StandardButton(int(buttons_->standardButton(all[0])))
                           : QMessageBox::NoButton;
}

int LongTextBox::choose(const QStringList& choices, int default_choice) {
    QList<QPushButton*> added;
    for (const QString& c : choices)
        added << buttons_->addButton(c, QDialogButtonBox::AcceptRole);
    if (default_choice >= 0 && default_choice < added.size())
        added[default_choice]->setDefault(true);
    _fit_to_screen();
    clicked_ = nullptr;
    exec();
    // Without a click the cast gives null, which is not in the list, so indexOf() returns the
    // promised -1.
    return int(added.indexOf(qobject_cast<QPushButton*>(clicked_)));
}
