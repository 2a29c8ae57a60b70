#include "app/WindowProjectHost.h"


#include "app/DesignHistory.h"
#include "app/MainWindow.h"
#include "app/OpenEditors.h"
#include "app/ProjectWriter.h"
#include "canvas/DesignScene.h"
#include "core/Dialogs.h"
#include "settings/Settings.h"

#include <QFileInfo>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QUndoStack>

using nlohmann::ordered_json;

QWidget* WindowProjectHost::dialog_parent() {
    return &w_;
}

bool WindowProjectHost::has_project() const {
    return w_.sub_window != nullptr;
}

bool WindowProjectHost::has_project_file() const {
    return !w_.oop_file_path.isEmpty();
}

QString WindowProjectHost::project_display_name() const {
    return w_.project_name.isEmpty() ? QString("New Project") : w_.project_name;
}

bool WindowProjectHost::design_changed() {
    // a change made just now becomes a step first, so the "*" shows what is asked about
    if (DesignHistory* history = w_.history())
        history->checkpoint();
    const bool changed = differs_from_saved();
    w_._show_modified();
    return changed;
}

bool WindowProjectHost::differs_from_saved() {
    DesignScene* s = w_.scene();
    if (!s)
        return false;
    DesignHistory* history = w_.history();
    if (!history)
        return s->has_code_items() && w_.calculate_project_hash() != w_.project_hash_code;
    // the history sees every change of a record: back at the saved design, nothing changed
    if (history->at_saved_design())
        return false;
    // Steps can also put the design back by hand: the digest tells, once per state of the
    // steps, so a pause after an edit of a large design costs one digest at most.
    const QUndoStack* stack = history->stack();
    const Judged now{stack->index(), stack->cleanIndex(), stack->count(),
                     stack->index() > 0 ? static_cast<const void*>(stack->command(stack->index() - 1)) : nullptr};
    // at the saved steps only a change not yet taken into a step differs: never kept
    if (now == judged_for_ && !stack->isClean())
        return judged_;
    const QString digest = w_.calculate_project_hash();
    const QString saved = w_.saved_digest_in_history_ ? history->saved_digest() : w_.project_hash_code;
    judged_ = s->has_code_items() && digest != saved;
    judged_for_ = now;
    return judged_;
}

QStringList WindowProjectHost::modified_editors() const {
    return OpenEditors::modified_titles(w_.scene());
}

QStringList WindowProjectHost::open_editors() const {
    return OpenEditors::titles(w_.scene());
}

void WindowProjectHost::save_editors() {
    OpenEditors::save_modified(w_.scene());
}

bool WindowProjectHost::save_project() {
    return w_.save_data();
}

QString WindowProjectHost::choose_project_file() {
    const QString last = get_settings().get_string("last_project_path");
    const QString start = !last.isEmpty() && QFileInfo::exists(last) ? QFileInfo(last).path() : QString();
    return dialogs().open_file(&w_, "Open Project", start, "Quorvin Files (*.oop);;All Files (*.*)");
}

bool WindowProjectHost::open_project_file(const QString& path, const std::function<void()>& close_current) {
    return w_.open_project_file(path, close_current);
}

void WindowProjectHost::discard_project() {
    w_._detach_project(false);
}

void WindowProjectHost::create_design() {
    w_.create_design();
}

QString WindowProjectHost::guarded_file() const {
    return w_.sub_window ? w_.oop_file_path : QString();
}

std::optional<ordered_json> WindowProjectHost::unsaved_design(QList<RecoveryStore::EditorText>* editors) {
    DesignScene* s = w_.scene();
    if (!s)
        return std::nullopt;
    const QList<RecoveryStore::EditorText> texts = OpenEditors::typed_texts(s);
    // no checkpoint here: a timer must not cut the user's edit in progress into two steps
    if (!differs_from_saved() && texts.isEmpty())
        return std::nullopt;
    if (editors)
        *editors = texts;
    // the design in the project file's own form, so it reads back through the same loader
    return ordered_json::parse(ProjectWriter::text(*s).toStdString(), nullptr, false);
}

void WindowProjectHost::guard_status(const QString& text) {
    w_.statusBar()->showMessage(text, 5000);
}

void WindowProjectHost::guard_took_over(bool writable) {
    if (writable && w_.sub_window)
        w_.sub_window->setWindowTitle(w_.project_name);
}
