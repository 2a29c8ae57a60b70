#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

// Every message box and file, folder, colour or input dialog of the program goes
// through this interface, so tests can answer them without a person.
class Dialogs {
public:
    enum class Kind { Information, Warning, Critical, Question, About };

    virtual ~Dialogs() = default;

    // A message box or question; returns the button chosen.
    virtual QMessageBox::StandardButton
    message(Kind kind, QWidget* parent, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
            QMessageBox::StandardButton default_button = QMessageBox::NoButton) = 0;
    // "" when cancelled.
    virtual QString open_file(QWidget* parent, const QString& caption, const QString& dir,
                              const QString& filter) = 0;
    virtual QString save_file(QWidget* parent, const QString& caption, const QString& dir,
                              const QString& filter) = 0;
    virtual QString existing_directory(QWidget* parent, const QString& caption, const QString& dir) = 0;
    // An invalid colour when cancelled.
    virtual QColor color(QWidget* parent, const QColor& initial, const QString& title) = 0;
    // `ok` tells whether the user accepted.
    virtual QString text_input(QWidget* parent, const QString& title, const QString& label,
                               const QString& text, bool* ok) = 0;
    // A box whose buttons carry the program's own words, in order; the index of the one
    // chosen, or -1 when the box was closed without a choice.
    virtual int choose(Kind kind, QWidget* parent, const QString& title, const QString& text,
                       const QStringList& choices, int default_choice = 0) = 0;

    // Shorthands for the common boxes.
    void information(QWidget* parent, const QString& title, const QString& text) {
        message(Kind::Information, parent, title, text);
    }
    void warning(QWidget* parent, const QString& title, const QString& text) {
        message(Kind::Warning, parent, title, text);
    }
    void critical(QWidget* parent, const QString& title, const QString& text) {
        message(Kind::Critical, parent, title, text);
    }
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Yes |
                                                                                QMessageBox::No,
                                         QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
        return message(Kind::Question, parent, title, text, buttons, default_button);
    }
};

// The installed implementation: the Qt dialogs unless a test installed another.
Dialogs& dialogs();
// Installs `d` (not owned) or, with nullptr, the Qt implementation again.
void set_dialogs(Dialogs* d);
