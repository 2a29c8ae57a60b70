/*
 * Answers the program's dialog calls with Qt's modal dialogs, and holds the pointer through which
 * another implementation can take their place. Callers reach either one through dialogs(). Message
 * and choice boxes first measure their text and hand a long one to LongTextBox; the file, folder,
 * colour and input dialogs pass straight to Qt's static functions.
 */
#include "core/QtDialogs.h"

#include "core/LongTextBox.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QPushButton>

namespace {
// Null stands for the Qt dialogs. The pointer is not owned, so an installed object must be
// uninstalled before it is destroyed.
Dialogs* installed = nullptr;
}

Dialogs& dialogs() {
    static QtDialogs qt_dialogs;
    // Decided at each call: a reference kept from before set_dialogs() still names the earlier
    // implementation.
    return installed ? *installed : qt_dialogs;
}

void set_dialogs(Dialogs* d) {
    installed = d;
}

QMessageBox::StandardButton QtDialogs::message(Kind kind, QWidget* parent, const QString& title,
                                               const QString& text, QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton default_button) {
    // An About box stays with Qt whatever its length. The temporary LongTextBox lives until ask()
    // has returned its answer.
    if (kind != Kind::About && LongTextBox::is_long(text))
        return LongTextBox(kind, parent, title, text).ask(buttons, default_button);
    switch (kind) {
    case Kind::Information:
        return QMessageBox::information(parent, title, text, buttons, default_button);
    case Kind::Warning:
        return QMessageBox::warning(parent, title, text, buttons, default_button);
    case Kind::Critical:
        return QMessageBox::critical(parent, title, text, buttons, default_button);
    case Kind::Question:
        return QMessageBox::question(parent, title, text, buttons, default_button);
    // QMessageBox::about() takes no buttons and returns nothing, so both button arguments are
    // ignored and Ok is reported.
    case Kind::About:
        QMessageBox::about(parent, title, text);
        return QMessageBox::Ok;
    }
    // Reached only by a value outside the enum.
    return QMessageBox::NoButton;
}

QString QtDialogs::open_file(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString QtDialogs::save_file(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString QtDialogs::existing_directory(QWidget* parent, const QString& caption, const QString& dir) {
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QColor QtDialogs::color(QWidget* parent, const QColor& initial, const QString& title) {
    return QColorDialog::getColor(initial, parent, title);
}

QString QtDialogs::text_input(QWidget* parent, const QString& title, const QString& label,
                              const QString& text, bool* ok) {
    // An accepted text may itself be empty, so callers need `ok` to tell that from a cancelled
    // dialog.
    return QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, ok);
}

int QtDialogs::choose(Kind kind, QWidget* parent, const QString& title, const QString& text,
                      const QStringList& choices, int default_choice) {
    if (LongTextBox::is_long(text))
        return LongTextBox(kind, parent, title, text).choose(choices, default_choice);
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    // About has no icon of its own here and falls to Information.
    box.setIcon(kind == Kind::Critical   ? QMessageBox::Critical
                : kind == Kind::Warning  ? QMessageBox::Warning
                : kind == Kind::Question ? QMessageBox::Question
                                         : QMessageBox::Information);
    QList<QPushButton*> buttons;
    for (const QString& c : choices)
        buttons << box.addButton(c, QMessageBox::AcceptRole);
    // An index outside the list sets no default button here and leaves that to Qt.
    if (default_choice >= 0 && default_choice < buttons.size())
        box.setDefaultButton(buttons[default_choice]);
    box.exec();
    // The answer is found by the button's place in `buttons`, which follows `choices`; a null
    // clicked button gives -1.
    return int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}
