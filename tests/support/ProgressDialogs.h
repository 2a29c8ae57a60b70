#pragma once

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>

// The shown progress dialog of a background run with this title, nullptr while none shows.
inline QProgressDialog* shown_progress(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible() && p->windowTitle() == title)
            return p;
    return nullptr;
}

// Presses the dialog's Cancel button as the user would.
inline void press_cancel(QProgressDialog* progress) {
    if (auto* button = progress ? progress->findChild<QPushButton*>() : nullptr)
        button->click();
}
