#pragma once

#include <QGraphicsItem>
#include <QList>
#include <QString>

class BaseItem;
class ConnectionItem;

// A connection port on the left or right edge of a code item: 8 x 8 pixels, centred on
// the middle of the edge. A plain graphics item (no QObject) so that 20,000 items stay light.
class NodeItem : public QGraphicsItem {
public:
    enum { Type = UserType + 2 };
    static constexpr qreal SIZE = 8;

    NodeItem(const QString& side, BaseItem* owner);

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    QString side() const { return side_; }
    BaseItem* owner_item() const { return owner_; }
    // Centre of the port in scene coordinates.
    QPointF scene_center() const;

    QList<ConnectionItem*> connections;

private:
    QString side_;
    BaseItem* owner_;
};
