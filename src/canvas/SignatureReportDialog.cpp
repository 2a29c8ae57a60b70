/*
 * Shows a report as read-only text in a dark, fixed-style window and copies it whole on request.
 * The constructor builds the view and both buttons as children of the dialog, so Qt deletes them
 * with it. Copying changes the button's caption for two seconds, then a timer puts the first
 * caption back.
 */
#include "canvas/SignatureReportDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Used by the constructor and again by the timer, so both show the same caption. The readers
// decode it with fromUtf8, which needs the literal stored as UTF-8.
const char* const COPY_CAPTION = "\U0001F4CB Copy to Clipboard";
const char* const BUTTON_STYLE =
    "QPushButton { padding: 8px 16px; border: 1px solid #555; border-radius: 4px; background-color: #3D3D3D;"
    " color: #D4D4D4; min-width: 120px; }"
    "QPushButton:hover { background-color: #4D4D4D; }"
    "QPushButton:pressed { background-color: #2D2D2D; }"
    "QPushButton:default { background-color: #0078D4; border-color: #0078D4; color: white; }"
    "QPushButton:default:hover { background-color: #1E8CE6; }";
} // namespace

SignatureReportDialog::SignatureReportDialog(const QString& title, const QString& report, QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow()) {
    setWindowTitle(title);
    setMinimumSize(800, 500);
    auto* layout = new QVBoxLayout(this);
    text_view = new QPlainTextEdit(this);
    text_view->setReadOnly(true);
    text_view->setFont(QFont("Consolas", 9));
    text_view->setStyleSheet("QPlainTextEdit { background-color: #1E1E1E; color: #D4D4D4; border: 1px solid #444;"
                             " padding: 10px; }");
    text_view->setPlainText(report);
    // Long lines scroll sideways instead of breaking, which keeps columns aligned.
    text_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(text_view);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    copy_button = new QPushButton(QString::fromUtf8(COPY_CAPTION), this);
    close_button = new QPushButton("Close", this);
    // Enter closes the dialog unless another button has the focus.
    close_button->setDefault(true);
    for (QPushButton* b : {copy_button, close_button}) {
        b->setStyleSheet(BUTTON_STYLE);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(copy_button, &QPushButton::clicked, this, &SignatureReportDialog::copy_to_clipboard);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
}

void SignatureReportDialog::copy_to_clipboard() {
    // Takes the full text, whatever part of it is selected.
    QApplication::clipboard()->setText(text_view->toPlainText());
    copy_button->setText(QString::fromUtf8("\u2705 Copied!"));
    QPointer<QPushButton> button = copy_button;
    // With the dialog as context the call is dropped once the dialog is gone; the QPointer also
    // covers a button deleted before it.
    QTimer::singleShot(2000, this, [button] {
        if (button)
            button->setText(QString::fromUtf8(COPY_CAPTION));
    });
}
