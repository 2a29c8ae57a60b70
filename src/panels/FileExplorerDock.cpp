#include "panels/FileExplorerDock.h"

#include "core/Bus.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>

FileExplorerDock::FileExplorerDock(QWidget* parent) : QDockWidget("File Explorer", parent) {
    setObjectName("FileExplorerDock");
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    model_ = new QFileSystemModel(this);
    tree_ = new QTreeView(body);
    tree_->setModel(model_);
    for (int c = 1; c < 4; ++c)
        tree_->hideColumn(c);
    tree_->header()->hide();
    layout->addWidget(tree_);
    setWidget(body);
}

void FileExplorerDock::navigate_to_path(const QString& folder) {
    if (!QDir(folder).exists())
        return;
    const QModelIndex root = model_->setRootPath(folder);
    tree_->setRootIndex(root);
}

void FileExplorerDock::sender(const QString& command, const QVariant& payload) {
    get_bus().send("FileExplorerDock", command, payload);
}
