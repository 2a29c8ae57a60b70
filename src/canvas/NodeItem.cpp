#include "canvas/NodeItem.h"

#include "canvas/BaseItem.h"

#include <QPainter>

NodeItem::NodeItem(const QString& side, BaseItem* owner) : QGraphicsItem(owner), side_(side), owner_(owner) {
    setZValue(1);
    setAcceptHoverEvents(false);
}

QRectF NodeItem::boundingRect() const { return QRectF(0, 0, SIZE, SIZE); }

void NodeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor("#444444"), 1));
    painter->setBrush(QColor("#FFFFFF"));
    painter->drawEllipse(boundingRect().adjusted(0.5, 0.5, -0.5, -0.5));
}

QPointF NodeItem::scene_center() const { return mapToScene(QPointF(SIZE / 2, SIZE / 2)); }
