#pragma once

#include "importer/ThreeWaySync.h"

#include <QDialog>

#include <vector>

class QLabel;
class QListWidget;
class QPlainTextEdit;

// Lists the differences found in the merged files, one row each with its state: an edit
// made in the file (checked: taken), one made in the design since the last merge (kept,
// nothing to apply) and a conflict (unchecked: left as it is; checked takes the file's
// text). The selected row shows the design's and the file's text side by side above its
// diff; the rows left checked are the ones to apply.
class SyncChangesDialog : public QDialog {
    Q_OBJECT
public:
    SyncChangesDialog(const std::vector<ThreeWaySync::Entry>& entries, QWidget* parent = nullptr);
    std::vector<DesignSync::Change> accepted_changes() const;
    QListWidget* list() const { return list_; }
    const ThreeWaySync::Entry& entry(int row) const { return entries_[size_t(row)]; }
    QPlainTextEdit* design_pane() const { return design_; }
    QPlainTextEdit* file_pane() const { return file_; }

private:
    void _show(int row);

    std::vector<ThreeWaySync::Entry> entries_;
    QListWidget* list_ = nullptr;
    QLabel* state_ = nullptr;
    QPlainTextEdit* design_ = nullptr;
    QPlainTextEdit* file_ = nullptr;
    QPlainTextEdit* diff_ = nullptr;
};
