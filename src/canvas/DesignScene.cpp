/*
 * Keeps the code items and connections of one design in registries beside Qt's own item list, and
 * carries out or passes on the operations on them. Each registered element gets a rising number,
 * and maps sorted by it give a steady scene order, while a hash finds items by identifier. Items
 * must be restored before their connections, which look up both ends by identifier;
 * sync_dict_from_scene turns the live scene back into project_dict. Bus messages enter through
 * reciver and lead to editors, code history or further messages. Clipboard, deletion records,
 * relation analysis and code generation go to helpers that receive the scene.
 */
#include "canvas/DesignScene.h"

#include "codegen/VariableScan.h"
#include "python/BackgroundRequest.h"

#include "canvas/BaseItem.h"
#include "canvas/CanvasTitles.h"
#include "canvas/FarView.h"
#include "canvas/ColorMap.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DatumItem.h"
#include "canvas/DeletionUndo.h"
#include "canvas/ItemClipboard.h"
#include "canvas/ItemIsolation.h"
#include "canvas/ConnectionRecord.h"
#include "canvas/ItemKinds.h"
#include "canvas/ItemRecord.h"
#include "canvas/NodeItem.h"
#include "canvas/SaveOrder.h"
#include "canvas/SceneCodegen.h"
#include "canvas/SceneRelations.h"
#include "core/Bus.h"
#include "core/Dialogs.h"
#include "core/JsonVariant.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsSceneHelpEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QLocale>
#include <QPainter>
#include <QPixmapCache>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

using nlohmann::ordered_json;

DesignScene::DesignScene(QObject* parent)
    : DesignScene(StatusCallback(), ordered_json(), QString(), parent) {}

// Prepares a scene around the project document but builds no item from it. A document that is not
// an object is replaced by an empty one, and a list that is missing or of the wrong type becomes
// an empty array, so both keys always hold arrays afterwards.
DesignScene::DesignScene(StatusCallback status_cb, const ordered_json& document, const QString& file_path,
                         QObject* parent)
    : QGraphicsScene(parent), project_status_bar(std::move(status_cb)), oop_file_path(file_path) {
    project_dict = document.is_object() ? document : ordered_json::object();
    if (!project_dict.contains("items") || !project_dict["items"].is_array())
        project_dict["items"] = ordered_json::array();
    if (!project_dict.contains("connections_list") || !project_dict["connections_list"].is_array())
        project_dict["connections_list"] = ordered_json::array();
    // A fixed rectangle keeps Qt from growing the scene as items move; coordinates run from -50000
    // to 50000 on both axes.
    setSceneRect(-50000, -50000, 100000, 100000);
    // every item keeps its drawing as a device pixmap (BaseItem): a full view of them must fit
    if (QPixmapCache::cacheLimit() < 64 * 1024)
        QPixmapCache::setCacheLimit(64 * 1024);
    setBackgroundBrush(QColor(245, 245, 245));
    // a project opens under the settings of the moment
    ColorMap::invalidate();
    apply_settings();
    get_bus().listen(this, [this](const BusMessage& m) { reciver(m); });
    add_origin_marker();
}

DesignScene::~DesignScene() {
    // This comes first so that register and unregister calls made while items die return at once:
    // the registries stay as they are and item_removed is not emitted.
    closing_ = true;
    get_bus().disconnect_listener(this);
    delete isolate_items_widget.data(); // it searches this scene
    // Items not yet polished sit in a list Qt searches for every removed item; the queued
    // polish empties it (a command-line run never enters the event loop to run it).
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    clear(); // items die while the scene is still a DesignScene
}

void DesignScene::status(const QString& text) const {
    if (project_status_bar)
        project_status_bar(text);
}

// ---- identity ----

QString DesignScene::generate_unique_id() {
    // The clock moves in milliseconds and six hex digits leave 16,777,216 values, so the result
    // alone is not unique. unique_id tests it against the identifiers already taken.
    const double seconds = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    const QByteArray text = QByteArray::number(seconds, 'f', 6);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(6));
}

QString DesignScene::new_unique_id() const {
    return unique_id([this](const QString& id) { return items_by_id_.contains(id); });
}

// The predicate decides what counts as a clash, so the same drawing works outside a scene. It must
// turn down at least some identifiers as not taken, because the loop has no other way to end.
QString DesignScene::unique_id(const std::function<bool(const QString&)>& taken) {
    QString id = generate_unique_id();
    // Within one clock reading the digest repeats: salt it until it is free.
    while (taken(id)) {
        const QByteArray salt = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ":" +
                                QByteArray::number(QRandomGenerator::global()->generate64());
        id = QString::fromLatin1(QCryptographicHash::hash(salt, QCryptographicHash::Sha256).toHex().left(6));
    }
    return id;
}

QString DesignScene::generate_time_stamp() {
    return QLocale::c().toString(QDateTime::currentDateTime(), "dddd | dd MMMM yyyy | HH:mm:ss");
}

BaseItem* DesignScene::item_by_id(const QString& item_id) const {
    return items_by_id_.value(item_id, nullptr);
}

void DesignScene::reserve_items(qsizetype count) {
    // The count comes on top of the items already present. Reserving ahead spares the tables
    // repeated growth while many items are added, and changes nothing that a lookup returns.
    items_by_id_.reserve(items_by_id_.size() + count);
    order_of_.reserve(order_of_.size() + count);
    get_bus().reserve_addressed(count);
}

QStringList DesignScene::get_parents_hierarchy(const QString& item_id) const {
    QStringList titles;
    // The walk starts at the item itself and ends at its root, so an item C in B in A gives C, B,
    // A. An unknown identifier gives an empty list.
    for (BaseItem* item = item_by_id(item_id); item; item = item->parent_base_item())
        titles.append(item->title);
    return titles;
}

QList<BaseItem*> DesignScene::code_items() const {
    QList<BaseItem*> out;
    // The map is sorted by registration number, so walking it gives scene order without asking Qt
    // for its item list.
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

QList<BaseItem*> DesignScene::items_in_save_order() const {
    std::vector<BaseItem*> in_scene_order;
    in_scene_order.reserve(items_in_order_.size());
    for (const auto& [order, item] : items_in_order_)
        in_scene_order.push_back(item);
    // save_order sees items only through these functions: path length, vertical position, parent
    // and children. The last one names a reference as its return type, so that the list of
    // children is not copied at each call.
    const std::vector<BaseItem*> saved = save_order(
        in_scene_order, [](const BaseItem* item) { return item->path.size(); },
        [](const BaseItem* item) { return item->pos().y(); },
        [](const BaseItem* item) { return item->parent_base_item(); },
        [](const BaseItem* parent) -> const QList<BaseItem*>& { return parent->children; });
    return QList<BaseItem*>(saved.begin(), saved.end());
}

QList<ConnectionItem*> DesignScene::saved_connections() const {
    // A connection still being drawn has no end node, and a port may have no owning item. Both
    // kinds are left out here, because get_connection_data would give null for them.
    QList<ConnectionItem*> out;
    for (const auto& [order, c] : connections_)
        if (c->end_node && c->start_node && c->start_node->owner_item() && c->end_node->owner_item())
            out.append(c);
    return out;
}

void DesignScene::sync_dict_from_scene() {
    // Both lists are built aside and replace the old ones whole, so records of removed items do
    // not linger. Other keys of project_dict keep their values.
    ordered_json items = ordered_json::array();
    for (BaseItem* item : items_in_save_order())
        items.push_back(item->get_item_data());
    project_dict["items"] = std::move(items);
    ordered_json links = ordered_json::array();
    for (ConnectionItem* c : saved_connections())
        links.push_back(c->get_connection_data());
    project_dict["connections_list"] = std::move(links);
}

namespace {
// Gives each element the place it had, where no other element holds it now.
template <typename T>
void restore_places(std::map<quint64, T*>& by_place, QHash<T*, quint64>& place_of, quint64& next,
                    const std::vector<std::pair<T*, quint64>>& places) {
    // All listed elements leave the map before one is placed. Otherwise a swap would fail: with A
    // at 5 and B at 6, A could not take 6 while B still held it.
    for (const auto& [element, place] : places)
        if (auto it = place_of.find(element); it != place_of.end())
            by_place.erase(it.value());
    for (const auto& [element, place] : places) {
        auto it = place_of.find(element);
        if (it == place_of.end())
            continue;
        // A place not below next is refused, because the counter would later give the same number
        // to a new element. If next is 12 and another element holds place 7, the element that
        // wanted 7 gets 12 and next becomes 13.
        quint64 given = place;
        if (place >= next || !by_place.emplace(place, element).second) {
            given = next++;
            by_place.emplace(given, element);
        }
        it.value() = given;
    }
}
} // namespace

void DesignScene::restore_scene_order(const std::vector<std::pair<BaseItem*, quint64>>& places) {
    // Items and connections draw new numbers from one counter but live in separate maps, so only
    // elements of the same kind compete for a place.
    restore_places(items_in_order_, order_of_, next_order_, places);
}

void DesignScene::restore_connection_order(const std::vector<std::pair<ConnectionItem*, quint64>>& places) {
    restore_places(connections_, connection_order_, next_order_, places);
}

void DesignScene::_register_item(BaseItem* item) {
    if (closing_ || order_of_.contains(item))
        return;
    // An item already registered was turned away above and keeps its first number, so a repeated
    // call does not move it to the end of the scene order.
    const quint64 order = next_order_++;
    items_in_order_.emplace(order, item);
    order_of_.insert(item, order);
    // An item that registers later with the same identifier takes over this entry, which is why
    // the code that removes entries first checks whom they point at.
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
    // Listeners run between two steps: the item has already left code_items, but the identifier
    // index has not yet been touched.
    emit item_removed(item->item_id());
    // The entry goes only if it points at this item, since another item may hold the same
    // identifier by now.
    if (BaseItem** id = items_by_id_.find(item->item_id()); id && *id == item)
        items_by_id_.remove(item->item_id());
    // its markers leave with it
    datums_.forget(item);
}

// Moves the index entry from the old identifier to the present one, so it must be called after the
// item has changed. An unregistered item is skipped, because _register_item indexes it under the
// identifier it has then.
void DesignScene::_item_id_changed(BaseItem* item, const QString& old_id) {
    if (closing_ || !order_of_.contains(item))
        return;
    if (BaseItem** id = items_by_id_.find(old_id); id && *id == item)
        items_by_id_.remove(old_id);
    if (!item->item_id().isEmpty())
        items_by_id_.insert(item->item_id(), item);
}

// ---- bus ----

void DesignScene::sender(const QString& command, const QVariant& payload, const QString& channel) {
    get_bus().send(channel, command, payload);
}

// Selects the action by channel and command, and ignores whatever matches no branch. Editor
// requests open editors, saved code goes into code_history, and remove_code_operations is sent on
// under the scene's own default channel.
void DesignScene::reciver(const BusMessage& m) {
    if (m.channel == QLatin1String("BaseItem") && m.command == QLatin1String("open_external_editor")) {
        external_editor(m.payload.toMap());
    } else if (m.channel == QLatin1String("BaseItem") && m.command == QLatin1String("editor")) {
        // the request is the item's; the parents go on a copy
        QVariantList request = m.payload.toList();
        // The item's identifier leads the request, and its title followed by those of its
        // ancestors goes to the end. A request that has seven entries or more passes unchanged,
        // and so does an empty one, which has no identifier to look up.
        if (request.size() < 7 && !request.isEmpty())
            request.append(QVariant(get_parents_hierarchy(request.front().toString())));
        item_code_editor(request);
    } else if (m.channel == QLatin1String("CodeEditorWindow")) {
        // Code enters the history only from a payload of exactly two entries, the identifier and
        // the text.
        const QVariantList pair = m.payload.toList();
        if (m.command == QLatin1String("save_code") && pair.size() == 2)
            code_history.add(pair[0].toString(), pair[1].toString());
        else if (m.command == QLatin1String("editor_closed"))
            code_editors.remove(Bus::first_text(m.payload));
        else if (m.command == QLatin1String("remove_code_operations"))
            sender("remove_code_operations", m.payload);
    } else if (m.channel == QLatin1String("VariableTableWindow") &&
               m.command == QLatin1String("item clicked")) {
        open_selcted_item_editor(Bus::first_text(m.payload));
    }
}

// All scenes share one static creator function, returned by reference so that it can be assigned
// from elsewhere. While it is empty, var_inspector opens nothing.
DesignScene::VarInspectorFactory& DesignScene::var_inspector_factory() {
    static VarInspectorFactory factory;
    return factory;
}

void DesignScene::var_inspector() {
    // A visible window is brought forward as it stands, without reading the design again.
    if (var_inspector_window && var_inspector_window->isVisible()) {
        var_inspector_window->raise();
        var_inspector_window->activateWindow();
        return;
    }
    if (!var_inspector_factory())
        return;
    QWidget* window = var_inspector_factory()(views().isEmpty() ? nullptr : views().first());
    if (!window)
        return;
    var_inspector_window = window;
    window->show();

    // a snapshot of the items: the helper reads it while the window goes on
    const QList<BaseItem*> order = code_items();
    // Parents are noted as positions in the snapshot instead of pointers: a child of the third
    // item gets 2 and a root gets -1. The data then stays usable if scene items are deleted before
    // the answer comes.
    QHash<const BaseItem*, int> index;
    index.reserve(order.size());
    for (int i = 0; i < order.size(); ++i)
        index.insert(order[i], i);
    auto items = std::make_shared<std::vector<VariableSource>>();
    items->reserve(size_t(order.size()));
    for (const BaseItem* item : order)
        items->push_back({item->item_type, item->title, item->item_id(), item->module_id, item->code,
                          index.value(item->parent_base_item(), -1)});
    // The reply handler captures the items and the batch through shared pointers, so both outlive
    // this method. It needs them together to turn the entries found per body back into rows per
    // item.
    auto batch = std::make_shared<VariableScan::Batch>(VariableScan::batch(*items));
    QPointer<QWidget> target = window;
    QPointer<DesignScene> guard(this);
    auto show = [target](const std::vector<VariableRow>& rows) {
        // The window may be gone when the answer arrives; the QPointer is then null and the rows
        // are dropped.
        if (!target)
            return;
        if (rows.empty())
            dialogs().information(target, "Info", "No variables found in the selected items");
        else
            QMetaObject::invokeMethod(target, "load_table_data", Q_ARG(QVariantList, VariableScan::to_variant(rows)));
    };
    // Without a body to read no helper is asked, and the empty result leads straight to the
    // message about no variables.
    if (batch->bodies.isEmpty()) {
        show({});
        return;
    }
    // distinct bodies in chunks, each read by its own helper at once
    var_scan_ = BackgroundRequest::begin(
        window, window, {"Variable Inspector", "Reading the variables of the design...", 30000});
    var_scan_->ask_each(
        "body_variables", VariableScan::request_params(batch->bodies, python_helper_count()),
        [guard, items, batch, show](const std::vector<PythonService::Reply>& replies) {
            QString error;
            const auto found = VariableScan::entries_of(replies, batch->bodies.size(), &error);
            if (!error.isEmpty()) {
                // nothing could be read; an "Info" box would wrongly say the code has no variables
                if (guard)
                    guard->status(QString::fromUtf8("\u26A0\uFE0F Python is not available for the variable inspector: ") +
                                  error);
                return;
            }
            show(VariableScan::rows_from(*items, *batch, found));
        });
}

// A scan that was never started counts as not running.
bool DesignScene::var_inspector_running() const { return var_scan_ && !var_scan_->finished(); }

DesignScene::ExternalEditingFactory& DesignScene::external_editing_factory() {
    static ExternalEditingFactory factory;
    return factory;
}

void DesignScene::external_editor(const QVariantMap& record) {
    // The editing object is made at the first request and reused for later ones. If there is no
    // factory, or it returns nothing, the request is dropped.
    if (!external_editing_ && external_editing_factory())
        external_editing_ = external_editing_factory()(this);
    if (external_editing_)
        external_editing_->open(record);
}

// Items too: a scene waiting for deletion must not answer messages meant for the items
// of the next design, which may carry the same identifiers.
void DesignScene::disconnect_bus() {
    Bus& bus = get_bus();
    bus.disconnect_listener(this);
    for (BaseItem* item : code_items())
        bus.disconnect_listener(item, item->item_id());
}

// ---- settings, drawing ----

void DesignScene::apply_settings() {
    const Settings& s = get_settings();
    const QVariant g = s.get("grid_size");
    // toInt gives 0 for text that is no number, so such a value falls back to 30 just as a
    // missing, zero or negative one does.
    grid_size = g.isValid() && g.toInt() > 0 ? g.toInt() : 30;
    grid_color = s.grid_color();
    invalidate(sceneRect(), BackgroundLayer);
}

// Gives the multiple of the grid at or below the truncated edge. The double remainder is needed
// because % keeps the sign in C++: for -17 and grid 30 it is -17, then 13 after adding 30, and the
// result is -30. For 47 the remainder is 17 and the result 30.
long long DesignScene::grid_start(qreal edge, int grid) {
    const long long g = std::max(1, grid);
    const long long v = static_cast<long long>(edge); // truncated toward zero
    return v - ((v % g) + g) % g;
}

void DesignScene::drawBackground(QPainter* painter, const QRectF& rect) {
    const bool dark = get_settings().dark_theme();
    painter->fillRect(rect, dark ? QColor(45, 45, 45) : QColor(245, 245, 245));
    const int g = std::max(1, grid_size);
    // Lines closer than a few device pixels merge into a flat tone; they are left out.
    const qreal device_spacing = g * painter->worldTransform().m11();
    if (device_spacing >= 4) {
        // Width 0 makes a cosmetic pen, which stays one device pixel wide at each zoom.
        QPen pen(grid_color, 0);
        painter->setPen(pen);
        // one-pixel lines on the pixel grid: antialiasing would only smear them, at a high price
        painter->setRenderHint(QPainter::Antialiasing, false);
        QVector<QLineF> lines;
        for (long long x = grid_start(rect.left(), g); x < rect.right(); x += g)
            lines.append(QLineF(x, rect.top(), x, rect.bottom()));
        for (long long y = grid_start(rect.top(), g); y < rect.bottom(); y += g)
            lines.append(QLineF(rect.left(), y, rect.right(), y));
        painter->drawLines(lines);
    }
    FarView::draw(painter, rect, *this);
}

void DesignScene::drawForeground(QPainter* painter, const QRectF& rect) {
    // The title painter is made at the first drawing and kept for the life of the scene.
    if (!titles_)
        titles_ = std::make_unique<CanvasTitles>();
    titles_->draw(painter, rect, *this);
}

void DesignScene::invalidate_tooltips() {
    for (const auto& [order, item] : items_in_order_)
        item->invalidate_tooltip();
}

void DesignScene::helpEvent(QGraphicsSceneHelpEvent* event) {
    // Tooltips are made on demand. This has to happen before the base class call, which shows the
    // text an item holds at that moment.
    for (QGraphicsItem* g : items(event->scenePos()))
        if (g->type() == BaseItem::Type)
            static_cast<BaseItem*>(g)->ensure_tooltip();
    QGraphicsScene::helpEvent(event);
}

void DesignScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    // the ports under the pointer exist before Qt looks for the item to hover
    ensure_ports_near(event->scenePos(), NodeItem::SIZE);
    QGraphicsScene::mouseMoveEvent(event);
}

void DesignScene::ensure_ports_near(const QPointF& p, qreal radius) {
    const QRectF area(p.x() - radius, p.y() - radius, 2 * radius, 2 * radius);
    // items returns a finished list, so child ports that ensure_ports may add do not disturb the
    // loop. Matching by bounding rectangle is enough here, since it can only reach a few items too
    // many.
    for (QGraphicsItem* g : items(area, Qt::IntersectsItemBoundingRect))
        if (g->type() == BaseItem::Type)
            static_cast<BaseItem*>(g)->ensure_ports();
}

void DesignScene::add_origin_marker() {
    QPen dashed(QColor(200, 200, 200, 100), 1, Qt::DashLine);
    auto* h = addLine(-5000, 0, 5000, 0, dashed);
    auto* v = addLine(0, -5000, 0, 5000, dashed);
    // The lines lie below items with Qt's default z value of 0, and the dot lies above them.
    h->setZValue(-100);
    v->setZValue(-100);
    auto* dot = addEllipse(-3, -3, 6, 6, Qt::NoPen, QColor(255, 0, 0));
    dot->setZValue(100);
}

void DesignScene::refresh_graphics() {
    // No element caches its drawing: repainting the whole scene repaints every one of them,
    // without asking Qt for a sorted list of 60,000 graphics items first.
    invalidate(sceneRect(), AllLayers);
    for (DatumItem* d : datums_.items())
        d->update();
    update();
    for (QGraphicsView* v : views())
        v->viewport()->update();
}

// Only a question has a real answer: true for Yes and false for other replies. The remaining types
// return true once shown, and an unknown type is shown as information.
bool DesignScene::show_message_dialog(const QString& title, const QString& message, const QString& type,
                                      const QString& detailed, QWidget* parent) {
    if (!parent && !views().isEmpty())
        parent = views().first();
    // the dialog interface has no expandable area: the details follow the text
    const QString text = detailed.isEmpty() ? message : message + "\n\n" + detailed;
    if (type == "question")
        return dialogs().question(parent, title, text) == QMessageBox::Yes;
    if (type == "warning")
        dialogs().warning(parent, title, text);
    else if (type == "error")
        dialogs().critical(parent, title, text);
    else
        dialogs().information(parent, title, text);
    return true;
}

// ---- creation ----

const QHash<QString, QStringList>& DesignScene::OOP_RULE() {
    return ItemKinds::oop_rule();
}

qreal DesignScene::snap_value(qreal v, int grid) {
    const int g = std::max(1, grid);
    // nearbyint rounds halves to the even neighbour under the default rounding mode
    return std::nearbyint(v / g) * g;
}

QPointF DesignScene::snap_to_grid(const QPointF& p) const {
    return {snap_value(p.x(), grid_size), snap_value(p.y(), grid_size)};
}

QGraphicsItem* DesignScene::first_selected_element() const {
    const QList<QGraphicsItem*> selected = selectedItems();
    if (selected.isEmpty())
        return nullptr;
    BaseItem* item = first_selected_code_item();
    // first_selected_code_item may return an item that merely owns a selected port or marker. The
    // test on isSelected rejects that case, and the selected element itself is returned instead.
    return item && item->isSelected() ? item : selected.front();
}

BaseItem* DesignScene::first_selected_code_item() const {
    const QList<QGraphicsItem*> selected = selectedItems();
    if (selected.isEmpty())
        return nullptr;
    // The selection of a subtree has no useful order: its topmost item stands for it.
    BaseItem* best = nullptr;
    quint64 best_order = 0;
    for (QGraphicsItem* g : selected) {
        if (g->type() != BaseItem::Type)
            continue;
        auto* item = static_cast<BaseItem*>(g);
        if (item->is_child_of_selected())
            continue;
        // Among the items that have no selected ancestor, the one registered first wins, so the
        // answer does not depend on the unordered list Qt returns.
        const quint64 order = order_of_.value(item, 0);
        if (!best || order < best_order) {
            best = item;
            best_order = order;
        }
    }
    if (best)
        return best;
    // a selected port or marker stands for its code item
    for (QGraphicsItem* g : selected)
        for (QGraphicsItem* p = g->parentItem(); p; p = p->parentItem())
            if (p->type() == BaseItem::Type)
                return static_cast<BaseItem*>(p);
    return nullptr;
}

// ---- sibling order ----

void DesignScene::_move_sibling(int direction) {
    const QList<QGraphicsItem*> selected = selectedItems();
    BaseItem* item = first_selected_code_item();
    if (selected.isEmpty() || !item) {
        status("Please select an item first");
        return;
    }
    BaseItem* parent = item->parent_base_item();
    if (!parent) {
        status(direction < 0 ? "Cannot move root item" : "Cannot Move Root Item");
        return;
    }
    const int index = int(parent->children.indexOf(item));
    if (index < 0) {
        status("Item not found in parent's children");
        return;
    }
    // The direction is -1 or +1. With three children, the last one has index 2, and moving it down
    // gives 3, which equals the size and is refused; moving the first up gives -1.
    const int other = index + direction;
    if (other < 0) {
        status("Cannot move up (already at top)");
        return;
    }
    if (other >= parent->children.size()) {
        status("Cannot move down (already at bottom)");
        return;
    }
    // The order of the children list is the order of the siblings, so the swap must come before
    // the tree is rebuilt from it.
    parent->children.swapItemsAt(index, other);
    parent->_rebuild_tree();
    status(QString(direction < 0 ? "Moved %1 up" : "Moved %1 down").arg(item->title));
}

void DesignScene::move_item_up() {
    _move_sibling(-1);
}
void DesignScene::move_item_down() {
    _move_sibling(+1);
}

// ---- restoring ----

BaseItem* DesignScene::restore_item(const ordered_json& record, BaseItem* parent, bool relayout) {
    if (!record.is_object())
        return nullptr;
    return restore_item(ItemRecord::from_json(record), parent, relayout);
}

// Builds one item from its record, attaches it and then applies the states that depend on its
// place in the tree. Gives nullptr when the record is no object, has no kind or names an unknown
// one. Children are not created here, so each needs its own call, after its parent if it is to be
// found by parent identifier.
BaseItem* DesignScene::restore_item(ItemRecord record, BaseItem* parent, bool relayout) {
    if (!record.is_object || !record.holds(ItemRecord::ItemType))
        return nullptr;
    // The kind is copied because the record is moved into the item below, while the kind is still
    // needed for the badge.
    const QString kind = record.item_type;
    if (!ItemKinds::is_known(kind))
        return nullptr;
    if (ItemKinds::is_root(kind)) {
        parent = nullptr; // a module always stands at the root
    } else if (!parent && record.holds(ItemRecord::ParentId) && record.parent_id) {
        // a record whose parent is gone comes back as a root at its recorded position
        parent = item_by_id(*record.parent_id);
    }
    auto* item = new BaseItem(kind, parent);
    item->apply_record(std::move(record));
    // an identifier the scene already has (or none) would misroute messages: draw a new one
    if (item->item_id().isEmpty() || (item_by_id(item->item_id()) && item_by_id(item->item_id()) != item))
        item->set_item_id(new_unique_id());
    if (parent) {
        // add_new_child may place the item anew. The recorded position is kept here and set again
        // unless the caller asked for a new layout.
        const QPointF pos = item->pos();
        parent->add_new_child(item, relayout);
        if (!relayout)
            item->setPos(pos);
        if (item->module_id.isEmpty())
            item->module_id = parent->module_id;
    } else {
        addItem(item);
        // A root without a module identifier is its own module. This has to follow set_item_id
        // above, or it could copy an identifier that is then replaced.
        if (item->module_id.isEmpty())
            item->module_id = item->item_id();
    }
    // The path depends on the ancestors, so a missing one can be worked out only after the item
    // has been attached.
    if (item->path.isEmpty())
        item->update_path_recursive();
    if (item->icon_text.isEmpty()) {
        // records come kind after kind: the last badge is kept rather than hashing the kind again
        static thread_local std::pair<QString, QString> last;
        if (last.first != kind || last.first.isNull())
            last = {kind, ItemKinds::badge(kind)};
        item->icon_text = last.second;
    }
    // decorations that follow from the record
    if (!item->item_modifire.isEmpty())
        item->set_third_icon(item->item_modifire);
    // Suppress and lock share the second icon; when both flags are set, the call for lock comes
    // last.
    if (item->item_suppress)
        item->set_second_icon("suppress");
    if (item->item_lock)
        item->set_second_icon("lock");
    if (item->is_folded) {
        // The flag goes back to false first, so that the folding call starts from an unfolded
        // item.
        item->is_folded = false;
        item->set_folded_no_layout(true);
    }
    return item;
}

ConnectionItem* DesignScene::restore_connection(const ordered_json& record) {
    if (!record.is_object())
        return nullptr;
    return restore_connection(ConnectionRecord::from_json(record));
}

// Both items must already be in the scene, otherwise nothing is made and nullptr is returned. The
// line always runs from the right port of the first item to the left port of the second.
ConnectionItem* DesignScene::restore_connection(const ConnectionRecord& record) {
    if (!record.is_object)
        return nullptr;
    BaseItem* from = item_by_id(record.from);
    BaseItem* to = item_by_id(record.to);
    if (!from || !to)
        return nullptr;
    QColor color(record.line_color);
    // An unreadable colour becomes #282828, which is 40, 40, 40, the default of ConnectionItem.
    if (!color.isValid())
        color = QColor("#282828");
    auto* c = new ConnectionItem(from->right_node(), to->left_node(), "right", color, record.line_width,
                                 Qt::PenStyle(record.line_style), record.straight_len, record.connection_id);
    addItem(c);
    c->update_position();
    return c;
}

// ---- connections ----

QList<ConnectionItem*> DesignScene::connections() const {
    QList<ConnectionItem*> out;
    out.reserve(qsizetype(connections_.size()));
    for (const auto& [order, c] : connections_)
        out.append(c);
    return out;
}

void DesignScene::_register_connection(ConnectionItem* c) {
    if (closing_ || connection_order_.contains(c))
        return;
    // The number comes from the same counter as those of items, and a repeated registration was
    // turned away above, so a connection keeps its place.
    const quint64 order = next_order_++;
    connections_.emplace(order, c);
    connection_order_.insert(c, order);
}

void DesignScene::_unregister_connection(ConnectionItem* c) {
    if (closing_)
        return;
    auto it = connection_order_.find(c);
    if (it == connection_order_.end())
        return;
    connections_.erase(it.value());
    connection_order_.erase(it);
}

bool DesignScene::remove_connection(QGraphicsItem* g) {
    if (!g || g->type() != ConnectionItem::Type)
        return false;
    auto* c = static_cast<ConnectionItem*>(g);
    // The ports must let go of the connection before it is deleted, or they would keep a pointer
    // to it. Afterwards the caller's pointer is no longer valid either.
    c->detach();
    if (c->scene() == this)
        removeItem(c);
    delete c;
    return true;
}

// Takes the item out of its parent or the scene, then deletes it; Qt deletes its child items with
// it. The pointers to the item and its descendants are invalid afterwards, and no undo record is
// made here.
void DesignScene::delete_subtree(BaseItem* item) {
    if (BaseItem* parent = item->parent_base_item()) {
        parent->remove_child(item); // takes the subtree's connections along
    } else {
        remove_connections_of_subtree(item);
        removeItem(item);
    }
    delete item;
}

void DesignScene::remove_connections_of_subtree(BaseItem* item) {
    if (!item)
        return;
    // Connections are scene elements of their own, so deleting an item does not delete them
    // through Qt. They are removed for the item and for each descendant while the tree is still
    // whole.
    item->remove_all_connections();
    for (BaseItem* d : item->get_all_descendants())
        d->remove_all_connections();
}

// ---- relation markers ----

std::vector<RelationPlanEntry> DesignScene::analyze_and_draw_connections() {
    return SceneRelations::analyze_and_draw_connections(*this);
}

void DesignScene::analyze_connections_in_window() {
    // A run still going is cancelled before its handle is replaced, so that two analyses do not
    // both draw markers.
    if (relation_run_)
        relation_run_->cancel();
    relation_run_ = SceneRelations::analyze_in_window(*this);
}

bool DesignScene::relation_analysis_running() const {
    return relation_run_ && !relation_run_->finished();
}

// ---- operations delivered by other parts ----

void DesignScene::item_copy(BaseItem* item) {
    ItemClipboard::item_copy(*this, item);
}
void DesignScene::item_cut(BaseItem* item) {
    ItemClipboard::item_cut(*this, item);
}
BaseItem* DesignScene::item_paste(BaseItem* target) {
    return ItemClipboard::item_paste(*this, target);
}

void DesignScene::delete_items_with_undo() {
    if (selectedItems().isEmpty()) {
        status("Select an item first");
        return;
    }
    // Ports, markers and connections in the selection are passed over. If nothing else is
    // selected, the method ends below without a message.
    QList<BaseItem*> selected;
    for (QGraphicsItem* g : selectedItems())
        if (g->type() == BaseItem::Type)
            selected.append(static_cast<BaseItem*>(g));
    const QList<BaseItem*> items = DeletionUndo::outermost(selected);
    if (items.isEmpty())
        return;
    // Every item is checked before the question is asked, so one locked or suppressed item stops
    // the whole deletion with nothing changed.
    for (BaseItem* item : items)
        if (item->item_lock || item->item_suppress) {
            status(QString("Cannot delete: %1 is locked/suppressed").arg(item->title));
            return;
        }
    const auto answer = dialogs().question(
        nullptr, "Confirm Delete",
        QString("Delete %1 item(s): %2?").arg(items.size()).arg(DeletionUndo::names_text(items)));
    if (answer != QMessageBox::Yes) {
        status("Delete cancelled");
        return;
    }
    // editors go first: saved code then reaches the deletion record, and a cancelled
    // editor question cancels the deletion rather than leaving an editor of a deleted item
    for (BaseItem* item : items)
        if (!close_editors_of_subtree(item)) {
            status("Delete cancelled");
            return;
        }
    // The record is read from the live tree and sent off before the first item is deleted, since
    // it needs the sibling positions and connections as they are now.
    const ordered_json record = DeletionUndo::deletion_record(*this, items);
    sender("undo", json_variant(record));
    // outermost has left no item that lies inside another, so deleting one subtree cannot free an
    // item that comes later in this list.
    for (BaseItem* item : items)
        delete_subtree(item);
    update();
    status(QString("Deleted %1 items (Ctrl+Z to undo)").arg(items.size()));
}

void DesignScene::undo_delete_items(const ordered_json& record) {
    DeletionUndo::undo(*this, record);
    refresh_graphics();
}

BaseItem* DesignScene::restore_item_from_data(const ordered_json& record, BaseItem* parent) {
    return DeletionUndo::restore_item_from_data(*this, record, parent);
}

bool DesignScene::undo_code_change(const QString& item_id) {
    if (!code_history.has(item_id)) {
        status("No history found for this item");
        return false;
    }
    // The newest version stands for the current code, so going back takes at least two. The checks
    // and the question all come before step_back, and a refusal therefore leaves the history as it
    // was.
    const QStringList versions = code_history.versions(item_id);
    if (versions.size() < 2) {
        status("No previous version to restore");
        return false;
    }
    BaseItem* item = item_by_id(item_id);
    if (!item) {
        status("Item not found");
        return false;
    }
    // Numbers count the versions still held, not all saves ever made: with three held, the box
    // shows 3 as current and 2 as the one to restore. The title is escaped because the text is
    // HTML.
    const int n = int(versions.size());
    const QString text =
        QString("<b>Restore previous code for:</b> %1<br><br><b>Current version:</b> %2<br>"
                "<b>Will restore to:</b> Version %3<br><br>"
                "<span style='color: orange;'>\u26a0\ufe0f This will replace the current code with "
                "the previous version.</span>")
            .arg(item->title.toHtmlEscaped())
            .arg(n)
            .arg(n - 1);
    if (dialogs().question(nullptr, "Confirm Undo Code", text, QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::Yes) != QMessageBox::Yes) {
        status("Undo cancelled");
        return false;
    }
    // This drops the newest version for good, so the same step cannot be redone from the history.
    const QString previous = code_history.step_back(item_id);
    item->item_code_body(previous);
    // Title and modifier are refreshed from the restored text, since an earlier version may have
    // had another signature.
    item->item_title_and_modifire_refresh(previous);
    item->update();
    // Editors are told after the item holds its new code and title, so that they do not pick up
    // the old state.
    editors_follow_items({item_id});
    refresh_graphics();
    status(QString("Code restored to previous version for: %1").arg(item->title));
    return true;
}
// This method and the ones after it only pass the scene to SceneCodegen, which lets callers work
// with the scene alone.
void DesignScene::find_parent_classes_and_set_modifier() {
    SceneCodegen::find_parent_classes_and_set_modifier(*this);
}

void DesignScene::code_merging(const QString& project_file_path, bool doc) {
    SceneCodegen::code_merging_in_window(*this, project_file_path, doc);
}

void DesignScene::find_signature_line_number() {
    SceneCodegen::find_signature_line_number(*this);
}

void DesignScene::ai_export() {
    SceneCodegen::ai_export(*this);
}
