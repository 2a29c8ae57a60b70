/*
 * Works on the windows a scene keeps in code_editors, keyed by item id. The queries and the save
 * share one helper that lists the live code editors, so without a scene they find nothing to do.
 * The records typed_texts gathers from changed editors are the ones reopen takes to fill editors
 * again.
 */
#include "app/OpenEditors.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "core/Dialogs.h"
#include "editor/CodeEditorWindow.h"
#include "editor/PyCodeEditor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace {
// A QPointer whose window was destroyed reads as null and fails the cast, as does any other kind
// of widget, so both are skipped.
QList<CodeEditorWindow*> editor_windows(const DesignScene* s) {
    QList<CodeEditorWindow*> windows;
    if (s)
        for (const QPointer<QWidget>& w : s->code_editors)
            if (auto* editor = qobject_cast<CodeEditorWindow*>(w.data()))
                windows << editor;
    return windows;
}
} // namespace

QStringList OpenEditors::modified_titles(const DesignScene* scene) {
    QStringList titles;
    for (CodeEditorWindow* editor : editor_windows(scene))
        if (editor->is_changed())
            titles << editor->item_title();
    return titles;
}

QStringList OpenEditors::titles(const DesignScene* scene) {
    QStringList titles;
    for (CodeEditorWindow* editor : editor_windows(scene))
        titles << editor->item_title();
    return titles;
}

// The loop runs over a separate list, so a save that alters code_editors cannot upset it.
void OpenEditors::save_modified(DesignScene* scene) {
    for (CodeEditorWindow* editor : editor_windows(scene))
        if (editor->is_changed())
            editor->save_code();
}

QList<RecoveryStore::EditorText> OpenEditors::typed_texts(const DesignScene* scene) {
    QList<RecoveryStore::EditorText> texts;
    for (CodeEditorWindow* editor : editor_windows(scene))
        if (editor->is_changed())
            texts.append({editor->item_id(), editor->item_title(), editor->editor->toPlainText()});
    return texts;
}

void OpenEditors::reopen(QWidget* parent, DesignScene* s, const QList<RecoveryStore::EditorText>& texts) {
    QStringList titles, lost;
    for (const RecoveryStore::EditorText& t : texts) {
        // Without a scene every text counts as lost.
        BaseItem* item = s ? s->item_by_id(t.item_id) : nullptr;
        if (!item || item->item_lock || item->item_suppress) {
            titles << t.title;
            // Title "A" with text "x = 1" becomes "# A", then "x = 1" on the next line, so each
            // piece stays identifiable once joined.
            lost << "# " + t.title + "\n" + t.text;
            continue;
        }
        // Must come before the lookup, which expects the window under the item's id.
        item->item_code_editor();
        if (auto* editor = qobject_cast<CodeEditorWindow*>(s->code_editors.value(t.item_id).data()))
            editor->editor->setPlainText(t.text);
    }
    if (titles.isEmpty())
        return;
    // no editor can hold it any more: the user may still take it along
    const int choice = dialogs().choose(
        Dialogs::Kind::Warning, parent, "Unsaved Code Not Kept",
        "These items are no longer in the design, or are locked or suppressed, so their editors could not "
        "open again with the unsaved code typed in them:\n  \u2022 " +
            titles.join("\n  \u2022 ") + "\n\nCopy that code to the clipboard?",
        {"Copy Code", "Discard"}, 0);
    // Any answer but the first button leaves the clipboard untouched.
    if (choice == 0)
        QGuiApplication::clipboard()->setText(lost.join("\n\n"));
}

void OpenEditors::close_all_discarding(DesignScene* scene) {
    if (!scene)
        return;
    const auto windows = scene->code_editors.values();
    // Emptied before closing, with the loop on a copy, so whatever a closing window does to the
    // table cannot disturb the iteration.
    scene->code_editors.clear();
    for (const QPointer<QWidget>& w : windows) {
        if (auto* editor = qobject_cast<CodeEditorWindow*>(w.data()))
            editor->close_discarding();
        else if (w)
            w->close();
    }
}
