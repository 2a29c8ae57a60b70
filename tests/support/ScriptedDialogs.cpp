/*
 * Stands in for the real dialogs so that tests run without a user. The constructor registers the
 * object through set_dialogs and the destructor unregisters it. Each dialog method first records
 * its box, then takes one planned answer from the shared queue, so answers must be planned in the
 * order the boxes open. With the queue empty, each method falls back to its own default.
 */
#include "ScriptedDialogs.h"

ScriptedDialogs::ScriptedDialogs() {
    set_dialogs(this);
}
ScriptedDialogs::~ScriptedDialogs() {
    set_dialogs(nullptr);
}

// The box is appended before the hook runs, so last() already returns it there. The answer is
// taken only afterwards, so the hook can still plan one for this very box.
void ScriptedDialogs::_record(const Box& box) {
    boxes.append(box);
    if (on_box)
        on_box(box);
}

// An invalid QVariant means that nothing was planned.
QVariant ScriptedDialogs::next_answer() {
    return answers_.isEmpty() ? QVariant() : answers_.dequeue();
}

static QString kind_name(Dialogs::Kind kind) {
    switch (kind) {
    case Dialogs::Kind::Information:
        return "information";
    case Dialogs::Kind::Warning:
        return "warning";
    case Dialogs::Kind::Critical:
        return "critical";
    case Dialogs::Kind::Question:
        return "question";
    case Dialogs::Kind::About:
        return "about";
    }
    return {};
}

QMessageBox::StandardButton ScriptedDialogs::message(Kind kind, QWidget*, const QString& title,
                                                     const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton default_button) {
    _record({kind_name(kind), title, text, {}, int(default_button)});
    const QVariant a = next_answer();
    if (a.isValid())
        return QMessageBox::StandardButton(a.toInt());
    // With nothing planned the box's own default wins. Without one, Yes|No gives Yes, while
    // No|Cancel holds none of the three tried below and gives NoButton.
    if (default_button != QMessageBox::NoButton)
        return default_button;
    // Unplanned questions are answered with the first offered of Ok, Yes, Save.
    for (auto b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Save})
        if (buttons.testFlag(b))
            return b;
    return QMessageBox::NoButton;
}

QString ScriptedDialogs::open_file(QWidget*, const QString& caption, const QString&, const QString&) {
    _record({"open_file", caption, {}});
    return next_answer().toString();
}

QString ScriptedDialogs::save_file(QWidget*, const QString& caption, const QString&, const QString&) {
    _record({"save_file", caption, {}});
    return next_answer().toString();
}

QString ScriptedDialogs::existing_directory(QWidget*, const QString& caption, const QString&) {
    _record({"directory", caption, {}});
    return next_answer().toString();
}

QColor ScriptedDialogs::color(QWidget*, const QColor&, const QString& title) {
    _record({"color", title, {}});
    // Unplanned gives an invalid QColor.
    return next_answer().value<QColor>();
}

QString ScriptedDialogs::text_input(QWidget*, const QString& title, const QString& label, const QString&,
                                    bool* ok) {
    _record({"input", title, label});
    const QVariant a = next_answer();
    // Empty text counts as cancelled, just like no planned answer.
    if (ok)
        *ok = a.isValid() && !a.toString().isEmpty();
    return a.toString();
}

int ScriptedDialogs::choose(Kind kind, QWidget*, const QString& title, const QString& text,
                            const QStringList& choices, int default_choice) {
    _record({kind_name(kind), title, text, choices});
    const QVariant a = next_answer();
    if (!a.isValid())
        return default_choice;
    // A text that is not among the choices gives -1; a planned number is returned unchecked.
    if (a.typeId() == QMetaType::QString)
        return int(choices.indexOf(a.toString()));
    return a.toInt();
}
