#include "canvas/CanvasSelection.h"

#include "canvas/BaseItem.h"
#include "canvas/DeletionUndo.h"
#include "canvas/DesignScene.h"

#include <algorithm>

namespace CanvasSelection {

namespace {
// Left to right, then top to bottom: the order the user reads the canvas in.
bool by_position(const BaseItem* a, const BaseItem* b) {
    const QPointF pa = a->scenePos(), pb = b->scenePos();
    return pa.x() != pb.x() ? pa.x() < pb.x() : pa.y() < pb.y();
}
} // namespace

QList<BaseItem*> outermost_selected(const DesignScene& scene) {
    QList<BaseItem*> selected;
    for (BaseItem* item : scene.code_items())
        if (item->isSelected())
            selected.append(item);
    QList<BaseItem*> out = DeletionUndo::outermost(selected);
    // the scene order is the order items entered it; paste follows the order the user sees
    std::stable_sort(out.begin(), out.end(), by_position);
    return out;
}

void select_all(DesignScene& scene) {
    for (BaseItem* item : scene.code_items())
        if (item->isVisible())
            item->setSelected(true);
}

namespace {
QList<BaseItem*> roots_by_position(const DesignScene& scene) {
    QList<BaseItem*> roots = scene.root_items();
    std::stable_sort(roots.begin(), roots.end(), by_position); // roots: scene position is position
    return roots;
}
} // namespace

BaseItem* neighbour(const DesignScene& scene, BaseItem* item, Step step) {
    if (!item)
        return nullptr;
    BaseItem* parent = item->parent_base_item();
    switch (step) {
    case Step::Left:
        return parent;
    case Step::Right:
        return !item->is_folded && !item->children.isEmpty() ? item->children.first() : nullptr;
    case Step::Up:
    case Step::Down: {
        const QList<BaseItem*> row = parent ? parent->children : roots_by_position(scene);
        const int index = row.indexOf(item);
        const int at = index + (step == Step::Up ? -1 : 1);
        return index >= 0 && at >= 0 && at < row.size() ? row.at(at) : nullptr;
    }
    }
    return nullptr;
}

} // namespace CanvasSelection
