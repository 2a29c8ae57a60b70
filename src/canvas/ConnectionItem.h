#pragma once

#include <QColor>
#include <QGraphicsPathItem>
#include <QPointF>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

class NodeItem;

// A drawn connection from a port of one code item to a port of another: straight ends,
// a Bezier curve between them, a dot near the start and an arrowhead near the end.
class ConnectionItem : public QGraphicsPathItem {
public:
    enum { Type = UserType + 3 };

    ConnectionItem(NodeItem* start_node, NodeItem* end_node = nullptr, const QString& start_port = "right",
                   const QColor& line_color = QColor(40, 40, 40), int line_width = 2,
                   Qt::PenStyle line_style = Qt::SolidLine, qreal straight_len = 25,
                   const QString& connection_id = QString());
    ~ConnectionItem() override;

    int type() const override { return Type; }

    QString connection_id;
    NodeItem* start_node = nullptr;
    NodeItem* end_node = nullptr;
    QString start_port;
    QString end_port = "left";
    QColor line_color;
    int line_width;
    Qt::PenStyle line_style;
    qreal straight_len;
    std::optional<QPointF> temp_pos;
    QPointF start_pos, end_pos, p1, p2;

    void update_pen();
    void set_temp_pos(const QPointF& point);
    void set_end_node(NodeItem* node, const QString& end_name = "left");
    void update_position();
    // The record, or null when an end is not a port of a code item.
    nlohmann::ordered_json get_connection_data() const;
    static QString generate_unique_id();

    // Detaches the connection from both ports (before it leaves the scene).
    void detach();
    // A port going away while the connection still points at it.
    void _forget_node(NodeItem* node);

    // The path between two port centres, for tests and painting alike.
    static QPainterPath build_path(const QPointF& s, const QPointF& p1, const QPointF& p2, const QPointF& e);

    // How far from the line a click still picks it, in scene pixels.
    static constexpr qreal PICK_DISTANCE = 6;
    // The port a connection is drawn to for `node`: its own, or, while its item is hidden in a
    // folded ancestor, the same-side port of the nearest visible ancestor.
    static NodeItem* shown_port(NodeItem* node);
    // True while an end is drawn to an ancestor of its item (dashed).
    bool ends_at_folded_item() const { return ends_at_folded_; }
    bool is_hovered() const { return hovered_; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    bool ends_at_folded_ = false;
    bool hovered_ = false;
};
