#pragma once

#include "core/Dialogs.h"

#include <QDialog>

class QAbstractButton;
class QDialogButtonBox;
class QTextEdit;

// A message box for texts too long for QMessageBox (a report of hundreds of lines, one
// endless line): the text scrolls in a field whose height is capped by the screen, so
// the box never grows past the screen and its buttons always stay on it.
class LongTextBox : public QDialog {
    Q_OBJECT
public:
    LongTextBox(Dialogs::Kind kind, QWidget* parent, const QString& title, const QString& text);

    // Whether `text` is long enough to need this box instead of a plain message box.
    static bool is_long(const QString& text);

    // Standard buttons, as QMessageBox takes them; exec() then gives the one chosen
    // (Escape or the close button: Cancel, else No, else the only button).
    QMessageBox::StandardButton ask(QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton default_button);
    // Buttons with the program's own words; the index chosen, or -1.
    int choose(const QStringList& choices, int default_choice);

    QTextEdit* text_field() const { return text_; }
    QDialogButtonBox* button_box() const { return buttons_; }

private:
    void _fit_to_screen();

    QTextEdit* text_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QAbstractButton* clicked_ = nullptr;
};
