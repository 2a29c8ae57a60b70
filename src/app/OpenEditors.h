#pragma once

#include "app/RecoveryStore.h"

#include <QList>
#include <QStringList>

class DesignScene;
class QWidget;

// The code editor windows open on a design, as the project's lifecycle sees them: which hold
// unsaved typing, saving or dropping it, and opening them again with text typed earlier.
// Each takes the open scene, or none.
class OpenEditors {
public:
    // Titles of the items whose editor holds unsaved text.
    static QStringList modified_titles(const DesignScene* scene);
    // Titles of every item with an open editor.
    static QStringList titles(const DesignScene* scene);
    // Every modified editor writes its text into its item.
    static void save_modified(DesignScene* scene);
    // The text of every editor that holds unsaved typing.
    static QList<RecoveryStore::EditorText> typed_texts(const DesignScene* scene);
    // Opens the editors again with their typed text; the texts of items that are gone (or
    // locked or suppressed) are offered for the clipboard.
    static void reopen(QWidget* parent, DesignScene* scene, const QList<RecoveryStore::EditorText>& texts);
    // Closes every editor without asking, dropping what it holds.
    static void close_all_discarding(DesignScene* scene);
};
