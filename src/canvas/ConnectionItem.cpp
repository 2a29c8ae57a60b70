/*
 * Draws a link between two ports and keeps the ports and the scene informed of it. While the user
 * drags, `set_temp_pos` moves a loose end; `set_end_node` then fixes that end to a port. Both go
 * through `update_position`, which stores the path and the key points that painting and
 * hit-testing read later. On destruction the link leaves the scene's list and both ports, so none
 * of them keeps a pointer to it.
 */
#include "canvas/ConnectionItem.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/NodeItem.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>

ConnectionItem::ConnectionItem(NodeItem* start, NodeItem* end, const QString& start_port_name,
                               const QColor& color, int width, Qt::PenStyle style, qreal straight,
                               const QString& id)
    : connection_id(id.isEmpty() ? generate_unique_id() : id),
      start_node(start),
      end_node(end),
      start_port(start_port_name),
      line_color(color),
      line_width(width),
      line_style(style),
      straight_len(straight) {
    setZValue(-10);
    setFlag(ItemIsSelectable, true);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    update_pen();
    // The ports learn of the link first, then it is laid out. Without an end port or a temporary
    // point the path stays empty.
    if (start_node)
        start_node->add_connection(this);
    if (end_node)
        end_node->add_connection(this);
    update_position();
}

ConnectionItem::~ConnectionItem() {
    // Done here because the base destructor removes the item from the scene when this class's
    // `itemChange` can no longer run.
    if (auto* s = qobject_cast<DesignScene*>(scene()))
        s->_unregister_connection(this);
    detach();
}

QVariant ConnectionItem::itemChange(GraphicsItemChange change, const QVariant& value) {
    // the scene keeps its connections in a list: saving must not walk every element
    if (change == ItemSceneChange) {
        // This notice arrives before the move, so `scene()` is still the old scene; in the branch
        // below it is already the new one.
        if (auto* old_scene = qobject_cast<DesignScene*>(scene()))
            old_scene->_unregister_connection(this);
    } else if (change == ItemSceneHasChanged) {
        if (auto* new_scene = qobject_cast<DesignScene*>(scene()))
            new_scene->_register_connection(this);
    }
    return QGraphicsPathItem::itemChange(change, value);
}

QString ConnectionItem::generate_unique_id() {
    const QByteArray text = QByteArray::number(QDateTime::currentMSecsSinceEpoch() / 1000.0, 'f', 6);
    return "conn_" + QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(6));
}

void ConnectionItem::update_pen() {
    setPen(QPen(line_color, line_width, line_style, Qt::RoundCap, Qt::RoundJoin));
    update();
}

void ConnectionItem::set_temp_pos(const QPointF& point) {
    temp_pos = point;
    update_position();
}

void ConnectionItem::set_end_node(NodeItem* node, const QString& end_name) {
    // The former end port lets go before the new one takes the link, and the temporary point is
    // dropped, as the port's centre now sets the end.
    if (end_node)
        end_node->remove_connection(this);
    end_node = node;
    end_port = end_name;
    temp_pos.reset();
    if (end_node)
        end_node->add_connection(this);
    update_position();
}

void ConnectionItem::detach() {
    if (start_node)
        start_node->remove_connection(this);
    if (end_node)
        end_node->remove_connection(this);
    // Clearing both pointers makes a second call harmless: the destructor detaches again after an
    // explicit `detach`.
    start_node = nullptr;
    end_node = nullptr;
}

// Only clears pointers and does not call the port back, since the port itself is going away. If
// one port serves as both ends, both are cleared.
void ConnectionItem::_forget_node(NodeItem* node) {
    if (start_node == node)
        start_node = nullptr;
    if (end_node == node)
        end_node = nullptr;
}

// Both control points lie halfway between `a` and `b` in x, each at the height of its own end, so
// the curve leaves and arrives horizontally. From a = (25, 0) to b = (125, 60), d is 50 and the
// controls are (75, 0) and (75, 60). With equal x, d is 0 and the middle part is a straight
// vertical line.
QPainterPath ConnectionItem::build_path(const QPointF& s, const QPointF& a, const QPointF& b, const QPointF& e) {
    QPainterPath path(s);
    path.lineTo(a);
    const qreal d = std::abs(b.x() - a.x()) / 2.0;
    if (b.x() > a.x())
        path.cubicTo(QPointF(a.x() + d, a.y()), QPointF(b.x() - d, b.y()), b);
    else
        path.cubicTo(QPointF(a.x() - d, a.y()), QPointF(b.x() + d, b.y()), b);
    path.lineTo(e);
    return path;
}

// Climbs from a hidden item to its first visible ancestor. The port itself is returned when it has
// no owner, its owner is visible or outside a scene, or no ancestor is visible; a null port gives
// null.
NodeItem* ConnectionItem::shown_port(NodeItem* node) {
    BaseItem* owner = node ? node->owner_item() : nullptr;
    if (!owner || owner->isVisible() || !owner->scene())
        return node;
    BaseItem* shown = owner->parent_base_item();
    while (shown && !shown->isVisible())
        shown = shown->parent_base_item();
    if (!shown)
        return node;
    return node->port_name == "left" ? shown->left_node() : shown->right_node();
}

void ConnectionItem::update_position() {
    if (!start_node)
        return;
    NodeItem* from = shown_port(start_node);
    NodeItem* to = shown_port(end_node);
    // A missing end compares null with null, so a link still being drawn does not count as folded.
    ends_at_folded_ = from != start_node || to != end_node;
    const QPointF s = from->scene_center();
    // The sign makes each straight piece point away from its item: with a length of 25, a right
    // port at x = 100 leads to 125 and a left port at x = 300 to 275.
    auto offset = [this](const NodeItem* node) { return node->port_name == "left" ? -straight_len : straight_len; };
    if (!end_node) {
        // while drawing: a straight line from the port to the temporary end
        if (!temp_pos)
            return;
        start_pos = s;
        end_pos = *temp_pos;
        QPainterPath path(s);
        path.lineTo(*temp_pos);
        setPath(path);
        return;
    }
    const QPointF e = to->scene_center();
    start_pos = s;
    end_pos = e;
    prepareGeometryChange();
    p1 = s + QPointF(offset(from), 0);
    p2 = e + QPointF(offset(to), 0);
    setPath(build_path(s, p1, p2, e));
    update();
}

nlohmann::ordered_json ConnectionItem::get_connection_data() const {
    // A link still being drawn has no end port, so it yields JSON null instead of a partial
    // record; callers test for an object.
    if (!start_node || !end_node || !start_node->owner_item() || !end_node->owner_item())
        return nullptr;
    nlohmann::ordered_json r = nlohmann::ordered_json::object();
    r["connection_id"] = connection_id.toStdString();
    r["from"] = start_node->owner_item()->item_id().toStdString();
    r["from_port"] = "right";
    r["to"] = end_node->owner_item()->item_id().toStdString();
    r["to_port"] = "left";
    r["line_color"] = line_color.name().toStdString();
    r["line_width"] = line_width;
    r["line_style"] = int(line_style);
    r["straight_len"] = double(straight_len);
    return r;
}

QRectF ConnectionItem::boundingRect() const {
    // room for the start dot, the arrowhead and the selection pen
    const qreal m = 12 + line_width;
    // The margin grows with the line: a width of 2 gives 14 pixels on each side. Anything painted
    // farther out would leave traces when the link moves.
    return path().boundingRect().adjusted(-m, -m, m, m);
}

QPainterPath ConnectionItem::shape() const {
    QPainterPathStroker stroker;
    // The stroker's width spans both sides of the line, so twice the distance gives 6 pixels on
    // each, whatever the drawn width.
    stroker.setWidth(2 * PICK_DISTANCE);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path());
}

void ConnectionItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
    hovered_ = true;
    update();
    QGraphicsPathItem::hoverEnterEvent(event);
}

void ConnectionItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
    hovered_ = false;
    update();
    QGraphicsPathItem::hoverLeaveEvent(event);
}

void ConnectionItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    QPen p;
    if (!end_node)
        p = QPen(QColor(150, 150, 150), line_width, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
    else
        p = QPen(line_color, line_width, ends_at_folded_ ? Qt::DashLine : line_style, Qt::RoundCap, Qt::RoundJoin);
    // Selection wins over hovering. Both change only the line's pen; the dot and the arrowhead
    // below keep `line_color`.
    if (option->state & QStyle::State_Selected) {
        p.setColor(QColor(0, 120, 215));
        p.setWidth(line_width + 1);
    } else if (hovered_) {
        p.setColor(QColor(255, 160, 0)); // the port's hover colour family
        p.setWidth(line_width + 2);
    }
    painter->setPen(p);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path());
    if (!end_node)
        return;
    painter->setPen(QPen(line_color, 1));
    painter->setBrush(line_color);
    painter->drawEllipse(p1, 4, 4);
    // The tip sits in the middle of the last straight piece. The arrow points right when the end
    // lies to the right of the start, otherwise left. Pointing right, its back corners are about
    // 8.7 pixels behind the tip and 5 above and below it.
    const QPointF m = (p2 + end_pos) / 2.0;
    const qreal angle = (end_pos.x() - start_pos.x() > 0) ? 0.0 : M_PI;
    const QPointF a = m - 10 * QPointF(std::cos(angle - M_PI / 6), std::sin(angle - M_PI / 6));
    const QPointF b = m - 10 * QPointF(std::cos(angle + M_PI / 6), std::sin(angle + M_PI / 6));
    painter->setPen(Qt::NoPen);
    painter->drawPolygon(QPolygonF{m, a, b});
}
