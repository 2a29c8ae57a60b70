#pragma once

#include <QTreeView>

// The explorer's tree: a double-click on a folder only folds or unfolds it, Delete asks
// the dock to delete the current entry.
class CustomTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit CustomTreeView(QWidget* parent = nullptr);

signals:
    // Double-click on an entry that is not a folder.
    void file_double_clicked(const QModelIndex& index);
    void delete_requested(const QModelIndex& index);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
