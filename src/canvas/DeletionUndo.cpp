#include "canvas/DeletionUndo.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"

#include <QSet>
#include <QTime>

using nlohmann::ordered_json;

namespace DeletionUndo {

QList<BaseItem*> outermost(const QList<BaseItem*>& selected) {
    const QSet<BaseItem*> chosen(selected.begin(), selected.end());
    QList<BaseItem*> out;
    for (BaseItem* item : selected) {
        bool inside = false;
        for (BaseItem* p = item->parent_base_item(); p && !inside; p = p->parent_base_item())
            inside = chosen.contains(p);
        if (!inside)
            out.append(item);
    }
    return out;
}

ordered_json deletion_record(const QList<BaseItem*>& items) {
    ordered_json record = ordered_json::object();
    record["type"] = "delete";
    ordered_json trees = ordered_json::array();
    for (BaseItem* item : items)
        trees.push_back(item->get_tree_data());
    record["items"] = std::move(trees);
    record["desc"] = QString("Delete %1 items").arg(items.size()).toStdString();
    record["time"] = QTime::currentTime().toString("HH:mm:ss").toStdString();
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
    const bool folded = item->is_folded;
    item->is_folded = false;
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
    item->module_id = module_id;
    for (BaseItem* d : item->get_all_descendants())
        d->module_id = module_id;
    item->update_path_recursive();
    item->_rebuild_tree();
    item->update();
    return item;
}

} // namespace DeletionUndo
