/*
 * Brings the live scene from one side of a recorded change to the other, for undo and redo alike.
 * Changed connections come off first, then items the target side lacks are deleted, and then the
 * target side's items are updated in place or rebuilt, parents before children. Child order, scene
 * order and connections follow, since each needs the items to exist already. Roots of trees that
 * lost or reordered children are gathered on the way, so that layout runs once per touched tree at
 * the end.
 */
#include "app/DesignRestore.h"

#include "app/DesignChange.h"
#include "canvas/BaseItem.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DesignScene.h"

#include <QList>
#include <QSet>

#include <map>
#include <utility>
#include <vector>

namespace {
using Item = DesignChange::Item;
using Place = std::pair<BaseItem*, quint64>;
using nlohmann::ordered_json;

// The side the scene shows and the side it is to show.
struct Sides {
    // True takes the scene from `before` to `after`, false the other way. An item with no `before`
    // is therefore built on redo and deleted on undo.
    bool forward;
    const std::optional<ItemRecord>& from(const Item& i) const { return forward ? i.before : i.after; }
    const std::optional<ItemRecord>& to(const Item& i) const { return forward ? i.after : i.before; }
};

// The fields of an item that stays (its object lives on: windows and docks may hold it).
void take_fields(BaseItem* item, const ItemRecord& record) {
    ItemRecord fields = record;
    fields.is_folded = item->is_folded; // folding goes through the fold, which hides children
    item->apply_record(std::move(fields));
    // With a parent item the id is left to that link; the recorded id is written only for an item
    // that has none, for example because the recorded parent is not in the scene.
    if (!item->parent_base_item())
        item->parent_id = record.parent_id;
    // No layout here: lay_out rebuilds the whole tree once all items are in place.
    item->set_folded_no_layout(record.is_folded);
    // An item both locked and suppressed shows the lock.
    item->set_second_icon(item->item_lock ? "lock" : item->item_suppress ? "suppress" : QString());
    item->set_third_icon(item->item_modifire);
    item->update();
}

void reparent(BaseItem* item, BaseItem* parent) {
    BaseItem* old = item->parent_base_item();
    if (old == parent)
        return;
    // Read before the item is detached, because pos() is relative to the parent. With plain
    // offsets, a child at (10, 20) under a top-level parent at (100, 50) must get (110, 70) to
    // stay where it is seen.
    const QPointF pos = item->scenePos();
    if (old) {
        old->children.removeOne(item);
        old->_mark_layout_dirty();
    }
    if (parent) {
        parent->add_child(item, false);
    } else {
        item->setParentItem(nullptr);
        item->setPos(pos);
    }
}

// Connections of the changed side leave the scene first (their ends may be about to go).
void take_links_off(DesignScene& s, const DesignChange& change, bool forward) {
    // The connections are collected before the first is removed, so every lookup sees the order as
    // it was. A place no longer in the scene is skipped.
    const std::map<quint64, ConnectionItem*>& by_place = s.connection_order();
    QList<ConnectionItem*> doomed;
    for (const DesignChange::Link& link : change.links)
        if (forward ? link.before : link.after)
            if (auto it = by_place.find(link.order); it != by_place.end())
                doomed << it->second;
    for (ConnectionItem* c : std::as_const(doomed))
        s.remove_connection(c);
}

// Connections of the other side come back at their places, once their items are there.
void put_links_back(DesignScene& s, const DesignChange& change, bool forward) {
    // A connection present on both sides was taken off as well, so it is built anew here rather
    // than edited. One that cannot be restored gets no place.
    std::vector<std::pair<ConnectionItem*, quint64>> places;
    for (const DesignChange::Link& link : change.links)
        if (const std::optional<ordered_json>& r = forward ? link.after : link.before)
            if (ConnectionItem* c = s.restore_connection(*r))
                places.emplace_back(c, link.order);
    s.restore_connection_order(places);
}

// Items the other side lacks go; what stays is first taken from under them.
void remove_items(DesignScene& s, const DesignChange& change, const Sides& side, QSet<BaseItem*>& roots) {
    QSet<BaseItem*> doomed;
    for (const Item& i : change.items)
        if (side.from(i) && !side.to(i))
            if (BaseItem* item = s.item_by_id(side.from(i)->item_id))
                doomed.insert(item);
    // Only doomed items without a doomed parent are deleted directly, as the deletion takes the
    // subtree along. With A holding B and both doomed, a second call for B would use an object
    // already gone.
    QList<BaseItem*> outermost;
    for (BaseItem* item : std::as_const(doomed))
        if (!doomed.contains(item->parent_base_item()))
            outermost << item;
    // A kept item directly under a doomed one moves to the top level and takes its own kept
    // children along. In doomed A, doomed B, kept C, kept D, only C is moved.
    for (BaseItem* item : std::as_const(outermost))
        for (BaseItem* d : item->get_all_descendants())
            if (!doomed.contains(d) && doomed.contains(d->parent_base_item()))
                reparent(d, nullptr);
    for (BaseItem* item : std::as_const(outermost)) {
        // The root is read while the item still has its parent. It cannot be doomed itself,
        // because kept items were detached from doomed ones above.
        if (BaseItem* parent = item->parent_base_item())
            roots.insert(parent->get_root());
        s.delete_subtree(item);
    }
}

BaseItem* place(DesignScene& s, const Item& i, const Sides& side) {
    const ItemRecord& r = *side.to(i);
    BaseItem* parent = r.parent_id && !r.parent_id->isEmpty() ? s.item_by_id(*r.parent_id) : nullptr;
    // The id of the side being left comes first, so an item whose id changed is still found and
    // keeps its object.
    BaseItem* item = side.from(i) ? s.item_by_id(side.from(i)->item_id) : nullptr;
    if (!item)
        item = s.item_by_id(r.item_id);
    if (!item)
        return s.restore_item(r, parent, false);
    // The parent is settled before the fields, because take_fields decides by the current parent
    // whether to write parent_id.
    reparent(item, parent);
    take_fields(item, r);
    return item;
}

// The items of the other side, parents before their children, with the scene place each had.
std::vector<Place> place_items(DesignScene& s, const DesignChange& change, const Sides& side) {
    std::vector<const Item*> pending;
    // Ids not placed yet. Given C under B, B under A, and A, in that order, the first pass places
    // A, the second B and the third C.
    QSet<QString> waiting;
    for (const Item& i : change.items)
        if (side.to(i)) {
            pending.push_back(&i);
            waiting.insert(side.to(i)->item_id);
        }
    std::vector<Place> placed;
    while (!pending.empty()) {
        std::vector<const Item*> later;
        for (const Item* i : pending) {
            const ItemRecord& r = *side.to(*i);
            if (r.parent_id && *r.parent_id != r.item_id && waiting.contains(*r.parent_id)) {
                later.push_back(i);
                continue;
            }
            waiting.remove(r.item_id);
            if (BaseItem* item = place(s, *i, side))
                placed.emplace_back(item, side.forward ? i->order_after : i->order_before);
        }
        // A pass that placed nothing would repeat forever. With the set emptied, the next pass
        // holds nobody back and the loop ends.
        if (later.size() == pending.size())
            waiting.clear(); // parents that name each other: placed as they come
        pending = std::move(later);
    }
    return placed;
}

void order_children(DesignScene& s, const DesignChange& change, bool forward, QSet<BaseItem*>& roots) {
    for (const DesignChange::Children& c : change.children) {
        BaseItem* parent = s.item_by_id(forward ? c.parent_after : c.parent_before);
        if (!parent)
            continue;
        QList<BaseItem*> kids;
        for (const QString& id : forward ? c.after : c.before)
            if (BaseItem* k = s.item_by_id(id); k && k->parent_base_item() == parent)
                kids << k;
        // The list is replaced only by a true reordering: same count, no repeats. If the parent
        // holds a, b, c and the record yields just c, a, the list stays, so no child drops out of
        // it.
        if (kids != parent->children && kids.size() == parent->children.size() &&
            QSet<BaseItem*>(kids.begin(), kids.end()).size() == kids.size())
            parent->children = kids;
        parent->_mark_layout_dirty();
        roots.insert(parent);
    }
}

// Lays out each touched tree once; returns their roots.
QSet<BaseItem*> lay_out(const std::vector<Place>& placed, const QSet<BaseItem*>& marked) {
    QSet<BaseItem*> items, trees;
    for (const auto& [item, order] : placed)
        items.insert(item);
    for (const auto& [item, order] : placed) {
        if (BaseItem* parent = item->parent_base_item())
            parent->_mark_layout_dirty();
        // The path update descends by itself, so an item whose parent was also placed is left to
        // that parent.
        if (!items.contains(item->parent_base_item()))
            item->update_path_recursive();
        trees.insert(item->get_root());
    }
    for (BaseItem* item : marked)
        trees.insert(item->get_root());
    for (BaseItem* root : std::as_const(trees)) {
        // Connections are updated after the rebuild, which may move the items they are attached
        // to.
        root->_rebuild_tree();
        root->update_all_connections();
    }
    return trees;
}
} // namespace

namespace DesignRestore {

QSet<const BaseItem*> apply(DesignScene& s, const DesignChange& change, bool forward) {
    const Sides side{forward};
    if (s.is_placing)
        s.cancel_placement();
    s.clearSelection();
    s.remove_all_datums();
    take_links_off(s, change, forward);
    QSet<BaseItem*> marked; // trees that lost or reordered children
    remove_items(s, change, side, marked);
    const std::vector<Place> placed = place_items(s, change, side);
    order_children(s, change, forward, marked);
    s.restore_scene_order(placed);
    put_links_back(s, change, forward);
    // Collected after all deletions, so the returned pointers are to items still in the scene.
    QSet<const BaseItem*> touched;
    for (BaseItem* root : lay_out(placed, marked)) {
        touched.insert(root);
        for (BaseItem* d : root->get_all_descendants())
            touched.insert(d);
    }
    s.refresh_graphics();
    return touched;
}

} // namespace DesignRestore
