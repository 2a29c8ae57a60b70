/*
 * Hangs labelled relation markers on code items, one per item and direction, and takes them off
 * again. add_or_update finds an existing marker through of and merges the label into it, or
 * creates one and records it in items_ and its item in owners_. The two members must change
 * together, because of consults owners_ before it looks at a child.
 */
#include "canvas/DatumMarkers.h"

#include "canvas/BaseItem.h"
#include "canvas/DatumItem.h"
#include "canvas/DesignScene.h"

#include <QGraphicsView>

DatumItem* DatumMarkers::of(const BaseItem* item, const QString& direction) const {
    // an analysis hangs tens of thousands of markers: look among the item's own children,
    // and only when it has markers at all
    if (!item || !owners_.contains(item))
        return nullptr;
    for (QGraphicsItem* child : item->childItems())
        if (auto* d = qgraphicsitem_cast<DatumItem*>(child);
            d && d->parent_code_item() == item && d->direction == direction)
            return d;
    return nullptr;
}

void DatumMarkers::add_or_update(BaseItem* item, const QString& direction, const QString& label) {
    if (!item)
        return;
    if (DatumItem* d = of(item, direction)) {
        QStringList labels = d->letter.isEmpty() ? QStringList() : d->letter.split(" | ");
        if (labels.contains(label))
            return;
        labels.append(label);
        // Sorting keeps the text independent of the order in which labels arrive: "b" added to "a
        // | c" gives "a | b | c".
        labels.sort();
        d->letter = labels.join(" | ");
        d->_calculate_rect_width();
        d->_setup_datum();
        return;
    }
    items_.append(DatumItem::create_styled(item, direction, label));
    owners_.insert(item);
}

void DatumMarkers::clear_all(DesignScene& scene) {
    if (items_.isEmpty()) {
        scene.status("No datums to clear.");
        return;
    }
    remove_all(scene);
    scene.update();
    for (QGraphicsView* v : scene.views())
        v->viewport()->update();
    scene.status("All datums cleared.");
}

void DatumMarkers::remove_all(QGraphicsScene& scene) {
    // The members are emptied before the first delete, so neither holds a pointer to a deleted
    // marker.
    const QList<DatumItem*> all = items_;
    items_.clear();
    owners_.clear();
    for (DatumItem* d : all) {
        if (d->scene() == &scene)
            scene.removeItem(d);
        delete d;
    }
}

void DatumMarkers::forget(const BaseItem* item) {
    // The list is scanned only for an item that had markers, and they are dropped from it without
    // being deleted.
    if (owners_.remove(item))
        items_.removeIf([item](DatumItem* d) { return d->parent_code_item() == item; });
}
