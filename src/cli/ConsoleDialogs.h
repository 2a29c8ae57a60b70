#pragma once

#include "core/Dialogs.h"

#include <QTextStream>

// Boxes of a headless run: each is printed as plain text and answered with its default.
class ConsoleDialogs : public Dialogs {
public:
    explicit ConsoleDialogs(QTextStream& out) : out_(out) {}

    // Errors and warnings seen: the command then exits with status 1.
    int problems = 0;

    QMessageBox::StandardButton message(Kind kind, QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override;
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString save_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existing_directory(QWidget*, const QString&, const QString&) override { return {}; }
    QColor color(QWidget*, const QColor&, const QString&) override { return {}; }
    QString text_input(QWidget*, const QString&, const QString&, const QString&, bool* ok) override {
        if (ok)
            *ok = false;
        return {};
    }

    int choose(Kind kind, QWidget* parent, const QString& title, const QString& text,
               const QStringList& choices, int default_choice) override;

    static QString plain(const QString& rich_or_plain);

private:
    QTextStream& out_;
};
