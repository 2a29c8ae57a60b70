/*
 * Turns double-clicks on files and the plain Delete key into signals and leaves other input to
 * QTreeView; nothing is opened or deleted here.
 */
#include "panels/CustomTreeView.h"

#include <QFileSystemModel>
#include <QKeyEvent>
#include <QMouseEvent>

CustomTreeView::CustomTreeView(QWidget* parent) : QTreeView(parent) {
    // Folders are toggled here, so the base class must not toggle them a second time.
    setExpandsOnDoubleClick(false);
}

void CustomTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || event->button() != Qt::LeftButton) {
        QTreeView::mouseDoubleClickEvent(event);
        return;
    }
    // With a model of another type the cast gives null, and every valid entry is then reported as
    // a file.
    const auto* fs = qobject_cast<const QFileSystemModel*>(model());
    if (fs && fs->isDir(index)) {
        setExpanded(index, !isExpanded(index));
        event->accept();
        return;
    }
    event->accept();
    emit file_double_clicked(index);
}

void CustomTreeView::keyPressEvent(QKeyEvent* event) {
    // Delete together with a modifier such as Shift goes to the base class.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        emit delete_requested(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}
