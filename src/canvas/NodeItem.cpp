/*
 * Draws a connection port on a code item and keeps its connections attached to it. A port is a
 * child of its owner, so it moves along with it, and itemChange passes that movement on to the
 * connections in the list. add_connection and remove_connection also switch the notifications
 * itemChange depends on, so the list should be changed through them.
 */
#include "canvas/NodeItem.h"

#include "canvas/BaseItem.h"
#include "canvas/ConnectionItem.h"
#include "canvas/ItemPainter.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

NodeItem::NodeItem(const QString& side, BaseItem* owner) : QGraphicsItem(owner), port_name(side), owner_(owner) {
    setZValue(1);
    setAcceptHoverEvents(true);
    // forty thousand antialiased circles per pan would cost more than the items themselves
    setCacheMode(DeviceCoordinateCache);
}

NodeItem::~NodeItem() {
    // connections outlive a port only while the scene tears down; they must not point here
    for (ConnectionItem* c : std::as_const(connections))
        c->_forget_node(this);
}

QRectF NodeItem::boundingRect() const { return QRectF(0, 0, SIZE, SIZE); }

void NodeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    // far out a port is a fraction of a pixel
    if (option && !ItemPainter::full_detail(option->levelOfDetailFromTransform(painter->worldTransform())))
        return;
    draw(painter, hovered_ ? hover_color : default_color);
}

void NodeItem::draw(QPainter* painter, const QColor& fill) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Qt::black, 1));
    painter->setBrush(fill);
    // The 1-pixel pen straddles its outline, so the circle is inset by 0.5: the stroke then spans
    // 0 to 8 and stays inside boundingRect.
    painter->drawEllipse(QRectF(0, 0, SIZE, SIZE).adjusted(0.5, 0.5, -0.5, -0.5));
}

// Half the port hangs over the edge: x is -4 on the left and ROW_WIDTH - 4 on the right.
QPointF NodeItem::position(bool left) {
    const qreal y = BaseItem::ROW_HEIGHT / 2.0 - SIZE / 2;
    return left ? QPointF(-SIZE / 2, y) : QPointF(BaseItem::ROW_WIDTH - SIZE / 2, y);
}

QPointF NodeItem::scene_center() const { return scenePos() + QPointF(SIZE / 2, SIZE / 2); }

void NodeItem::add_connection(ConnectionItem* connection) {
    if (!connection || connections.contains(connection))
        return;
    connections.append(connection);
    // only ports with connections pay for position notifications during layout
    setFlag(ItemSendsScenePositionChanges, true);
}

void NodeItem::remove_connection(ConnectionItem* connection) {
    connections.removeAll(connection);
    if (connections.isEmpty())
        setFlag(ItemSendsScenePositionChanges, false);
}

// Direction does not matter: a connection counts whichever of the two ports it starts from.
bool NodeItem::has_connection_to(const NodeItem* other) const {
    for (const ConnectionItem* c : connections)
        if ((c->start_node == this && c->end_node == other) || (c->start_node == other && c->end_node == this))
            return true;
    return false;
}

void NodeItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    hovered_ = true;
    // The port is cached as a pixmap, so without this the old colour would stay on screen.
    update();
}

void NodeItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    hovered_ = false;
    update();
}

QVariant NodeItem::itemChange(GraphicsItemChange change, const QVariant& value) {
    // Sent for moves of an ancestor too, so dragging the owner is enough to update the
    // connections.
    if (change == ItemScenePositionHasChanged)
        for (ConnectionItem* c : std::as_const(connections))
            c->update_position();
    return QGraphicsItem::itemChange(change, value);
}
