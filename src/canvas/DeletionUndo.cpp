/*
 * Turns items about to be deleted into one JSON record and rebuilds them from it. The record must
 * be made while the items still stand in the scene, because it reads their trees, sibling
 * positions and live connections. Undo restores each tree under its former parent, moves it to its
 * old position and adds the connections last, when their ends exist again.
 */
#include "canvas/DeletionUndo.h"

#include "canvas/BaseItem.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DesignScene.h"

#include <QSet>
#include <QTime>

#include <algorithm>
#include <vector>

using nlohmann::ordered_json;

namespace DeletionUndo {

QList<BaseItem*> outermost(const QList<BaseItem*>& selected) {
    const QSet<BaseItem*> chosen(selected.begin(), selected.end());
    QList<BaseItem*> out;
    for (BaseItem* item : selected) {
        bool inside = false;
        // Checks the whole chain of ancestors, not just the parent: with A and its grandchild C
        // selected but not B between them, C is still left out. The order of the selection is
        // kept.
        for (BaseItem* p = item->parent_base_item(); p && !inside; p = p->parent_base_item())
            inside = chosen.contains(p);
        if (!inside)
            out.append(item);
    }
    return out;
}

ordered_json deletion_record(const DesignScene& scene, const QList<BaseItem*>& items) {
    ordered_json record = ordered_json::object();
    record["type"] = "delete";
    ordered_json trees = ordered_json::array();
    ordered_json indexes = ordered_json::array();
    QSet<QString> deleted;
    for (BaseItem* item : items) {
        trees.push_back(item->get_tree_data());
        const BaseItem* parent = item->parent_base_item();
        // Positions are taken with all siblings still present: deleting B and C from A, B, C, D
        // records 1 and 2.
        indexes.push_back(parent ? int(parent->children.indexOf(item)) : -1);
        deleted.insert(item->item_id());
        for (const BaseItem* d : item->get_all_descendants())
            deleted.insert(d->item_id());
    }
    record["items"] = std::move(trees);
    record["desc"] = QString("Delete %1 items").arg(items.size()).toStdString();
    record["time"] = QTime::currentTime().toString("HH:mm:ss").toStdString();
    record["indexes"] = std::move(indexes);
    ordered_json links = ordered_json::array();
    // One deleted end is enough to keep a link, so links to surviving items are recorded too. A
    // link without two complete ends gives null and is skipped.
    for (const ConnectionItem* c : scene.connections()) {
        ordered_json link = c->get_connection_data();
        if (!link.is_object())
            continue;
        const QString from = QString::fromStdString(link.value("from", std::string()));
        const QString to = QString::fromStdString(link.value("to", std::string()));
        if (deleted.contains(from) || deleted.contains(to))
            links.push_back(std::move(link));
    }
    record["connections"] = std::move(links);
    return record;
}

QString names_text(const QList<BaseItem*>& items) {
    QStringList titles;
    for (int i = 0; i < items.size() && i < 3; ++i)
        titles << items[i]->title;
    QString text = titles.join(", ");
    if (items.size() > 3)
        text += QString(" and %1 more").arg(items.size() - 3);
    return text;
}

namespace {
BaseItem* restore_tree(DesignScene& scene, const ordered_json& record, BaseItem* parent) {
    BaseItem* item = scene.restore_item(record, parent, false);
    if (!item)
        return nullptr;
    // The folded flag is set aside so that children are added to an open item; the fold is applied
    // at the end, once the whole subtree is there.
    const bool folded = item->is_folded;
    item->is_folded = false;
    // A child that cannot be restored is skipped with its own subtree, and its siblings still come
    // back.
    if (auto kids = record.find("children"); kids != record.end() && kids->is_array())
        for (const auto& child : *kids)
            if (child.is_object())
                restore_tree(scene, child, item);
    if (!item->item_modifire.isEmpty())
        item->set_third_icon(item->item_modifire);
    if (item->item_suppress)
        item->toggle_suppress(true);
    if (item->item_lock)
        item->toggle_lock(true);
    if (folded && item->is_foldable)
        item->set_folded_no_layout(true);
    return item;
}
} // namespace

BaseItem* restore_item_from_data(DesignScene& scene, const ordered_json& record, BaseItem* parent) {
    if (!record.is_object())
        return nullptr;
    // A parent given by the caller wins over the one named in the record. If neither is found, the
    // item becomes a root.
    if (!parent) {
        auto pid = record.find("parent_id");
        if (pid != record.end() && pid->is_string())
            parent = scene.item_by_id(QString::fromStdString(pid->get<std::string>()));
    }
    BaseItem* item = restore_tree(scene, record, parent);
    if (!item)
        return nullptr;
    // a subtree whose parent is gone comes back as a tree of its own
    const QString module_id = item->get_root()->item_id();
    // The whole subtree takes the id of the root it now hangs under, which is the item's own id
    // when it came back as a root.
    item->module_id = module_id;
    for (BaseItem* d : item->get_all_descendants())
        d->module_id = module_id;
    item->update_path_recursive();
    item->_rebuild_tree();
    item->update();
    return item;
}

namespace {
// Moves a restored child back to `index` among its siblings.
void place_at(BaseItem* item, long long index) {
    // A failed restore, a root and an index of -1 all end here with nothing moved.
    BaseItem* parent = item ? item->parent_base_item() : nullptr;
    if (!parent || index < 0)
        return;
    const int from = int(parent->children.indexOf(item));
    // The index is capped at the last place, as fewer siblings may exist now: index 5 among three
    // children becomes 2.
    const int to = int(std::min<long long>(index, parent->children.size() - 1));
    if (from < 0 || from == to)
        return;
    parent->children.move(from, to);
    parent->_rebuild_tree();
}
} // namespace

void undo(DesignScene& scene, const ordered_json& record) {
    auto items = record.find("items");
    if (items == record.end() || !items->is_array())
        return;
    auto indexes = record.find("indexes");
    // Indexes count only when there is one per item; otherwise each item reads as -1 and stays
    // where restoring put it.
    const bool has_indexes =
        indexes != record.end() && indexes->is_array() && indexes->size() == items->size();
    auto index_of = [&](size_t i) -> long long {
        if (!has_indexes || !(*indexes)[i].is_number_integer())
            return -1;
        return (*indexes)[i].get<long long>();
    };
    // Lower indexes first: each item then finds its former elder siblings in place.
    std::vector<size_t> order(items->size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // With A and D left and B, C recorded at 1 and 2, B gives A, B, D and then C gives A, B, C, D;
    // taking C first would end in A, B, D, C. The stable sort keeps items with equal indexes, such
    // as roots at -1, in record order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return index_of(a) < index_of(b); });
    for (size_t i : order)
        place_at(restore_item_from_data(scene, (*items)[i], nullptr), index_of(i));
    // Comes after all items, since a link may join two different restored subtrees.
    if (auto links = record.find("connections"); links != record.end() && links->is_array())
        for (const auto& link : *links)
            scene.restore_connection(link);
}

} // namespace DeletionUndo
