#pragma once

#include <QDockWidget>

class QFileSystemModel;
class QTreeView;

// The project folder as a tree.
class FileExplorerDock : public QDockWidget {
    Q_OBJECT
public:
    explicit FileExplorerDock(QWidget* parent = nullptr);

    void navigate_to_path(const QString& folder);
    void sender(const QString& command, const QVariant& payload);

    QFileSystemModel* model() const { return model_; }
    QTreeView* tree() const { return tree_; }

private:
    QFileSystemModel* model_;
    QTreeView* tree_;
};
