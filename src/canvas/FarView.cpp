/*
 * Swaps the items' own drawing for plain boxes and back. `set` stores the scene's roots in a
 * helper object owned by the scene, and the existence of that object is the far state that
 * `is_set` and `draw` read. `draw` walks the stored trees with its own stack, adding up positions
 * on the way down, and paints nothing until `set` has handed the roots over.
 */
#include "canvas/FarView.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemPainter.h"

#include <QPainter>
#include <QPointer>

#include <vector>

namespace {
// The roots handed over, kept with the scene: a frame must not walk every item to find them.
class HandedOver : public QObject {
public:
    explicit HandedOver(DesignScene* scene) : QObject(scene) { setObjectName("FarViewRoots"); }
    QList<QPointer<BaseItem>> roots;
};

// The class declares no Q_OBJECT, so the search cannot tell it from another QObject by type: the
// name must stay unique among the scene's direct children.
HandedOver* handed_over(const DesignScene& scene) {
    return scene.findChild<HandedOver*>("FarViewRoots", Qt::FindDirectChildrenOnly);
}
} // namespace

bool FarView::applies(qreal scale) {
    return !ItemPainter::full_detail(scale);
}

bool FarView::is_set(const DesignScene& scene) {
    return handed_over(scene) != nullptr;
}

void FarView::set(DesignScene& scene, bool far) {
    HandedOver* kept = handed_over(scene);
    if ((kept != nullptr) == far)
        return;
    if (far) {
        kept = new HandedOver(&scene);
        for (BaseItem* root : scene.root_items()) {
            root->setOpacity(0.0);
            kept->roots.append(root);
        }
    } else {
        // A root destroyed since the handover is a null pointer here.
        for (BaseItem* root : std::as_const(kept->roots))
            if (root)
                root->setOpacity(1.0);
        delete kept;
    }
}

void FarView::draw(QPainter* painter, const QRectF& exposed, const DesignScene& scene) {
    const HandedOver* kept = handed_over(scene);
    if (!kept)
        return;
    const qreal scale = painter->worldTransform().m11();
    // The badge is 25 units wide and drawn from 2 pixels up: scale 0.1 gives 2.5 and shows it,
    // 0.05 gives 1.25 and does not.
    const bool badges = scale * 25 >= 2;
    const QRectF box(0, 0, BaseItem::ROW_WIDTH, BaseItem::ROW_HEIGHT);
    const QPen selected_pen(QColor(74, 144, 226), 3.0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    std::vector<std::pair<const BaseItem*, QPointF>> stack;
    for (const BaseItem* root : kept->roots) {
        if (!root || !root->isVisible() || root->opacity() != 0.0)
            continue; // a root made since draws itself
        stack.assign(1, {root, root->pos()});
        while (!stack.empty()) {
            const auto [item, at] = stack.back();
            stack.pop_back();
            // Children are queued before the box is tested against `exposed`, since they may lie
            // outside their parent's box. A child at (20, 40) in a parent at (100, 50) is drawn at
            // (120, 90).
            if (!item->is_folded)
                for (const BaseItem* c : item->children)
                    if (c->isVisible())
                        stack.push_back({c, at + c->pos()});
            const QRectF r = box.translated(at);
            if (!r.intersects(exposed))
                continue;
            QColor fill = ItemPainter::base_style(*item).first;
            if (item->is_highlighted())
                fill = fill.lighter(135);
            if (item->isSelected()) {
                painter->setPen(selected_pen);
                painter->setBrush(fill.lighter(125));
                painter->drawRect(r);
            } else {
                painter->fillRect(r, fill);
            }
            if (badges)
                painter->fillRect(QRectF(at + QPointF(8, 8), QSizeF(25, 25)), QColor(235, 235, 235));
        }
    }
    painter->restore();
}
