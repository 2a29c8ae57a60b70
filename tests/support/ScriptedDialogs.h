#pragma once

#include "core/Dialogs.h"

#include <QList>
#include <QQueue>
#include <QVariant>

#include <functional>

// Records every box the code under test opens and answers it from a queue of planned
// answers (or with a default when the queue is empty). Installs itself while alive.
class ScriptedDialogs : public Dialogs {
public:
    struct Box {
        QString kind; // "information", "warning", "critical", "question", "about", "open_file", ...
        QString title;
        QString text;
        QStringList choices; // the buttons of a choice box
        int default_button = 0; // the StandardButton a message box offers as its default
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Planned answers, consumed in order: a StandardButton for boxes, a QString for file,
    // folder and input dialogs (empty means cancelled), a QColor for colour dialogs.
    void plan(const QVariant& answer) { answers_.enqueue(answer); }
    void plan_button(QMessageBox::StandardButton b) { answers_.enqueue(int(b)); }

    QList<Box> boxes;
    // Runs while each box is showing, before it is answered (what a user might do meanwhile).
    std::function<void(const Box&)> on_box;
    Box last() const { return boxes.isEmpty() ? Box{} : boxes.back(); }
    void clear() {
        boxes.clear();
        answers_.clear();
        on_box = nullptr;
    }

    QMessageBox::StandardButton message(Kind kind, QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override;
    QString open_file(QWidget* parent, const QString& caption, const QString& dir,
                      const QString& filter) override;
    QString save_file(QWidget* parent, const QString& caption, const QString& dir,
                      const QString& filter) override;
    QString existing_directory(QWidget* parent, const QString& caption, const QString& dir) override;
    QColor color(QWidget* parent, const QColor& initial, const QString& title) override;
    QString text_input(QWidget* parent, const QString& title, const QString& label, const QString& text,
                       bool* ok) override;
    // Planned answer: the index (int) or the text of a choice; unplanned: the default.
    int choose(Kind kind, QWidget* parent, const QString& title, const QString& text,
               const QStringList& choices, int default_choice) override;

private:
    void _record(const Box& box);
    QVariant next_answer();
    QQueue<QVariant> answers_;
};
