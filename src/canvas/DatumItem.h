#pragma once

#include <QColor>
#include <QGraphicsPathItem>
#include <QPointF>
#include <QRectF>
#include <QString>

class BaseItem;

// A labelled relation badge joined by a short line to the left ("input") or right
// ("output") edge of a code item; a child of that item so it moves and hides with it.
class DatumItem : public QGraphicsPathItem {
public:
    enum { Type = UserType + 4 };

    DatumItem(BaseItem* parent, const QString& direction, const QString& letter, const QColor& color, qreal height,
              qreal font_size, qreal line_width, qreal padding, qreal corner_radius, qreal line_length,
              bool show_arrow, qreal arrow_width = 0, qreal arrow_height = 0);

    // A marker in the fixed style of its direction.
    static DatumItem* create_styled(BaseItem* parent, const QString& direction, const QString& letter);

    int type() const override { return Type; }

    QString direction;
    QString letter;
    QColor color;
    qreal height;
    qreal font_size;
    qreal line_width;
    qreal padding;
    qreal corner_radius;
    qreal line_length;
    bool show_arrow;
    qreal arrow_width;
    qreal arrow_height;
    qreal rect_width = 0;
    QRectF badge_rect;
    QPointF arrow_center;

    BaseItem* parent_code_item() const { return parent_; }

    void _calculate_rect_width();
    void _setup_datum();

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QFont font() const;
    BaseItem* parent_;
};
