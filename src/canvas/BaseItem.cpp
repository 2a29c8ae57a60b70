/*
 * Implements a node of the design tree on the canvas: it keeps the fields of one record, stacks
 * its children as rows beneath it and handles mouse, hover and bus events. The tree lives in two
 * places that must change together, `children` for order and layout and Qt's parent item for
 * coordinates and visibility. A structural change marks the path to the root dirty, and
 * `_rebuild_tree` then lays out the root, skipping clean subtrees. Edited code and inspector data
 * arrive through `reciver`, are written into the fields, and the scene is told when code has
 * changed. The scene's register and the bus address follow the item's identifier.
 */
#include "canvas/BaseItem.h"

#include "canvas/ColorMap.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemCode.h"
#include "canvas/ItemContextMenu.h"
#include "canvas/ItemKinds.h"
#include "canvas/ItemPainter.h"
#include "canvas/ItemRecord.h"
#include "canvas/ItemTooltip.h"
#include "canvas/TreePaths.h"
#include "canvas/NodeItem.h"
#include "core/Bus.h"
#include "core/Dialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QLocale>
#include <QMenu>
#include <QPainter>

#include <unordered_map>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionGraphicsItem>
#include <QTimer>

#include <climits>
#include <cmath>
#include <utility>

using nlohmann::ordered_json;

// A parent given here becomes only the Qt parent; the item joins the parent's `children`, and so
// its layout, through `add_child` or `add_new_child`. Only an item without a parent starts out
// movable.
BaseItem::BaseItem(const QString& kind, BaseItem* parent, const QString& item_title)
    : QGraphicsObject(parent), item_type(kind), title(item_title) {
    is_foldable = ItemKinds::is_foldable(kind);
    COLOR_MAP = ColorMap::shared();
    // A restore builds item after item of the same kind: the last colour is kept rather than
    // hashing the kind again (the map is held, so a new one is never mistaken for it).
    static thread_local struct {
        std::shared_ptr<const ColorMap> map;
        QString kind;
        QColor bg;
    } last;
    // Only a change of map or kind costs a lookup: building Method, Method, Class looks up twice,
    // not three times. The cache is per thread, so no lock is needed.
    if (last.map != COLOR_MAP || last.kind != kind)
        last = {COLOR_MAP, kind, COLOR_MAP->entry(kind).bg};
    color = last.bg;
    setZValue(0);
    // dragging snaps in itemChange, which Qt only calls with ItemSendsGeometryChanges
    setFlags(ItemIsSelectable | ItemSendsGeometryChanges | (parent ? GraphicsItemFlags() : ItemIsMovable));
    // Without this Qt delivers none of the hover events that the highlight of the box under the
    // pointer is built on.
    setAcceptHoverEvents(true);
    // No pixmap of its own: a zoom step would draw every item into a new one. The painter
    // keeps what items share instead.
}

BaseItem::~BaseItem() {
    if (bus_registered_) // it listens at its identifier
        get_bus().disconnect_listener(this, item_id_);
    // When the Qt base destructor takes the item off its scene, the `itemChange` override of this
    // class no longer runs, so the scene has to be told here.
    if (auto* s = design_scene())
        s->_unregister_item(this);
}

// Keeps the bus address and the scene's register in step with the identifier, so the field must
// not be written directly. The first call starts the listener, later ones move it: from "" to "a1"
// the item begins to listen at "a1", from "a1" to "b2" it is readdressed.
void BaseItem::set_item_id(const QString& id) {
    // Setting the same identifier again does nothing. An empty one passes on, so the listener is
    // set up even for an item that has no identifier yet.
    if (id == item_id_ && !id.isEmpty())
        return;
    // Kept because both the bus and the scene need the former identifier to find the entry they
    // hold.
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

// The type check is what makes the cast valid; a parent item of another type counts as no parent,
// which makes this item a root.
BaseItem* BaseItem::parent_base_item() const {
    QGraphicsItem* p = parentItem();
    return p && p->type() == Type ? static_cast<BaseItem*>(p) : nullptr;
}

// Never null: an item without a parent item of its own kind is its own root.
BaseItem* BaseItem::get_root() {
    BaseItem* item = this;
    while (BaseItem* p = item->parent_base_item())
        item = p;
    return item;
}

DesignScene* BaseItem::design_scene() const { return qobject_cast<DesignScene*>(scene()); }

// Ignores null, the item itself and a child already listed. With `relayout` false the path is
// still marked dirty, so a caller can add many children and lay out once at the end.
void BaseItem::add_child(BaseItem* child, bool relayout) {
    if (!child || child == this || children.contains(child))
        return;
    add_new_child(child, relayout);
}

// Leaves out the checks of `add_child`: the caller must know that the child is valid and not yet
// listed. This spares the linear search of `children` for each added item, which would grow
// quadratically over a long list.
void BaseItem::add_new_child(BaseItem* child, bool relayout) {
    children.append(child);
    // Forgets the old row, so the next layout places the child even when its new y equals the one
    // it had under a former parent.
    child->laid_out_y_ = -1;
    _mark_layout_dirty();
    child->setParentItem(this); // also puts it into this item's scene
    // Rows are placed by the layout; only a root may be dragged.
    child->setFlag(ItemIsMovable, false);
    // under a folded item a new child stays hidden until the item unfolds
    child->setVisible(!is_folded);
    // A child constructed with this item as parent entered the scene before it was a
    // BaseItem, so the scene has not seen it yet.
    if (DesignScene* s = design_scene()) {
        // This can be the second registration of the same item, since entering the scene also
        // registers through `itemChange`. Registering must therefore stand being repeated.
        s->_register_item(child);
        for (BaseItem* d : child->get_all_descendants())
            s->_register_item(d);
    }
    if (relayout)
        _rebuild_tree();
}

// Takes the child with its subtree out of the tree and the scene but does not delete it: after
// `removeItem` the scene no longer owns it, and the caller has to. A null or unlisted child
// changes nothing.
void BaseItem::remove_child(BaseItem* child) {
    if (!child || !children.removeOne(child))
        return;
    DesignScene* s = design_scene();
    if (s) {
        // Connections go first, while the subtree and its ports are still in the scene they are
        // drawn in.
        s->remove_connections_of_subtree(child);
        s->_unregister_item(child);
        for (BaseItem* d : child->get_all_descendants())
            s->_unregister_item(d);
    }
    // Without a parent the child is a top-level item that may still be in the scene, so it is
    // removed from there as a second step; its descendants go with it.
    child->setParentItem(nullptr);
    if (child->scene())
        child->scene()->removeItem(child);
    _rebuild_tree();
    if (s)
        s->update();
}

// Layout starts at the root because a changed height here shifts the rows below this item at the
// levels above it too.
void BaseItem::_rebuild_tree() {
    _mark_layout_dirty();
    get_root()->_rebuild_positions();
}

// The item itself is not in the list. For A with children B and D, and C under B, the result is B,
// C, D: parents come before their children.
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
        // `next` is advanced before the append below, which may move the frames in memory and
        // leave the references `item` and `next` dangling; they must not be used after it.
        BaseItem* child = item->children[next++];
        out.append(child);
        frames.append({child, 0});
    }
    return out;
}

// Builds on the parent's path, so that one must be up to date first. Calling this on the topmost
// changed item is enough, as each item is set before its children.
void BaseItem::update_path_recursive() {
    const BaseItem* p = parent_base_item();
    TreePaths::set(path, p ? &p->path : nullptr, p && !p->parent_base_item(), item_id_);
    for (BaseItem* c : children)
        c->update_path_recursive();
}

// ---- layout and folding ----

void BaseItem::_mark_layout_dirty() {
    // The flag has to reach the root: the layout walk turns back at a clean item, so a dirty item
    // below a clean one would never be visited.
    for (BaseItem* p = this; p; p = p->parent_base_item())
        p->layout_dirty_ = true;
}

// Places the children and returns the height of the whole block, which is also cached in
// `block_height_` so that the parent can reuse it while this subtree stays clean.
qreal BaseItem::_layout_children() {
    block_height_ = TreeRows::stack(
        children, [](const BaseItem* c) { return c->is_folded; },
        [](BaseItem* c, qreal y) {
            // Qt repaints an item that moves; an unmoved one needs nothing
            if (c->laid_out_y_ != y) {
                // Positions are relative to the parent, so the indent adds up by depth: a
                // grandchild ends 2 * INDENT to the right of the root. Moving an item carries its
                // subtree along without touching it.
                c->setPos(INDENT, y);
                c->laid_out_y_ = y;
            }
        },
        // a clean subtree keeps its layout: only the path to a change is walked again
        [](BaseItem* c) { return c->layout_dirty_ ? c->_layout_children() : c->block_height_; });
    layout_dirty_ = false;
    return block_height_;
}

qreal BaseItem::_rebuild_positions() {
    // A folded item's own block is one row, but its children are laid out when it unfolds.
    layout_dirty_ = true;
    // The full height stays in `block_height_` even when the item is folded; only the value
    // returned below is cut to one row.
    const qreal h = _layout_children();
    update();
    return is_folded ? ROW_HEIGHT : h;
}

// Computed afresh, without the layout's cache. The gap is added after every child, the last one
// included: an unfolded item with two leaves gives 3 * ROW_HEIGHT + 2 * SPACING, a folded one just
// ROW_HEIGHT.
qreal BaseItem::get_total_height() const {
    qreal h = ROW_HEIGHT;
    if (!is_folded)
        for (const BaseItem* c : children)
            h += c->get_total_height() + SPACING;
    return h;
}

// Returns whether the state changed. The caller must lay out afterwards, which allows folding many
// items for the price of one layout.
bool BaseItem::set_folded_no_layout(bool folded) {
    if (!is_foldable || is_folded == folded)
        return false;
    is_folded = folded;
    _mark_layout_dirty();
    // connections of the now hidden (or shown) items end at this item instead (or again)
    DesignScene* s = design_scene();
    // Refreshing connections walks the whole subtree of each child, so a scene that has none skips
    // it.
    const bool has_connections = s && !s->connections().isEmpty();
    for (BaseItem* c : children) {
        // Only direct children are switched, as Qt hides and shows their descendants with them.
        // Rows below a child that is itself folded were hidden explicitly and stay hidden when
        // this item unfolds.
        c->setVisible(!folded);
        if (has_connections)
            c->update_all_connections();
    }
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

// The item keeps its own selection; only what lies below it is cleared.
void BaseItem::deselect_subtree() {
    for (BaseItem* d : get_all_descendants())
        if (d->isSelected())
            d->setSelected(false);
}

// ---- records ----

ordered_json BaseItem::color_to_json(const QColor& c) {
    return ColorMap::name_of(c).toStdString();
}

ItemRecord BaseItem::get_record() const {
    ItemRecord r;
    // Sets one bit per key, so a record made from a live item counts as complete: with 5 keys it
    // would be 32 - 1 = 31, five ones. KEY_COUNT must stay below the number of bits in an unsigned
    // int.
    r.present = (1u << ItemRecord::KEY_COUNT) - 1;
    r.item_id = item_id_;
    r.created_at = created_at;
    r.author = author;
    r.item_lock = item_lock;
    r.item_type = item_type;
    r.title = title;
    r.revision = revision;
    r.item_tag = item_tag;
    r.docstring = docstring;
    r.code = code;
    if (todo_list.is_array() && !todo_list.empty())
        r.todo_list = todo_list; // else the record's own empty list
    // The live tree wins over the stored `parent_id`, which may be out of date after a move; the
    // stored one is used only for an item without a parent item.
    if (const BaseItem* p = parent_base_item())
        r.parent_id = p->item_id();
    else
        r.parent_id = parent_id;
    r.path = path;
    r.item_suppress = item_suppress;
    r.item_modifire = item_modifire;
    r.line = line;
    r.module_id = module_id;
    r.g_flag = g_flag;
    r.r_flag = r_flag;
    r.is_folded = is_folded;
    // Relative to the parent item, so this is a place on the canvas only for a root.
    r.x = double(pos().x());
    r.y = double(pos().y());
    r.color = ColorMap::name_of(color);
    r.comment = comment;
    r.icon_text = icon_text;
    r.layout = layout;
    r.package_path = package_path;
    return r;
}

ordered_json BaseItem::get_item_data() const { return get_record().to_json(); }

// Nests the subtree under "children" in row order. A leaf has no such key at all, so a reader must
// accept its absence.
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

// The keys match those `refresh_item_data` looks for when an edit comes back, so renaming one here
// would make that edit pass unnoticed. The way back reads fewer fields than are sent.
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
        // An entry that is not a list becomes an empty row. Cells that are not strings are shown
        // as JSON text: the number 3 becomes "3" and null becomes "null".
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
    if (ItemKinds::is_root(item_type)) {
        m["layout"] = layout;
        m["package_path"] = package_path;
    }
    return m;
}

void BaseItem::apply_record(const ordered_json& r) {
    if (r.is_object())
        apply_record(ItemRecord::from_json(r));
}

// The record is taken by value because its fields are moved out of it. `item_type` is left alone:
// foldability and the default colour were chosen from the kind in the constructor. Layout is up to
// the caller.
void BaseItem::apply_record(ItemRecord r) {
    using K = ItemRecord;
    // a field takes the record's value only when the key was there with the right type
    auto take = [&r](K::Key key, auto& value, auto& field) {
        if (r.holds(key))
            field = std::move(value);
    };
    // Goes through the setter so that bus and scene follow; an empty identifier in a record never
    // erases the one in use.
    if (r.holds(K::ItemId) && !r.item_id.isEmpty())
        set_item_id(r.item_id);
    take(K::CreatedAt, r.created_at, created_at);
    take(K::Author, r.author, author);
    take(K::ItemLock, r.item_lock, item_lock);
    take(K::Title, r.title, title);
    take(K::Revision, r.revision, revision);
    take(K::ItemTag, r.item_tag, item_tag);
    take(K::Docstring, r.docstring, docstring);
    take(K::Code, r.code, code);
    take(K::TodoList, r.todo_list, todo_list);
    // A record without a parent keeps the `parent_id` already known instead of clearing it.
    if (r.holds(K::ParentId) && r.parent_id)
        parent_id = std::move(r.parent_id);
    take(K::Path, r.path, path);
    take(K::ItemSuppress, r.item_suppress, item_suppress);
    // Only an empty value or one of the three known modifiers is taken; with "public", for
    // example, the field stays as it was.
    if (r.item_modifire.isEmpty() || is_modifier(r.item_modifire))
        take(K::ItemModifire, r.item_modifire, item_modifire);
    // The record's wider number is brought into the range of int before the cast: -5 becomes 0 and
    // 3000000000 becomes 2147483647.
    if (r.holds(K::Line))
        line = int(std::clamp<long long>(r.line, 0, INT_MAX));
    take(K::ModuleId, r.module_id, module_id);
    take(K::GFlag, r.g_flag, g_flag);
    take(K::RFlag, r.r_flag, r_flag);
    take(K::IsFolded, r.is_folded, is_folded);
    if (r.holds(K::Color)) {
        // a restore meets one colour name after another: the last one read is kept
        // rather than parsed again
        static thread_local std::pair<QString, QColor> last;
        // A null first member means that nothing was read yet. That is why a null colour is stored
        // as an empty string: it then counts as read, and the next null colour compares equal to
        // it and is not parsed again.
        if (last.first.isNull() || r.color != last.first)
            last = {r.color.isNull() ? QString("") : r.color, QColor::fromString(r.color)};
        // A name that is no colour leaves the item with the colour it had.
        if (last.second.isValid())
            color = last.second;
    }
    take(K::Comment, r.comment, comment);
    take(K::IconText, r.icon_text, icon_text);
    take(K::Layout, r.layout, layout);
    take(K::PackagePath, r.package_path, package_path);
    // A fold state in the record is dropped for kinds that cannot fold; they could never be
    // unfolded again.
    if (!is_foldable)
        is_folded = false;
    // A missing coordinate keeps its current value, so a record may carry just one of the two.
    setPos(r.holds(K::X) ? r.x : pos().x(), r.holds(K::Y) ? r.y : pos().y());
    // The position now comes from the record and not from the layout, so the next layout must
    // place the item even if its row is unchanged.
    laid_out_y_ = -1;
}

// Expects a list of identifier and map, and ignores anything else or a foreign identifier. A
// locked or suppressed item refuses the edit as a whole, before any field is touched.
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
    // A missing key leaves the field alone, while a key with an empty text clears it.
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
    // Remembered before the copy, since only a docstring that really changed may be written into
    // the code.
    const QString docstring_before = docstring;
    copy("docstring", docstring);
    // Taken over before the root's layout is looked at below, so an edit that switches a root to
    // "source" already counts for the docstring sent with it.
    if (ItemKinds::is_root(item_type))
        copy("layout", layout);
    // written back as it was read, the text is what reaches the file: the docstring goes into it
    const BaseItem* root = get_root();
    const bool into_code = docstring != docstring_before && root && root->layout == QLatin1String("source");
    if (into_code)
        code = ItemCode::with_docstring(code, item_type, docstring);
    // The list is replaced as a whole, not merged: rows missing from the edit are gone, and a
    // value that is not a list leaves it empty. Cells are stored as strings whatever they were
    // before.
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
        // The field's own key wins; the longer name is looked at only when that key is missing.
        if (auto it = m.constFind(key); it != m.constEnd())
            field = it->toBool();
        else if (auto alt_it = m.constFind(alt); alt_it != m.constEnd())
            field = alt_it->toBool();
    };
    flag("g_flag", "green_flag", g_flag);
    flag("r_flag", "red_flag", r_flag);
    update_tooltip();
    update();
    // Sent last, when fields and tooltip are final, and only if the docstring went into the code;
    // other edits do not touch the code.
    if (DesignScene* s = into_code ? design_scene() : nullptr)
        emit s->item_code_changed(item_id_);
}

// ---- bus ----

void BaseItem::sender(const QString& command, const QVariant& payload, const QString& channel) {
    get_bus().send(channel, command, payload);
}

void BaseItem::sender(const QString& command) { get_bus().send("BaseItem", command); }

namespace {
// (identifier, code) payloads of the editor and the external-editor watcher
std::optional<QString> code_for(const BaseItem* item, const QVariant& payload) {
    // Both list types are accepted, as `toList` converts a string list too. A wrong shape or
    // identifier gives no value, whereas an empty code does give one, which `item_code_body` then
    // ignores.
    if (payload.typeId() != QMetaType::QVariantList && payload.typeId() != QMetaType::QStringList)
        return std::nullopt;
    const QVariantList pair = payload.toList();
    if (pair.size() != 2 || pair[0].toString() != item->item_id())
        return std::nullopt;
    return pair[1].toString();
}
} // namespace

void BaseItem::reciver(const BusMessage& m) {
    // Only messages that name this item arrive here (the bus routes by identifier).
    if (m.channel == QLatin1String("InspectorDock") && m.command == QLatin1String("refresh_item_data")) {
        refresh_item_data(m.payload);
    } else if (m.channel == QLatin1String("CodeEditorWindow") && m.command == QLatin1String("returned-code")) {
        if (auto text = code_for(this, m.payload)) {
            item_code_body(*text);
            // Runs after the new code is stored, because the search has to see it. Only code
            // returned by the editor triggers it; the external update below stores the code alone.
            if (DesignScene* s = design_scene())
                s->find_parent_classes_and_set_modifier();
        }
    } else if (m.channel == QLatin1String("DesignScene") && m.command == QLatin1String("external_code_update")) {
        if (auto text = code_for(this, m.payload))
            item_code_body(*text);
    }
}

// ---- icons, title, tooltip ----

void BaseItem::set_second_icon(const QString& value) {
    if (value == "lock")
        second_icon_ = "lock.svg";
    else if (value == "suppress")
        second_icon_ = "suppress.svg";
    else
        second_icon_.clear();
    update();
}

bool BaseItem::is_modifier(const QString& value) {
    return value == QLatin1String("private") || value == QLatin1String("protect") ||
           value == QLatin1String("parent");
}

// Sets the modifier as well as its icon, and any unknown word clears both. The modifier doubles as
// the icon's file name: "private" gives "private.svg".
void BaseItem::set_third_icon(const QString& value) {
    if (is_modifier(value)) {
        item_modifire = value;
        third_icon_ = value + ".svg";
        third_icon_visible_ = true;
    } else {
        item_modifire.clear();
        third_icon_.clear();
        third_icon_visible_ = false;
    }
    update();
}

// Roots and entry points keep their title, and so does an item whose code yields no name.
// Otherwise title and modifier both follow the name found in the code.
void BaseItem::item_title_and_modifire_refresh(const QString& new_code) {
    if (!ItemKinds::is_root(item_type) && item_type != "Entry Point") {
        const std::optional<QString> name = ItemCode::name(new_code, item_type);
        if (name && !name->isEmpty()) {
            title = *name;
            const QString t = title.trimmed();
            // The order of the tests matters because each prefix contains the next: "__init__"
            // gets no modifier, "__load" is private, "_load" is protect and "load" gets none.
            // Tested later, "__init__" would end up private.
            if (t.startsWith("__") && t.endsWith("__"))
                set_third_icon("");
            else if (t.startsWith("__"))
                set_third_icon("private");
            else if (t.startsWith("_"))
                set_third_icon("protect");
            else
                set_third_icon("");
        }
    }
    update();
}

QString BaseItem::build_tooltip() const { return ItemTooltip::build(*this); }

void BaseItem::update_tooltip() {
    setToolTip(build_tooltip());
    tooltip_ = TooltipState::Built;
}

// Only marks the text as outdated; it is built when `ensure_tooltip` next asks for it, so a run of
// changes costs one build.
void BaseItem::invalidate_tooltip() { tooltip_ = TooltipState::Stale; }

// Builds an outdated text in full. An item that never had one gets two plain lines, set once, and
// a text already built is left alone.
void BaseItem::ensure_tooltip() {
    if (tooltip_ == TooltipState::Stale)
        update_tooltip();
    else if (tooltip_ == TooltipState::Plain && toolTip().isEmpty())
        setToolTip(QStringLiteral("Type: %1\nTitle: %2").arg(item_type, title));
}

void BaseItem::_set_highlight(bool on) {
    if (_highlight == on)
        return;
    _highlight = on;
    update();
}

// Qt hovers every ancestor of the item under the pointer too: only the item whose own box
// holds the pointer lights up.
void BaseItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
    // Tested against the item's own box, not its wider bounding rectangle. If it lights up, the
    // ancestors are switched off, since they received the hover event as well.
    _set_hover(shape().contains(event->pos()));
    if (_hover)
        for (BaseItem* up = parent_base_item(); up; up = up->parent_base_item())
            up->_set_hover(false);
    QGraphicsObject::hoverEnterEvent(event);
}

void BaseItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    // back from a child onto this box, or off it onto a child's link
    _set_hover(shape().contains(event->pos()));
    QGraphicsObject::hoverMoveEvent(event);
}

void BaseItem::_set_hover(bool on) {
    if (_hover == on)
        return;
    _hover = on;
    update();
}

void BaseItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
    _hover = false;
    update();
    QGraphicsObject::hoverLeaveEvent(event);
}

// ---- drawing ----

QRectF BaseItem::boundingRect() const {
    // the selection border, the ports and the children mark reach outside the box
    return QRectF(-NodeItem::SIZE / 2, -2, ROW_WIDTH + NodeItem::SIZE, ROW_HEIGHT + 10);
}

// Smaller than the bounding rectangle, which Qt would use by default: the margin for border and
// ports must not react to clicks or hover as if it were the box.
QPainterPath BaseItem::shape() const {
    QPainterPath p;
    p.addRect(QRectF(0, 0, ROW_WIDTH, ROW_HEIGHT));
    return p;
}

// Ports are made on first use and always as a pair, so a set `left_node_` tells that the right one
// exists too; `remove_all_connections` relies on this.
void BaseItem::ensure_ports() {
    if (left_node_)
        return;
    left_node_ = new NodeItem("left", this);
    right_node_ = new NodeItem("right", this);
    left_node_->setPos(NodeItem::position(true));
    right_node_->setPos(NodeItem::position(false));
    update(); // the ports draw themselves from now on
}

NodeItem* BaseItem::left_node() {
    ensure_ports();
    return left_node_;
}

NodeItem* BaseItem::right_node() {
    ensure_ports();
    return right_node_;
}

bool BaseItem::is_child_of_selected() const {
    for (const BaseItem* p = parent_base_item(); p; p = p->parent_base_item())
        if (p->isSelected())
            return true;
    return false;
}

void BaseItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    // The painter object is made on the first paint, so an item that is never drawn has none.
    if (!painter_)
        painter_ = std::make_unique<ItemPainter>();
    painter_->paint(painter, *this, option ? option->levelOfDetailFromTransform(painter->worldTransform()) : 1.0);
}

QVariant BaseItem::itemChange(GraphicsItemChange change, const QVariant& value) {
    if (change == ItemPositionChange && !parentItem()) {
        // a root being dragged jumps from grid point to grid point
        DesignScene* s = design_scene();
        // The value returned replaces the position Qt was about to set. Snapping needs an item of
        // this type to hold the mouse, so positions set from code, such as those of a record, are
        // normally kept exactly.
        if (s && s->mouseGrabberItem() && s->mouseGrabberItem()->type() == Type)
            return s->snap_to_grid(value.toPointF());
    } else if (change == ItemSceneChange) {
        // Sent before the move, while `scene()` is still the old scene; the branch below runs
        // after it, when `scene()` is already the new one. The two cannot be merged.
        if (auto* old_scene = design_scene())
            old_scene->_unregister_item(this);
    } else if (change == ItemSceneHasChanged) {
        if (auto* new_scene = design_scene())
            new_scene->_register_item(this);
    }
    return QGraphicsObject::itemChange(change, value);
}

// ---- interaction ----

void BaseItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !parent_base_item()) {
        // The flag is set anew at each press on a root, so a lock changed since the last drag
        // takes effect before the mouse moves.
        if (item_lock) {
            setFlag(ItemIsMovable, false);
            sender("statusbar", QVariantList{QString("The item is locked, you must unlock it first.")});
        } else {
            setFlag(ItemIsMovable, true);
            sender("statusbar", QVariantList{QString()});
        }
        event->accept();
    }
    update_tooltip();
    QGraphicsObject::mousePressEvent(event);
}

void BaseItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    // The base class moves the item first; the connections then read the new positions.
    QGraphicsObject::mouseMoveEvent(event);
    update_all_connections();
}

void BaseItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    QGraphicsObject::mouseReleaseEvent(event);
    // A locked or suppressed item is not sent to the inspector, in line with `refresh_item_data`,
    // which would refuse its edits.
    if (!item_lock && !item_suppress)
        sender("dock", data_for_inspector_dock());
    update_all_connections();
    update();
}

void BaseItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        if (!external_guard_) {
            // Set before the call, because a warning shown in there runs an event loop that could
            // deliver another double click. A repeat within 1000 ms is ignored, and with the item
            // as context the timer never fires after its deletion.
            external_guard_ = true;
            open_external_editor();
            QTimer::singleShot(1000, this, [this] { external_guard_ = false; });
        }
    } else {
        item_code_editor();
    }
    QGraphicsObject::mouseDoubleClickEvent(event);
}

// The result is an answer only for "question", where true means Yes; the other types return true
// once the dialog is closed.
bool BaseItem::message_dialog(const QString& title, const QString& message, const QString& type,
                              const QString& detailed) {
    // the dialog interface has no expandable area: the details follow the text
    const QString text = detailed.isEmpty() ? message : message + "\n\n" + detailed;
    if (type == "question")
        return dialogs().question(nullptr, title, text) == QMessageBox::Yes;
    if (type == "warning")
        dialogs().warning(nullptr, title, text);
    else if (type == "error")
        dialogs().critical(nullptr, title, text);
    else
        dialogs().information(nullptr, title, text);
    return true;
}

void BaseItem::item_code_editor() {
    if (item_lock || item_suppress) {
        message_dialog("Code Editor", "Item is Lock or Suppress", "warning");
        return;
    }
    // The values are told apart by position alone, so their order is part of the contract. Edited
    // code comes back through `reciver` as identifier and code.
    sender("editor", QVariantList{item_id_, title, item_type, code, item_lock, line});
}

void BaseItem::open_external_editor() {
    if (item_lock || item_suppress) {
        message_dialog("Code Editor", "Item is Lock or Suppress", "warning");
        return;
    }
    QVariantMap m;
    m["item_id"] = item_id_;
    m["module_id"] = module_id;
    m["item_title"] = title;
    m["item_type"] = item_type;
    m["item_code"] = code;
    m["item_line"] = line;
    sender("open_external_editor", m);
}

// Takes over code that comes back from an editor. Under a root with the "source" layout the
// docstring field mirrors the code; otherwise a docstring found in it is added to the field. Empty
// code is ignored, so an item cannot be blanked this way.
void BaseItem::item_code_body(const QString& new_code) {
    if (new_code.isEmpty())
        return;
    const BaseItem* root = get_root();
    const bool as_read = root && root->layout == QLatin1String("source");
    const ItemCode::Returned returned = ItemCode::returned_code(new_code, item_type, as_read);
    const QString doc = returned.docstring.value_or(QString());
    if (as_read) {
        // the field shows the docstring the file holds, also none; one that cannot be read
        // leaves the field as it was, and the user is told
        if (returned.docstring)
            docstring = doc;
        else if (DesignScene* s = design_scene())
            s->status(QString("\u26a0\ufe0f Docstring field of %1 unchanged: %2").arg(title, returned.why_unread));
    } else if (!doc.trimmed().isEmpty() && !docstring.contains(doc.trimmed())) {
        // Reached only if the field does not already contain the text, so returning the same code
        // twice adds one entry, not two. The C locale keeps month names English whatever the
        // user's language is.
        const QString stamp = QLocale::c().toString(QDateTime::currentDateTime(), "dd MMM yy | HH:mm:ss");
        docstring += "\n[" + stamp + "]:\n" + doc;
    }
    code = returned.code;
    item_title_and_modifire_refresh(code);
    update();
    // Sent at the end, so that listeners find code, title, modifier and docstring already in
    // agreement.
    if (DesignScene* s = design_scene())
        emit s->item_code_changed(item_id_);
}

// Only asks for the deletion by sending a pointer to itself; nothing is removed here.
void BaseItem::delete_item() { sender("delete", QVariant::fromValue<QObject*>(this)); }

void BaseItem::update_all_connections() {
    auto refresh = [](BaseItem* item) {
        // Reads the fields instead of calling `left_node()`, which would create ports on each item
        // visited. Descendants are refreshed too, as they move along with this item.
        for (NodeItem* node : {item->left_node_, item->right_node_})
            if (node)
                for (ConnectionItem* c : std::as_const(node->connections))
                    c->update_position();
    };
    refresh(this);
    for (BaseItem* d : get_all_descendants())
        refresh(d);
}

void BaseItem::remove_all_connections() {
    if (!left_node_)
        return;
    // a connection from one of the item's ports to the other is in both lists: it goes once
    QList<ConnectionItem*> all = left_node_->connections;
    for (ConnectionItem* c : std::as_const(right_node_->connections))
        if (!all.contains(c))
            all.append(c);
    DesignScene* s = design_scene();
    // Walks the collected copy, because removing a connection may change the lists of the ports
    // while the loop runs.
    for (ConnectionItem* c : all) {
        if (s)
            s->remove_connection(c);
        else
            c->detach();
    }
}

// Qt does not select an invisible item, so rows hidden under a folded one stay unselected although
// the recursion reaches them.
void BaseItem::set_selected_recursive(bool on) {
    setSelected(on);
    for (BaseItem* c : children)
        c->set_selected_recursive(on);
    update();
}

// A suppressed item ignores the call and shields its subtree from it, so an item is not put into
// both states here.
void BaseItem::toggle_lock(bool on) {
    if (item_suppress)
        return;
    item_lock = on;
    if (on) {
        set_second_icon("lock");
    } else {
        set_second_icon("");
        // The modifier outlives the lock, so its icon can be set again from the field.
        if (!item_modifire.isEmpty())
            set_third_icon(item_modifire);
    }
    update();
    for (BaseItem* c : children)
        c->toggle_lock(on);
}

void BaseItem::toggle_suppress(bool on) {
    if (item_lock)
        return;
    const BaseItem* p = parent_base_item();
    // Under a suppressed parent an item cannot be released alone. Releasing from the parent works,
    // because its own flag is already false when its children are called below.
    if (item_suppress && p && p->item_suppress)
        return;
    item_suppress = on;
    set_second_icon(on ? "suppress" : "");
    update();
    for (BaseItem* c : children)
        c->toggle_suppress(on);
}

void BaseItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    // A right click on an unselected item makes it and its subtree the selection; on a selected
    // one it leaves a selection of several items as it is for the menu to act on.
    if (!isSelected()) {
        if (scene())
            scene()->clearSelection();
        set_selected_recursive(true);
    }
    // A menu entry may delete this item while the menu runs, so the pointer is checked before
    // going on; it turns null when the object is gone.
    QPointer<BaseItem> guard(this);
    ItemContextMenu::exec(*this, event->screenPos());
    if (guard)
        event->accept();
}
