#pragma once

#include "importer/DesignSync.h"

#include <QDialog>

#include <vector>

class QListWidget;
class QPlainTextEdit;

// Lists the changes found in the merged files, one checkable row each, with the selected
// change's diff beside the list; the rows left checked are the ones to apply.
class SyncChangesDialog : public QDialog {
    Q_OBJECT
public:
    SyncChangesDialog(const std::vector<DesignSync::Change>& changes, QWidget* parent = nullptr);
    std::vector<DesignSync::Change> accepted_changes() const;
    QListWidget* list() const { return list_; }

private:
    void _show_diff(int row);

    std::vector<DesignSync::Change> changes_;
    QListWidget* list_ = nullptr;
    QPlainTextEdit* diff_ = nullptr;
};
