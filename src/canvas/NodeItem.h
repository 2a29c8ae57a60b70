#pragma once

#include <QColor>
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
    ~NodeItem() override;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // Draws one port with its top left at the painter's origin; also used by an item whose
    // ports are not made yet, so both look the same.
    static void draw(QPainter* painter, const QColor& fill);
    // Top left of a port in its item's coordinates.
    static QPointF position(bool left);

    // "left" or "right"
    QString port_name;
    QString side() const { return port_name; }
    BaseItem* owner_item() const { return owner_; }
    // Centre of the port in scene coordinates.
    QPointF scene_center() const;

    QList<ConnectionItem*> connections;
    QColor default_color{230, 230, 230};
    QColor hover_color{255, 200, 80};

    void add_connection(ConnectionItem* connection);
    void remove_connection(ConnectionItem* connection);
    bool has_connection_to(const NodeItem* other) const;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    BaseItem* owner_;
    bool hovered_ = false;
};
