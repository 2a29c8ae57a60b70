/*
 * Turns mouse, wheel and key input on the design canvas into changes of a DesignScene that the
 * view creates and deletes. Presses are sorted by shared state: move mode, a drag out of a port,
 * panning, placement and connection mode are tested in a fixed order, and an earlier match hides
 * the later ones. Drawing a connection takes two calls of _connection_press, with start_node and
 * current_connection holding the half-finished state between them. The zoom field mirrors the
 * view's transform, so code that scales the view must update both and emit zoom_changed. Keys pass
 * first through tree navigation, then the clipboard for several items, then the clipboard for one.
 */
#include "canvas/CanvasView.h"

#include "canvas/FarView.h"

#include "canvas/BaseItem.h"
#include "canvas/CanvasSelection.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemClipboard.h"
#include "canvas/ItemKinds.h"
#include "canvas/NodeItem.h"
#include "canvas/SelectionClipboard.h"
#include "core/Bus.h"
#include "settings/Settings.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>

namespace {
// Reads a setting as a positive number. Text that is not a number, zero and negative values all
// give the fallback, so a stored zoom_step of 0 yields 1.15 and the division 1.0 / zoom_step stays
// defined.
double setting_or(const char* key, double fallback) {
    const QVariant v = get_settings().get(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && d > 0 ? d : fallback;
}
} // namespace

CanvasView::CanvasView(StatusCallback status_cb, QWidget* parent)
    : CanvasView(std::move(status_cb), nlohmann::ordered_json(), QString(), parent) {}

// Settings are read once here, so a later change to them does not reach an existing view.
CanvasView::CanvasView(StatusCallback status_cb, const nlohmann::ordered_json& project_dict,
                       const QString& oop_file_path, QWidget* parent)
    : QGraphicsView(parent), project_status_bar(std::move(status_cb)) {
    zoom_step = setting_or("zoom_step", 1.15);
    zoom_min = setting_or("zoom_min", 0.2);
    zoom_max = setting_or("zoom_max", 5.0);
    // The cast cuts off decimals: a setting of 12.7 scrolls by 12.
    scroll_step = int(setting_or("scroll_step", 30));
    main_scene = new DesignScene(project_status_bar, project_dict, oop_file_path, this);
    setScene(main_scene);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Wheel zoom relies on this anchor to keep the scene point under the pointer in place;
    // step_zoom swaps it for the length of one call.
    setTransformationAnchor(AnchorUnderMouse);
    setViewportUpdateMode(SmartViewportUpdate);
    // Moves must arrive with no button held, because a placed item and the loose end of a
    // connection follow the pointer between clicks.
    setMouseTracking(true);
    // rubber-band selection on empty canvas, Ctrl+click adds to it
    setDragMode(RubberBandDrag);
    // An item is selected as soon as the band touches its shape; it need not be enclosed.
    setRubberBandSelectionMode(Qt::IntersectsItemShape);
    centerOn(0, 0);
}

// The far-out state is set before the base class paints, so the frame is drawn with the state that
// matches its own scale. The view is scaled but not rotated here, which makes m11 the zoom factor.
void CanvasView::paintEvent(QPaintEvent* event) {
    // far out, the scene draws the module trees itself (see FarView)
    FarView::set(*main_scene, FarView::applies(transform().m11()));
    QGraphicsView::paintEvent(event);
}

CanvasView::~CanvasView() {
    // the scene's items talk to the view's callbacks while they go
    setScene(nullptr);
    // Deleting in the destructor body matters: members such as project_status_bar are destroyed
    // only after the body ends, so the callback still exists while the items go.
    delete main_scene;
}

// The callback may be empty, and calling an empty one would throw, hence the test.
void CanvasView::_status(const QString& text) const {
    if (project_status_bar)
        project_status_bar(text);
}

// An invalid QVariant stands for "no payload" and selects the shorter send call, so a command
// without data is not sent with an empty value attached.
void CanvasView::sender(const QString& command, const QVariant& payload, const QString& channel) {
    if (payload.isValid())
        get_bus().send(channel, command, payload);
    else
        get_bus().send(channel, command);
}

// ---- lookups ----

NodeItem* CanvasView::find_node_item(QGraphicsItem* item) const {
    // The walk starts at the item itself, so a port is its own answer; null input or no port among
    // the ancestors gives null.
    for (QGraphicsItem* g = item; g; g = g->parentItem())
        if (g->type() == NodeItem::Type)
            return static_cast<NodeItem*>(g);
    return nullptr;
}

// Finds a port in a square reaching radius to each side of p, in scene units. The query lists the
// topmost items first, so with several ports in reach the result is the topmost visible one, not
// the nearest.
NodeItem* CanvasView::get_node_at_pos(const QPointF& p) const {
    // This has to come before the query, which can return only ports that are in the scene by
    // then.
    main_scene->ensure_ports_near(p, radius);
    const QRectF area(p.x() - radius, p.y() - radius, 2 * radius, 2 * radius);
    for (QGraphicsItem* g : main_scene->items(area))
        if (g->type() == NodeItem::Type && g->isVisible())
            return static_cast<NodeItem*>(g);
    return nullptr;
}

// Like get_node_at_pos, but the reach is half a port plus 2 units, whatever radius is. For a SIZE
// of 8 that is 6, a square of 12 by 12. A hit here starts a connection on a plain click instead of
// letting the scene select.
NodeItem* CanvasView::_port_under(const QPointF& p) const {
    const qreal r = NodeItem::SIZE / 2 + 2;
    main_scene->ensure_ports_near(p, r);
    for (QGraphicsItem* g : main_scene->items(QRectF(p.x() - r, p.y() - r, 2 * r, 2 * r)))
        if (g->type() == NodeItem::Type && g->isVisible())
            return static_cast<NodeItem*>(g);
    return nullptr;
}

// Looks in a 20 by 20 square around p and climbs from each hit to its nearest BaseItem, so a click
// on something drawn inside an item, a port for instance, counts as a click on that item.
BaseItem* CanvasView::get_base_item_at_pos(const QPointF& p) const {
    const QRectF area(p.x() - 10, p.y() - 10, 20, 20);
    for (QGraphicsItem* g : main_scene->items(area))
        for (QGraphicsItem* up = g; up; up = up->parentItem())
            if (up->type() == BaseItem::Type)
                return static_cast<BaseItem*>(up);
    return nullptr;
}

void CanvasView::_highlight_item(BaseItem* item) {
    if (item)
        item->_set_highlight(true);
}

// Goes over all code items rather than just source and target, so it needs no record of which ones
// were highlighted.
void CanvasView::_clear_all_highlights() {
    for (BaseItem* item : main_scene->code_items())
        item->_set_highlight(false);
}

// ---- wheel, mouse ----

void CanvasView::wheelEvent(QWheelEvent* event) {
    // One event is one step, however large its delta. Stepping out divides by the same factor, so
    // 1.0 to 1.15 and back returns to 1.0 but for rounding.
    const double factor = event->angleDelta().y() > 0 ? zoom_step : 1.0 / zoom_step;
    const double next = zoom * factor;
    if (zoom_step_allowed(next)) {
        scale(factor, factor);
        zoom = next;
        emit zoom_changed(zoom);
    }
    // Accepted even when the step was refused, so at the zoom limit the wheel does not pass on to
    // a parent widget.
    event->accept();
}

// Decides whether zoom may become next. A fit widens the configured range: with limits 0.2 to 5
// and a fit at 0.05, steps are allowed down to 0.05. Both zoom_min and zoom_max are positive, so a
// fit_zoom_ of zero changes neither bound.
bool CanvasView::zoom_step_allowed(double next) const {
    // a step in and one out again come back to the fitted zoom but for rounding
    const double lower = (fit_zoom_ > 0 ? std::min(zoom_min, fit_zoom_) : zoom_min) * (1 - 1e-9);
    // A small design can be fitted above zoom_max; the upper bound then rises to that fit.
    const double upper = std::max(zoom_max, fit_zoom_) * (1 + 1e-9);
    if (next >= lower && next <= upper)
        return true;
    // outside the limits, a step that comes back towards them
    return (zoom < lower && next > zoom) || (zoom > upper && next < zoom);
}

// Goes to 1.0 without asking zoom_step_allowed. With a zoom_min of 2 this lands below the range,
// and the last rule of zoom_step_allowed is what lets the user step in again from 1.0 to 1.15.
void CanvasView::reset_zoom() {
    setTransform(QTransform());
    zoom = 1.0;
    emit zoom_changed(zoom);
}

// Rounds to whole percent: 1.3225 shows as 132%. The last percent sign is literal, as only %1 is
// replaced.
QString CanvasView::zoom_text(double z) {
    return QString::fromUtf8("\U0001F50D %1%").arg(qRound(z * 100));
}

// The label gets its text at once, since zoom_changed is emitted only on a change. It is also the
// context object of the connection, so deleting the label ends the updates and the lambda never
// touches a dead pointer.
QLabel* CanvasView::zoom_readout(QWidget* parent) {
    auto* label = new QLabel(zoom_text(zoom), parent);
    label->setToolTip("Zoom (Ctrl+0 resets, Ctrl++ and Ctrl+- step)");
    connect(this, &CanvasView::zoom_changed, label, [label](double z) { label->setText(zoom_text(z)); });
    return label;
}

void CanvasView::copy_selection() {
    SelectionClipboard::copy(*main_scene, CanvasSelection::outermost_selected(*main_scene));
}

// Differs from Ctrl+V in that an empty selection is not refused: several held items are pasted
// with whatever first_selected_code_item gives, null included, and anything else is pasted with no
// target.
void CanvasView::paste_selection() {
    if (SelectionClipboard::holds_several(*main_scene))
        SelectionClipboard::paste(*main_scene, main_scene->first_selected_code_item());
    else
        main_scene->item_paste(nullptr);
}

void CanvasView::step_zoom(bool in) {
    const double factor = in ? zoom_step : 1.0 / zoom_step;
    const double next = zoom * factor;
    if (!zoom_step_allowed(next))
        return;
    // keys have no mouse position to zoom under: keep the view's centre
    const ViewportAnchor anchor = transformationAnchor();
    // The anchor is read at the moment of scaling, so it is set before scale and put back right
    // after, or the wheel would stop zooming under the pointer.
    setTransformationAnchor(AnchorViewCenter);
    scale(factor, factor);
    setTransformationAnchor(anchor);
    zoom = next;
    emit zoom_changed(zoom);
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (panning) {
        // The delta runs from the previous event, not from the press, because pan_start moves
        // along. Dragging 10 pixels right lowers the scroll bar by 10, so the canvas follows the
        // hand.
        const QPoint delta = event->pos() - pan_start;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
        pan_start = event->pos();
        event->accept();
        return;
    }
    const QPointF scene_point = mapToScene(event->pos());
    if (main_scene->is_placing && main_scene->placing_item)
        main_scene->placing_item->setPos(main_scene->snap_to_grid(scene_point));
    if ((connection_mode || port_drag) && current_connection) {
        NodeItem* over = nullptr;
        // The loose end snaps to a port in reach. get_node_at_pos would not do here: it could
        // return start_node and hide another port beside it, so this loop skips start_node and
        // goes on searching.
        main_scene->ensure_ports_near(scene_point, radius);
        const QRectF area(scene_point.x() - radius, scene_point.y() - radius, 2 * radius, 2 * radius);
        for (QGraphicsItem* g : main_scene->items(area))
            if (g->type() == NodeItem::Type && g != start_node && g->isVisible()) {
                over = static_cast<NodeItem*>(g);
                break;
            }
        current_connection->set_temp_pos(over ? over->scenePos() + QPointF(4, 4) : scene_point);
    }
    QGraphicsView::mouseMoveEvent(event);
}

// Ends a port drag or a pan; other releases go to the base class. The port branch returns without
// calling it, just as the press that began the drag did.
void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    viewport()->setCursor(Qt::ArrowCursor);
    if (port_drag && event->button() == Qt::LeftButton) {
        port_drag = false;
        const QPointF scene_point = mapToScene(event->pos());
        NodeItem* target = get_node_at_pos(scene_point);
        if (target && target != start_node && current_connection)
            _connection_press(scene_point); // the second click of connection mode, with its rules
        // _connection_press sets current_connection to null once a connection is complete, so a
        // pointer still set here means an unfinished one that must leave the scene.
        if (current_connection) // released on nothing, or refused
            _drop_current_connection();
        main_scene->update();
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        panning = false;
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
    const QPointF scene_point = mapToScene(event->pos());
    // In move mode the first hit becomes the source and the second the target, which runs the move
    // at once. A press on empty canvas is swallowed and changes nothing.
    if (move_mode && event->button() == Qt::LeftButton) {
        if (BaseItem* item = get_base_item_at_pos(scene_point)) {
            if (!source_item) {
                source_item = item;
                _highlight_item(item);
                _status(QString("Source selected: %1").arg(item->title));
            } else {
                target_item = item;
                _highlight_item(item);
                _status(QString("Target selected: %1").arg(item->title));
                execute_move();
            }
        }
        event->accept();
        return;
    }
    // Only a plain left press may start a port drag: with a modifier held, as in Ctrl+click, the
    // press goes on to the scene's selection. While placing, the press must reach
    // finalize_placement below.
    if (!connection_mode && !main_scene->is_placing && event->button() == Qt::LeftButton &&
        event->modifiers() == Qt::NoModifier) {
        if (NodeItem* port = _port_under(scene_point)) {
            // dragging out of a port draws a connection without entering connection mode
            _drop_current_connection();
            port_drag = true;
            // The leftover connection was dropped above, so start_node is null and this call acts
            // as the first click. It gets the port's centre rather than the pointer position, so
            // the search runs around the port that was hit.
            _connection_press(port->scene_center());
            if (!current_connection)
                port_drag = false; // refused (a module's port)
            event->accept();
            return;
        }
    }
    // The base class runs before the remaining cases, since it updates the selection that the test
    // at the end reads.
    QGraphicsView::mousePressEvent(event);
    if (event->button() == Qt::MiddleButton) {
        panning = true;
        pan_start = event->pos();
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && main_scene->is_placing) {
        main_scene->finalize_placement();
        event->accept();
        return;
    }
    if (connection_mode && event->button() == Qt::LeftButton) {
        if (get_node_at_pos(scene_point)) {
            _connection_press(scene_point);
            event->accept();
            return;
        }
    }
    main_scene->update();
    viewport()->update();
    // The test is on the selection left after the press, not on what lies under the pointer.
    if (main_scene->selectedItems().isEmpty())
        sender("click on empty space");
    event->accept();
}

// Removes the half-drawn connection and forgets its start. Harmless when there is none. start_port
// and start_node_module keep old values, which the next first press overwrites before they are
// read.
void CanvasView::_drop_current_connection() {
    if (current_connection)
        main_scene->remove_connection(current_connection);
    current_connection = nullptr;
    start_node = nullptr;
}

// Handles both ends of a connection: with no start_node the press opens one, otherwise it tries to
// close it. Callers read the outcome from current_connection, which is null after a refused start,
// a finished connection or a drop.
void CanvasView::_connection_press(const QPointF& scene_point) {
    NodeItem* node = get_node_at_pos(scene_point);
    if (!node)
        return;
    BaseItem* owner = node->owner_item();
    // Checked for either end. Refusing the second end keeps the start, so in connection mode
    // another port can still be clicked.
    if (owner && ItemKinds::is_root(owner->item_type)) {
        _status("Cannot connect to Module or Test Module");
        return;
    }
    if (!start_node) {
        start_node = node;
        start_port = node->port_name;
        start_node_module = owner ? owner->module_id : QString();
        const ConnectionStyle& s = default_connection_settings;
        current_connection =
            new ConnectionItem(node, nullptr, start_port, s.line_color, s.line_width, s.line_style, s.straight_len);
        // The item joins the scene with no end node yet; mouseMoveEvent moves its loose end
        // through set_temp_pos.
        main_scene->addItem(current_connection);
        return;
    }
    if (node == start_node)
        return;
    // Both ends must lie in different modules, compared by module_id. This refusal also leaves
    // connection mode, while the duplicate check below only drops the preview and lets the user
    // begin again.
    if (owner && owner->module_id == start_node_module) {
        _status("Cannot Connect Items From the Same Module");
        _drop_current_connection();
        connection_mode = false;
        viewport()->setCursor(Qt::ArrowCursor);
        return;
    }
    if (start_node->has_connection_to(node)) {
        _status("Connection Already Exists Between These Items");
        _drop_current_connection();
        return;
    }
    if (current_connection)
        current_connection->set_end_node(node, node->port_name);
    // The connection now belongs to the design. Clearing the pointer without removing the item is
    // what keeps a later _drop_current_connection from deleting it.
    current_connection = nullptr;
    start_node = nullptr;
    main_scene->update();
    _status("Connection Created");
}

// ---- modes ----

void CanvasView::start_connection_mode() {
    connection_mode = true;
    _drop_current_connection();
    viewport()->setCursor(Qt::CrossCursor);
    _status("Connection Mode: Click Source Port, Then Target Port (Press ESC to Exit)");
}

void CanvasView::leave_connection_mode() {
    connection_mode = false;
    _drop_current_connection();
    viewport()->setCursor(Qt::ArrowCursor);
}

// Connection mode is left first, which also removes a half-drawn connection. Source and target are
// cleared so that the next press picks a source.
void CanvasView::activate_move_mode() {
    if (connection_mode)
        leave_connection_mode();
    move_mode = true;
    source_item = nullptr;
    target_item = nullptr;
    viewport()->setCursor(Qt::CrossCursor);
    _clear_all_highlights();
    _status("Move Mode: Select Source Item, Then Select Target Item...");
}

void CanvasView::cancel_move_mode() {
    move_mode = false;
    source_item = nullptr;
    target_item = nullptr;
    viewport()->setCursor(Qt::ArrowCursor);
    _clear_all_highlights();
}

void CanvasView::handle_escape() {
    // each state is cancelled on its own: one press ends placement and connection mode together
    bool cancelled = false;
    if (main_scene->is_placing) {
        main_scene->cancel_placement(); // says "Placement cancelled"
        cancelled = true;
    }
    if (connection_mode) {
        leave_connection_mode();
        viewport()->setCursor(Qt::ArrowCursor);
        _status("Connection mode exited");
        cancelled = true;
    }
    if (move_mode) {
        cancel_move_mode();
        _status("Move mode cancelled");
        cancelled = true;
    }
    if (!cancelled) {
        // Reached only if no mode was active, so leaving a mode keeps the selection and a second
        // Escape clears it.
        main_scene->clearSelection();
        _clear_all_highlights();
        _status("Selection cleared");
    }
    main_scene->update();
    viewport()->update();
}

// Checks the move and reports the first rule it breaks. The kind check comes first, so a pair that
// breaks several rules gets the message about OOP rules.
bool CanvasView::is_valid_move(BaseItem* source, BaseItem* target) {
    if (!source || !target)
        return false;
    if (!ItemKinds::allowed_under(source->item_type, target->item_type)) {
        _status("The relationship between the source and destination items does not comply with OOP rules.");
        return false;
    }
    if (source == target) {
        _status("Cannot move to itself");
        return false;
    }
    // Climbs from the target to the root. With A holding B and B holding C, moving A under C
    // visits C, B, then A, which is the source, and is refused.
    for (BaseItem* up = target; up; up = up->parent_base_item())
        if (up == source) {
            _status("Cannot Move to a Descendant (Would Create a Cycle)");
            return false;
        }
    if (source->parent_base_item() == target) {
        _status("Already a Child of Target");
        return false;
    }
    return true;
}

// Moves source_item under target_item. Every way out ends in cancel_move_mode, so highlights,
// cursor and both pointers are reset whether or not the move took place.
void CanvasView::execute_move() {
    BaseItem* source = source_item;
    BaseItem* target = target_item;
    if (!source || !target) {
        _status("Source or target is missing");
        cancel_move_mode();
        return;
    }
    if (!is_valid_move(source, target)) {
        cancel_move_mode();
        return;
    }
    source->remove_all_connections();
    // Read before add_child, after which the parent is expected to be the target. It is null for
    // an item without a parent, hence the tests.
    BaseItem* old_parent = source->parent_base_item();
    if (old_parent)
        old_parent->children.removeOne(source);
    target->add_child(source, false);
    // The whole subtree takes the target's module_id, because _connection_press compares these
    // ids. A method left with its old id could be connected inside its new module.
    source->module_id = target->module_id;
    for (BaseItem* d : source->get_all_descendants())
        d->module_id = target->module_id;
    source->update_path_recursive();
    if (old_parent)
        old_parent->_rebuild_tree();
    target->_rebuild_tree();
    source->update_all_connections();
    main_scene->update();
    _status(QString("Moved '%1' under '%2'").arg(source->title, target->title));
    cancel_move_mode();
}

// Frames all code items with a margin of 200 units, counting each as one row-sized box at its
// scene position. The limits do not apply: a design 20000 units wide in a 1000 pixel viewport
// comes out near 0.049. An empty design just centres on the origin and keeps its zoom.
void CanvasView::zoom_to_fit() {
    qreal left = std::numeric_limits<qreal>::max(), top = left;
    qreal right = std::numeric_limits<qreal>::lowest(), bottom = right;
    bool any = false;
    for (BaseItem* item : main_scene->code_items()) {
        const QPointF p = item->scenePos();
        left = std::min(left, p.x());
        top = std::min(top, p.y());
        right = std::max(right, p.x() + BaseItem::ROW_WIDTH);
        bottom = std::max(bottom, p.y() + BaseItem::ROW_HEIGHT);
        any = true;
    }
    if (!any) {
        centerOn(0, 0);
        return;
    }
    const QRectF r = QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-200, -200, 200, 200);
    fitInView(r, Qt::KeepAspectRatio);
    zoom = transform().m11();
    // Remembered so that zoom_step_allowed accepts steps around this zoom even when it lies
    // outside the configured limits.
    fit_zoom_ = zoom;
    // A design that reaches past the scene's area would be framed off centre (the view
    // cannot scroll past it): the view's area takes in all the viewport shows around it.
    const QSizeF shown(viewport()->width() / zoom, viewport()->height() / zoom);
    QRectF around(QPointF(), shown);
    around.moveCenter(r.center());
    if (!sceneRect().contains(around)) {
        // The area only grows, so places reachable before stay reachable. Centring is repeated
        // because fitInView worked with the smaller scroll range.
        setSceneRect(sceneRect().united(around));
        centerOn(r.center());
    }
    emit zoom_changed(zoom);
}

// ---- keys ----

void CanvasView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool ctrl_only = event->modifiers() == Qt::ControlModifier;
    QGraphicsItem* first = main_scene->first_selected_element();
    // Null when nothing is selected or when the first selected element is a connection; first
    // tells the two apart for the messages below.
    BaseItem* first_code = first && first->type() == BaseItem::Type ? static_cast<BaseItem*>(first) : nullptr;

    if (_selection_key(event, first_code)) {
        event->accept();
        return;
    }
    // Returns false when the key does not concern several items, and the single-item handling
    // below then takes over.
    if (ctrl_only && (key == Qt::Key_X || key == Qt::Key_C || key == Qt::Key_V) &&
        _several_clipboard_key(key)) {
        event->accept();
        return;
    }
    if (ctrl_only && (key == Qt::Key_Z || key == Qt::Key_X || key == Qt::Key_C || key == Qt::Key_V)) {
        if (key == Qt::Key_Z) {
            // the window's undo of the newest change, whatever is selected
            sender("undo");
        } else if (key == Qt::Key_X) {
            if (!first)
                _status("Select an item to cut first!");
            else if (!first_code)
                _status("Please select a valid BaseItem!");
            else if (first_code->item_lock || first_code->item_suppress)
                _status("Cannot cut a locked or suppressed item!");
            else
                main_scene->item_cut(first_code);
        } else if (key == Qt::Key_C) {
            if (!first)
                _status("Select an item to copy first!");
            else if (!first_code)
                _status("Please select a valid BaseItem!");
            else if (first_code->item_lock || first_code->item_suppress)
                _status("Cannot copy a locked or suppressed item!");
            else
                main_scene->item_copy(first_code);
        } else {
            // with nothing selected a copied or cut module goes back to the root
            if (!first && ItemKinds::is_root(ItemClipboard::pending_kind(*main_scene)))
                main_scene->item_paste(nullptr);
            else if (!first)
                _status("Select a target item to paste under!");
            else if (!first_code)
                _status("Please select a valid target BaseItem!");
            else if (first_code->item_lock || first_code->item_suppress)
                _status("Cannot paste under a locked or suppressed item!");
            else
                main_scene->item_paste(first_code);
        }
        event->accept();
        return;
    }
    // The arrows scroll here when _selection_key left them alone, as it does with no code item
    // selected or with a modifier held.
    switch (key) {
    case Qt::Key_F2:
        main_scene->toggle_fold_selected();
        break;
    case Qt::Key_Up:
        verticalScrollBar()->setValue(verticalScrollBar()->value() - scroll_step);
        break;
    case Qt::Key_Down:
        verticalScrollBar()->setValue(verticalScrollBar()->value() + scroll_step);
        break;
    case Qt::Key_Left:
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - scroll_step);
        break;
    case Qt::Key_Right:
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + scroll_step);
        break;
    case Qt::Key_M:
        if (move_mode)
            cancel_move_mode();
        else
            activate_move_mode();
        break;
    case Qt::Key_F:
        try {
            zoom_to_fit();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[ERROR] Zoom to fit: %s\n", e.what());
        }
        break;
    case Qt::Key_Delete:
        if (!first)
            break;
        // With a connection first in the selection, that one connection is removed; otherwise the
        // delete goes through the scene's undoable path.
        if (first->type() == ConnectionItem::Type) {
            main_scene->remove_connection(first);
            _status("Connection deleted");
        } else {
            main_scene->delete_items_with_undo();
        }
        break;
    default:
        // Returns without accepting, so the base class decides what becomes of an unknown key.
        QGraphicsView::keyPressEvent(event);
        return;
    }
    event->accept();
}

// ---- selection, tree walk, zoom keys ----

void CanvasView::_select_only(BaseItem* item) {
    main_scene->clearSelection();
    item->setSelected(true);
    ensureVisible(item, 40, 40);
    // the inspector follows the keyboard as it follows a click
    if (!item->item_lock && !item->item_suppress)
        item->sender("dock", item->data_for_inspector_dock());
}

bool CanvasView::_selection_key(QKeyEvent* event, BaseItem* first_code) {
    const int key = event->key();
    // Keypad keys carry an extra modifier that would fail the exact comparisons below; without it,
    // keypad Enter counts as unmodified.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    if (ctrl && key == Qt::Key_A && mods == Qt::ControlModifier) {
        CanvasSelection::select_all(*main_scene);
        return true;
    }
    if (ctrl && key == Qt::Key_0) {
        reset_zoom();
        return true;
    }
    // Other modifiers beside Ctrl are allowed, since on many layouts plus is typed with Shift.
    // Key_Equal covers the same key without Shift.
    if (ctrl && (key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus)) {
        step_zoom(key != Qt::Key_Minus);
        return true;
    }
    if (mods != Qt::NoModifier || !first_code)
        return false; // without a selected item the arrows scroll the canvas
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        first_code->item_code_editor();
        return true;
    }
    using CanvasSelection::Step;
    switch (key) {
    // Left closes before it climbs: on an open class with children the first press folds it, the
    // second selects its parent. Right mirrors this, unfolding first and then moving on. The key
    // counts as used even if there is nowhere to go, so the canvas does not scroll.
    case Qt::Key_Left:
        if (first_code->is_foldable && !first_code->is_folded && !first_code->children.isEmpty())
            first_code->fold();
        else if (BaseItem* parent = first_code->parent_base_item())
            _select_only(parent);
        return true;
    case Qt::Key_Right:
        if (first_code->is_folded)
            first_code->unfold();
        else if (BaseItem* child = CanvasSelection::neighbour(*main_scene, first_code, Step::Right))
            _select_only(child);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (BaseItem* next = CanvasSelection::neighbour(*main_scene, first_code,
                                                        key == Qt::Key_Up ? Step::Up : Step::Down))
            _select_only(next);
        return true;
    default:
        return false;
    }
}

// Returns true when the key has been dealt with, refusals included, so that keyPressEvent does not
// go on to the single-item code and report twice.
bool CanvasView::_several_clipboard_key(int key) {
    if (key == Qt::Key_V) {
        if (!SelectionClipboard::holds_several(*main_scene))
            return false;
        BaseItem* target = main_scene->first_selected_code_item();
        if (!target) {
            _status("Select a target item to paste under!");
            return true;
        }
        SelectionClipboard::paste(*main_scene, target);
        return true;
    }
    const QList<BaseItem*> items = CanvasSelection::outermost_selected(*main_scene);
    if (items.size() < 2)
        return false;
    // One locked or suppressed item refuses the whole set, and the check finishes before anything
    // is copied or cut.
    for (BaseItem* item : items)
        if (item->item_lock || item->item_suppress) {
            _status(key == Qt::Key_C ? "Cannot copy a locked or suppressed item!"
                                     : "Cannot cut a locked or suppressed item!");
            return true;
        }
    if (key == Qt::Key_C)
        SelectionClipboard::copy(*main_scene, items);
    else
        SelectionClipboard::cut(*main_scene, items);
    return true;
}

void CanvasView::contextMenuEvent(QContextMenuEvent* event) {
    const QPointF scene_point = mapToScene(event->pos());
    // If an item or connection, or a part of one, is under the pointer, the event goes to the base
    // class; the canvas menu opens only on free space.
    for (QGraphicsItem* g : items(event->pos()))
        for (QGraphicsItem* up = g; up; up = up->parentItem())
            if (up->type() == BaseItem::Type || up->type() == ConnectionItem::Type) {
                QGraphicsView::contextMenuEvent(event); // the item's own menu
                return;
            }
    // The menu can live on the stack because exec returns only after it has closed. The lambdas
    // copy scene_point, so actions use the place of the right click, not where the pointer ends
    // up.
    QMenu menu(this);
    connect(menu.addAction(QString::fromUtf8("\U0001F4CE Paste Here")), &QAction::triggered, this,
            [this, scene_point] {
                SelectionClipboard::paste(*main_scene, nullptr, main_scene->snap_to_grid(scene_point));
            });
    connect(menu.addAction(QString::fromUtf8("\U0001F4E6 New Module Here")), &QAction::triggered, this,
            [this, scene_point] {
                // add_module may give null, in which case nothing is placed. The position is set
                // before finalize_placement, so the placement ends at the clicked point.
                if (BaseItem* module = main_scene->add_module()) {
                    module->setPos(scene_point);
                    main_scene->finalize_placement();
                }
            });
    menu.addSeparator();
    connect(menu.addAction(QString::fromUtf8("\U0001F50D Zoom To Fit (F)")), &QAction::triggered, this,
            [this] { zoom_to_fit(); });
    menu.exec(event->globalPos());
    event->accept();
}
