#include "canvas/DesignScene.h"

#include "canvas/BaseItem.h"
#include "canvas/ItemKinds.h"
#include "core/Bus.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>

using nlohmann::ordered_json;

DesignScene::DesignScene(QObject* parent) : QGraphicsScene(parent) {
    project_dict = ordered_json::object();
    project_dict["items"] = ordered_json::array();
    project_dict["connections_list"] = ordered_json::array();
    get_bus().listen(this, [this](const BusMessage& m) { reciver(m); });
}

DesignScene::~DesignScene() {
    closing_ = true;
    get_bus().disconnect_listener(this);
    clear(); // items die while the scene is still a DesignScene
}

void DesignScene::status(const QString& text) const {
    if (project_status_bar)
        project_status_bar(text);
}

// ---- identity ----

QString DesignScene::generate_unique_id() {
    const double seconds = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    const QByteArray text = QByteArray::number(seconds, 'f', 6);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(6));
}

QString DesignScene::new_unique_id() const {
    QString id = generate_unique_id();
    // Within one clock reading the digest repeats: salt it until it is free.
    while (items_by_id_.contains(id)) {
        const QByteArray salt = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ":" +
                                QByteArray::number(QRandomGenerator::global()->generate64());
        id = QString::fromLatin1(QCryptographicHash::hash(salt, QCryptographicHash::Sha256).toHex().left(6));
    }
    return id;
}

QString DesignScene::generate_time_stamp() {
    return QLocale::c().toString(QDateTime::currentDateTime(), "dddd | dd MMMM yyyy | HH:mm:ss");
}

BaseItem* DesignScene::item_by_id(const QString& item_id) const { return items_by_id_.value(item_id, nullptr); }

QStringList DesignScene::get_parents_hierarchy(const QString& item_id) const {
    QStringList titles;
    for (BaseItem* item = item_by_id(item_id); item; item = item->parent_base_item())
        titles.append(item->title);
    return titles;
}

QList<BaseItem*> DesignScene::code_items() const {
    QList<BaseItem*> out;
    out.reserve(int(items_in_order_.size()));
    for (const auto& [order, item] : items_in_order_)
        out.append(item);
    return out;
}

QList<BaseItem*> DesignScene::root_items() const {
    QList<BaseItem*> out;
    for (const auto& [order, item] : items_in_order_)
        if (!item->parent_base_item())
            out.append(item);
    return out;
}

void DesignScene::sync_dict_from_scene() {
    ordered_json items = ordered_json::array();
    const QList<BaseItem*> all = code_items();
    struct Key {
        size_t path_length;
        double y;
    };
    std::vector<std::pair<Key, ordered_json>> records;
    records.reserve(all.size());
    for (BaseItem* item : all)
        records.push_back({{size_t(item->path.size()), item->pos().y()}, item->get_item_data()});
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        if (a.first.path_length != b.first.path_length)
            return a.first.path_length < b.first.path_length;
        return a.first.y < b.first.y;
    });
    for (auto& [key, record] : records)
        items.push_back(std::move(record));
    project_dict["items"] = std::move(items);
    project_dict["connections_list"] = ordered_json::array();
}

void DesignScene::_register_item(BaseItem* item) {
    if (closing_ || order_of_.contains(item))
        return;
    const quint64 order = next_order_++;
    items_in_order_.emplace(order, item);
    order_of_.insert(item, order);
    if (!item->item_id().isEmpty())
        items_by_id_.insert(item->item_id(), item);
}

void DesignScene::_unregister_item(BaseItem* item) {
    if (closing_)
        return;
    auto it = order_of_.find(item);
    if (it == order_of_.end())
        return;
    items_in_order_.erase(it.value());
    order_of_.erase(it);
    auto id = items_by_id_.find(item->item_id());
    if (id != items_by_id_.end() && id.value() == item)
        items_by_id_.erase(id);
}

void DesignScene::_item_id_changed(BaseItem* item, const QString& old_id) {
    if (closing_ || !order_of_.contains(item))
        return;
    auto id = items_by_id_.find(old_id);
    if (id != items_by_id_.end() && id.value() == item)
        items_by_id_.erase(id);
    if (!item->item_id().isEmpty())
        items_by_id_.insert(item->item_id(), item);
}

// ---- folding ----

QList<BaseItem*> DesignScene::selected_code_items() const {
    QList<BaseItem*> out;
    for (QGraphicsItem* g : selectedItems())
        if (g->type() == BaseItem::Type)
            out.append(static_cast<BaseItem*>(g));
    return out;
}

void DesignScene::relayout_roots(const QList<BaseItem*>& items) {
    QSet<BaseItem*> roots;
    for (BaseItem* item : items)
        roots.insert(item->get_root());
    for (BaseItem* root : roots)
        root->_rebuild_positions();
}

namespace {
void deselect_descendants(BaseItem* item) {
    for (BaseItem* d : item->get_all_descendants())
        if (d->isSelected())
            d->setSelected(false);
}
} // namespace

void DesignScene::fold_selected() {
    QList<BaseItem*> changed;
    int n = 0;
    for (BaseItem* item : selected_code_items()) {
        if (!item->is_foldable)
            continue;
        deselect_descendants(item);
        item->set_folded_no_layout(true);
        changed.append(item);
        ++n;
    }
    relayout_roots(changed);
    update();
    status(n ? QString("Folded %1 item(s)").arg(n) : QString("No foldable items selected"));
}

void DesignScene::unfold_selected() {
    QList<BaseItem*> changed;
    for (BaseItem* item : selected_code_items())
        if (item->is_foldable && item->is_folded && item->set_folded_no_layout(false))
            changed.append(item);
    relayout_roots(changed);
    update();
    const int n = int(changed.size());
    status(n ? QString("Unfolded %1 item(s)").arg(n) : QString("No folded items selected"));
}

void DesignScene::toggle_fold_selected() {
    const QList<BaseItem*> selected = selected_code_items();
    if (selectedItems().isEmpty()) {
        status("Select an item first");
        return;
    }
    QList<BaseItem*> changed;
    for (BaseItem* item : selected) {
        if (!item->is_foldable)
            continue;
        if (!item->is_folded)
            deselect_descendants(item);
        item->set_folded_no_layout(!item->is_folded);
        changed.append(item);
    }
    relayout_roots(changed);
    update();
    const int n = int(changed.size());
    status(n ? QString("Toggled %1 item(s)").arg(n) : QString("No foldable items selected"));
}

void DesignScene::fold_all() {
    QList<BaseItem*> changed;
    for (BaseItem* item : code_items()) {
        if (!item->is_foldable || item->is_folded)
            continue;
        deselect_descendants(item);
        item->set_folded_no_layout(true);
        changed.append(item);
    }
    relayout_roots(changed);
    update();
    status(QString("Folded all (%1 item(s))").arg(changed.size()));
}

void DesignScene::unfold_all() {
    QList<BaseItem*> changed;
    for (BaseItem* item : code_items())
        if (item->is_foldable && item->is_folded && item->set_folded_no_layout(false))
            changed.append(item);
    relayout_roots(changed);
    update();
    status(QString("Unfolded %1 item(s)").arg(changed.size()));
}

void DesignScene::fold_to_class_level() {
    QList<BaseItem*> changed;
    int n = 0;
    for (BaseItem* item : code_items()) {
        if (ItemKinds::is_root(item->item_type) && item->is_folded) {
            item->set_folded_no_layout(false);
            changed.append(item);
        } else if (ItemKinds::is_class_like(item->item_type) && !item->is_folded) {
            deselect_descendants(item);
            item->set_folded_no_layout(true);
            changed.append(item);
            ++n;
        }
    }
    relayout_roots(changed);
    update();
    status(QString("Folded %1 class(es)").arg(n));
}

void DesignScene::_unfold_parents(BaseItem* item) {
    if (!item)
        return;
    for (BaseItem* p = item->parent_base_item(); p; p = p->parent_base_item())
        if (p->is_folded)
            p->unfold();
}

// ---- connections ----

void DesignScene::remove_connections_of_subtree(BaseItem*) {}

// ---- bus ----

void DesignScene::sender(const QString& command, const QVariant& payload, const QString& channel) {
    get_bus().send(channel, command, payload);
}

void DesignScene::reciver(const BusMessage&) {}

void DesignScene::disconnect_bus() { get_bus().disconnect_listener(this); }
