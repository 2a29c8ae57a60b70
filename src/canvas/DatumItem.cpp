/*
 * Lays out and paints a small text badge tied by a line to one side of its parent item. The
 * constructor measures the text, then computes the line, badge rectangle and arrow position in the
 * parent's row coordinates; painting and hit-testing only read these. After a change of text, font
 * size or padding, the width must be measured again before the layout is redone.
 */
#include "canvas/DatumItem.h"

#include "canvas/BaseItem.h"

#include <QFontMetricsF>
#include <QPainter>

DatumItem::DatumItem(BaseItem* parent, const QString& dir, const QString& text, const QColor& c, qreal h,
                     qreal fs, qreal lw, qreal pad, qreal radius, qreal length, bool arrow, qreal aw, qreal ah)
    : QGraphicsPathItem(parent),
      direction(dir),
      letter(text),
      color(c),
      height(h),
      font_size(fs),
      line_width(lw),
      padding(pad),
      corner_radius(radius),
      line_length(length),
      show_arrow(arrow),
      arrow_width(aw),
      arrow_height(ah),
      parent_(parent) {
    setZValue(5);
    setFlag(ItemIsSelectable, true);
    setAcceptHoverEvents(true);
    setCacheMode(NoCache);
    // The width comes first because the layout places the badge with `rect_width`.
    _calculate_rect_width();
    _setup_datum();
}

DatumItem* DatumItem::create_styled(BaseItem* parent, const QString& dir, const QString& text) {
    const QColor c(0, 150, 200);
    if (dir == "output")
        return new DatumItem(parent, dir, text, c, 22, 9, 1.5, 8, 4, 15, false);
    // Any direction other than "output" ends here and is stored as "input".
    return new DatumItem(parent, "input", text, c, 20, 8, 1, 6, 3, 12, true, 18, 5);
}

QFont DatumItem::font() const {
    QFont f("Arial");
    f.setBold(true);
    f.setPointSizeF(font_size);
    return f;
}

void DatumItem::_calculate_rect_width() {
    // Measured with the same font that `paint` sets, so the text and its padding on both sides fit
    // the badge.
    rect_width = QFontMetricsF(font()).horizontalAdvance(letter) + 2 * padding;
}

void DatumItem::_setup_datum() {
    prepareGeometryChange();
    const qreal mid = BaseItem::ROW_HEIGHT / 2.0;
    QPainterPath line;
    if (direction == "output") {
        const QPointF start(BaseItem::ROW_WIDTH, mid);
        line.moveTo(start);
        line.lineTo(start.x() + line_length, mid);
        badge_rect = QRectF(BaseItem::ROW_WIDTH + line_length, mid - height / 2, rect_width, height);
        arrow_center = QPointF(badge_rect.right(), mid);
    } else {
        // The input side grows leftwards from x = 0. With a line of 12, padding of 6 and text 10
        // wide, the badge is 22 wide and spans -34 to -12.
        line.moveTo(0, mid);
        line.lineTo(-line_length, mid);
        badge_rect = QRectF(-line_length - rect_width, mid - height / 2, rect_width, height);
        arrow_center = QPointF(badge_rect.left(), mid);
    }
    setPath(line);
    update();
}

QRectF DatumItem::boundingRect() const {
    const qreal m = line_width + 1;
    // The path holds only the line, so the badge is added; the margin leaves room for the pen.
    return path().boundingRect().united(badge_rect).adjusted(-m, -m, m, m);
}

// The badge is what the user sees, so it is what is hit-tested too.
QPainterPath DatumItem::shape() const {
    QPainterPath p = path();
    p.addRect(badge_rect);
    return p;
}

void DatumItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color, line_width, Qt::SolidLine, Qt::RoundCap));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path());
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(badge_rect, corner_radius, corner_radius);
    painter->setFont(font());
    painter->setPen(color);
    painter->drawText(badge_rect, Qt::AlignCenter, letter);
    if (show_arrow) {
        const QPointF c = arrow_center;
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        // The triangle starts on the badge's left edge and points into it: 18 tall and 5 deep in
        // the input style. It is drawn last, or the white fill would cover it.
        painter->drawPolygon(QPolygonF{QPointF(c.x(), c.y() - arrow_width / 2), QPointF(c.x() + arrow_height, c.y()),
                                       QPointF(c.x(), c.y() + arrow_width / 2)});
    }
}
