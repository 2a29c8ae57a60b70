#include "canvas/BaseItem.h"

#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "canvas/NodeItem.h"
#include "core/Bus.h"
#include "core/Dialogs.h"

#include <QGraphicsScene>
#include <QPainter>

using nlohmann::ordered_json;

BaseItem::BaseItem(const QString& kind, BaseItem* parent, const QString& item_title)
    : QGraphicsObject(parent), item_type(kind), title(item_title) {
    is_foldable = ItemKinds::is_foldable(kind);
    color = ItemKinds::default_background(kind);
    setToolTip(QStringLiteral("Type: %1\nTitle: %2").arg(item_type, title));
    setZValue(0);
    left_node = new NodeItem("left", this);
    right_node = new NodeItem("right", this);
    _update_node_positions();
    setFlag(ItemIsSelectable, true);
    setFlag(ItemIsMovable, parent == nullptr);
    setAcceptHoverEvents(true);
}

BaseItem::~BaseItem() {
    get_bus().disconnect_listener(this);
    if (auto* s = design_scene())
        s->_unregister_item(this);
}

void BaseItem::set_item_id(const QString& id) {
    if (id == item_id_ && !id.isEmpty())
        return;
    const QString old = item_id_;
    item_id_ = id;
    Bus& bus = get_bus();
    if (old.isEmpty() && bus_registered_ == false) {
        bus.listen_addressed(this, id, [this](const BusMessage& m) { reciver(m); });
        bus_registered_ = true;
    } else {
        bus.readdress(this, old, id);
    }
    if (auto* s = design_scene())
        s->_item_id_changed(this, old);
}

BaseItem* BaseItem::parent_base_item() const {
    QGraphicsItem* p = parentItem();
    return p && p->type() == Type ? static_cast<BaseItem*>(p) : nullptr;
}

BaseItem* BaseItem::get_root() {
    BaseItem* item = this;
    while (BaseItem* p = item->parent_base_item())
        item = p;
    return item;
}

DesignScene* BaseItem::design_scene() const { return qobject_cast<DesignScene*>(scene()); }

void BaseItem::add_child(BaseItem* child, bool relayout) {
    if (!child || child == this || children.contains(child))
        return;
    children.append(child);
    child->laid_out_y_ = -1;
    _mark_layout_dirty();
    child->setParentItem(this); // also puts it into this item's scene
    child->setFlag(ItemIsMovable, false);
    // A child constructed with this item as parent entered the scene before it was a
    // BaseItem, so the scene has not seen it yet.
    if (DesignScene* s = design_scene()) {
        s->_register_item(child);
        for (BaseItem* d : child->get_all_descendants())
            s->_register_item(d);
    }
    if (relayout)
        _rebuild_tree();
}

void BaseItem::remove_child(BaseItem* child) {
    if (!child || !children.removeOne(child))
        return;
    DesignScene* s = design_scene();
    if (s) {
        s->remove_connections_of_subtree(child);
        s->_unregister_item(child);
        for (BaseItem* d : child->get_all_descendants())
            s->_unregister_item(d);
    }
    child->setParentItem(nullptr);
    if (child->scene())
        child->scene()->removeItem(child);
    _rebuild_tree();
    if (s)
        s->update();
}

void BaseItem::_rebuild_tree() {
    _mark_layout_dirty();
    get_root()->_rebuild_positions();
}

QList<BaseItem*> BaseItem::get_all_descendants() const {
    QList<BaseItem*> out;
    // iterative pre-order: deep trees must not exhaust the call stack
    QList<std::pair<const BaseItem*, int>> frames{{this, 0}};
    while (!frames.isEmpty()) {
        auto& [item, next] = frames.back();
        if (next >= item->children.size()) {
            frames.removeLast();
            continue;
        }
        BaseItem* child = item->children[next++];
        out.append(child);
        frames.append({child, 0});
    }
    return out;
}

void BaseItem::update_path_recursive() {
    BaseItem* p = parent_base_item();
    if (!p)
        path = "/";
    else if (!p->parent_base_item())
        path = "/" + item_id_;
    else
        path = p->path + "/" + item_id_;
    for (BaseItem* c : children)
        c->update_path_recursive();
}

// ---- layout and folding ----

void BaseItem::_mark_layout_dirty() {
    for (BaseItem* p = this; p; p = p->parent_base_item())
        p->layout_dirty_ = true;
}

qreal BaseItem::_layout_children() {
    qreal y = ROW_HEIGHT + SPACING;
    for (BaseItem* child : children) {
        // Qt repaints an item that moves; an unmoved one needs nothing
        if (child->laid_out_y_ != y) {
            child->setPos(INDENT, y);
            child->laid_out_y_ = y;
        }
        // a clean subtree keeps its layout: only the path to a change is walked again
        const qreal h = child->is_folded      ? qreal(ROW_HEIGHT)
                        : child->layout_dirty_ ? child->_layout_children()
                                               : child->block_height_;
        y += h + SPACING;
    }
    layout_dirty_ = false;
    block_height_ = children.isEmpty() ? qreal(ROW_HEIGHT) : y - SPACING;
    return block_height_;
}

qreal BaseItem::_rebuild_positions() {
    // A folded item's own block is one row, but its children are laid out when it unfolds.
    layout_dirty_ = true;
    const qreal h = _layout_children();
    update();
    return is_folded ? ROW_HEIGHT : h;
}

qreal BaseItem::get_total_height() const {
    qreal h = ROW_HEIGHT;
    if (!is_folded)
        for (const BaseItem* c : children)
            h += c->get_total_height() + SPACING;
    return h;
}

bool BaseItem::set_folded_no_layout(bool folded) {
    if (!is_foldable || is_folded == folded)
        return false;
    is_folded = folded;
    _mark_layout_dirty();
    for (BaseItem* c : children)
        c->setVisible(!folded);
    return true;
}

void BaseItem::fold() {
    if (!is_foldable)
        return;
    set_folded_no_layout(true);
    _rebuild_tree();
    update();
    if (scene())
        scene()->update();
}

void BaseItem::unfold() {
    if (!is_foldable)
        return;
    set_folded_no_layout(false);
    _rebuild_tree();
    update();
}

void BaseItem::deselect_subtree() {
    for (BaseItem* d : get_all_descendants())
        if (d->isSelected())
            d->setSelected(false);
}

// ---- records ----

ordered_json BaseItem::color_to_json(const QColor& c) { return c.name().toStdString(); }

static std::string utf8(const QString& s) { return s.toStdString(); }

ordered_json BaseItem::get_item_data() const {
    ordered_json r = ordered_json::object();
    r["item_id"] = utf8(item_id_);
    r["created_at"] = utf8(created_at);
    r["author"] = utf8(author);
    r["item_lock"] = item_lock;
    r["item_type"] = utf8(item_type);
    r["title"] = utf8(title);
    r["revision"] = utf8(revision);
    r["item_tag"] = utf8(item_tag);
    r["docstring"] = utf8(docstring);
    r["code"] = utf8(code);
    r["todo_list"] = todo_list.is_array() ? todo_list : ordered_json::array();
    if (const BaseItem* p = parent_base_item())
        r["parent_id"] = utf8(p->item_id());
    else if (parent_id)
        r["parent_id"] = utf8(*parent_id);
    else
        r["parent_id"] = nullptr;
    r["path"] = utf8(path);
    r["item_suppress"] = item_suppress;
    r["item_modifire"] = utf8(item_modifire);
    r["line"] = line;
    r["module_id"] = utf8(module_id);
    r["g_flag"] = g_flag;
    r["r_flag"] = r_flag;
    r["is_folded"] = is_folded;
    r["x"] = double(pos().x());
    r["y"] = double(pos().y());
    r["color"] = color_to_json(color);
    r["comment"] = utf8(comment);
    r["icon_text"] = utf8(icon_text);
    return r;
}

ordered_json BaseItem::get_tree_data() const {
    ordered_json r = get_item_data();
    if (!children.isEmpty()) {
        ordered_json kids = ordered_json::array();
        for (const BaseItem* c : children)
            kids.push_back(c->get_tree_data());
        r["children"] = std::move(kids);
    }
    return r;
}

QVariantMap BaseItem::data_for_inspector_dock() const {
    QVariantMap m;
    m["item_id"] = item_id_;
    m["created_at"] = created_at;
    m["color"] = color;
    m["author"] = author;
    m["item_lock"] = item_lock;
    m["item_type"] = item_type;
    m["title"] = title;
    m["revision"] = revision;
    m["item_tag"] = item_tag;
    m["docstring"] = docstring;
    QVariantList todos;
    for (const auto& entry : todo_list) {
        QVariantList row;
        if (entry.is_array())
            for (const auto& cell : entry)
                row.append(cell.is_string() ? QString::fromStdString(cell.get<std::string>())
                                            : QString::fromStdString(cell.dump()));
        todos.append(QVariant(row));
    }
    m["todo_list"] = todos;
    m["comment"] = comment;
    m["g_flag"] = g_flag;
    m["r_flag"] = r_flag;
    return m;
}

namespace {
void take_text(const ordered_json& r, const char* key, QString& field) {
    auto it = r.find(key);
    if (it != r.end() && it->is_string())
        field = QString::fromStdString(it->get<std::string>());
}
void take_bool(const ordered_json& r, const char* key, bool& field) {
    auto it = r.find(key);
    if (it != r.end() && it->is_boolean())
        field = it->get<bool>();
}
} // namespace

void BaseItem::apply_record(const ordered_json& r) {
    if (!r.is_object())
        return;
    QString id;
    take_text(r, "item_id", id);
    if (!id.isEmpty())
        set_item_id(id);
    take_text(r, "created_at", created_at);
    take_text(r, "author", author);
    take_bool(r, "item_lock", item_lock);
    take_text(r, "title", title);
    take_text(r, "revision", revision);
    take_text(r, "item_tag", item_tag);
    take_text(r, "docstring", docstring);
    take_text(r, "code", code);
    if (auto it = r.find("todo_list"); it != r.end() && it->is_array())
        todo_list = *it;
    if (auto it = r.find("parent_id"); it != r.end() && it->is_string())
        parent_id = QString::fromStdString(it->get<std::string>());
    take_text(r, "path", path);
    take_bool(r, "item_suppress", item_suppress);
    QString modifier = item_modifire;
    take_text(r, "item_modifire", modifier);
    if (modifier.isEmpty() || modifier == "private" || modifier == "protect" || modifier == "parent")
        item_modifire = modifier;
    if (auto it = r.find("line"); it != r.end() && it->is_number_integer())
        line = int(std::clamp<long long>(it->get<long long>(), 0, INT_MAX));
    take_text(r, "module_id", module_id);
    take_bool(r, "g_flag", g_flag);
    take_bool(r, "r_flag", r_flag);
    take_bool(r, "is_folded", is_folded);
    if (!is_foldable)
        is_folded = false;
    qreal x = pos().x(), y = pos().y();
    if (auto it = r.find("x"); it != r.end() && it->is_number() && std::isfinite(it->get<double>()))
        x = it->get<double>();
    if (auto it = r.find("y"); it != r.end() && it->is_number() && std::isfinite(it->get<double>()))
        y = it->get<double>();
    setPos(x, y);
    laid_out_y_ = -1;
    QString color_text;
    take_text(r, "color", color_text);
    if (QColor::isValidColorName(color_text))
        color = QColor(color_text);
    take_text(r, "comment", comment);
    take_text(r, "icon_text", icon_text);
}

void BaseItem::refresh_item_data(const QVariant& payload) {
    const QVariantList pair = payload.toList();
    if (payload.typeId() != QMetaType::QVariantList || pair.size() != 2 || pair[0].toString() != item_id_)
        return;
    if (item_lock || item_suppress) {
        dialogs().warning(nullptr, "Lock or Suppress", "Item is lock or Suppress");
        return;
    }
    if (pair[1].typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap m = pair[1].toMap();
    auto copy = [&](const char* key, QString& field) {
        auto it = m.constFind(key);
        if (it != m.constEnd())
            field = it->toString();
    };
    copy("author", author);
    copy("revision", revision);
    copy("title", title);
    copy("item_tag", item_tag);
    copy("comment", comment);
    copy("docstring", docstring);
    if (auto it = m.constFind("todo_list"); it != m.constEnd()) {
        todo_list = ordered_json::array();
        if (it->typeId() == QMetaType::QVariantList)
            for (const QVariant& row : it->toList()) {
                ordered_json entry = ordered_json::array();
                for (const QVariant& cell : row.toList())
                    entry.push_back(cell.toString().toStdString());
                todo_list.push_back(std::move(entry));
            }
    }
    // An edit that names no flag (the to-do dialog's) leaves the flags as they are.
    auto flag = [&](const char* key, const char* alt, bool& field) {
        if (auto it = m.constFind(key); it != m.constEnd())
            field = it->toBool();
        else if (auto alt_it = m.constFind(alt); alt_it != m.constEnd())
            field = alt_it->toBool();
    };
    flag("g_flag", "green_flag", g_flag);
    flag("r_flag", "red_flag", r_flag);
    update_tooltip();
    update();
    setSelected(false);
    deselect_subtree();
}

// ---- bus ----

void BaseItem::sender(const QString& command, const QVariant& payload, const QString& channel) {
    get_bus().send(channel, command, payload);
}

void BaseItem::sender(const QString& command) { get_bus().send("BaseItem", command); }

void BaseItem::reciver(const BusMessage& m) {
    // Only messages that name this item arrive here (the bus routes by identifier).
    if (m.channel == QLatin1String("InspectorDock") && m.command == QLatin1String("refresh_item_data"))
        refresh_item_data(m.payload);
}

// ---- drawing ----

QRectF BaseItem::boundingRect() const { return QRectF(0, 0, ROW_WIDTH, ROW_HEIGHT); }

void BaseItem::_update_node_positions() {
    left_node->setPos(-4, ROW_HEIGHT / 2.0 - 4);
    right_node->setPos(ROW_WIDTH - 4, ROW_HEIGHT / 2.0 - 4);
}

void BaseItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, ROW_WIDTH, ROW_HEIGHT);
    painter->setPen(isSelected() ? QPen(QColor("#FFD54F"), 2) : QPen(color.darker(130), 1));
    painter->setBrush(color);
    painter->drawRoundedRect(r.adjusted(1, 1, -1, -1), 6, 6);
    painter->setPen(ItemKinds::default_text(item_type));
    painter->drawText(r.adjusted(34, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
}

QVariant BaseItem::itemChange(GraphicsItemChange change, const QVariant& value) {
    if (change == ItemSceneChange) {
        if (auto* old_scene = design_scene())
            old_scene->_unregister_item(this);
    } else if (change == ItemSceneHasChanged) {
        if (auto* new_scene = design_scene())
            new_scene->_register_item(this);
    }
    return QGraphicsObject::itemChange(change, value);
}

void BaseItem::update_tooltip() { setToolTip(QStringLiteral("Type: %1\nTitle: %2").arg(item_type, title)); }
