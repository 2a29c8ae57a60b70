/*
 * Puts Qt's own message boxes and pickers behind the Dialogs interface, so that code asking the
 * user something goes through virtual calls and need not name a concrete dialog class.
 */
#pragma once

#include "core/Dialogs.h"

// The real dialogs: Qt's message boxes and standard dialogs.
class QtDialogs : public Dialogs {
public:
    QMessageBox::StandardButton message(Kind kind, QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override;
    QString open_file(QWidget* parent, const QString& caption, const QString& dir,
                      const QString& filter) override;
    QString save_file(QWidget* parent, const QString& caption, const QString& dir,
                      const QString& filter) override;
    QString existing_directory(QWidget* parent, const QString& caption, const QString& dir) override;
    QColor color(QWidget* parent, const QColor& initial, const QString& title) override;
    // The empty string alone cannot tell a cancelled prompt from an empty entry: callers such as
    // go_to_line() read `ok` for that.
    QString text_input(QWidget* parent, const QString& title, const QString& label, const QString& text,
                       bool* ok) override;
    int choose(Kind kind, QWidget* parent, const QString& title, const QString& text,
               const QStringList& choices, int default_choice) override;
};
