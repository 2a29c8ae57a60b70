/*
 * Paints an item's box in layers and hashes the state it was painted from. draw uses nothing but
 * the fields of the look, so equal looks give equal pictures and one picture can stand in for many
 * items. The order matters: fill and border first, then the hatching for folded and locked, then
 * the badge, icons, children mark and ports, which the hatching therefore does not cover.
 */
#include "canvas/ItemLook.h"

#include "canvas/BaseItem.h"
#include "canvas/IconCache.h"
#include "canvas/NodeItem.h"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QPainter>

#include <algorithm>

namespace {
const QRectF kBox(0, 0, BaseItem::ROW_WIDTH, BaseItem::ROW_HEIGHT);
const QRectF kBadge(8, 8, 25, 25);

const QFont& badge_font() {
    static const QFont f = [] {
        QFont font;
        font.setPointSizeF(16);
        font.setBold(true);
        return font;
    }();
    return f;
}

void draw_badge(QPainter* painter, const ItemLook& look) {
    painter->setPen(QPen(QColor(185, 185, 185), 1));
    painter->setBrush(QColor(235, 235, 235));
    painter->drawRoundedRect(kBadge, 4, 4);
    if (look.todo) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QBrush(QColor(0, 0, 255, 60), Qt::DiagCrossPattern));
        painter->drawRoundedRect(kBadge, 4, 4);
    }
    if (look.badge_text.isEmpty())
        return;
    // two bold letters at 16 pt are wider than the badge: they shrink until they fit
    QFont font = badge_font();
    const qreal width = QFontMetricsF(font).horizontalAdvance(look.badge_text);
    // The size shrinks in proportion to the room, which is 25 - 3 = 22. Letters 32 wide get 16 *
    // 22 / 32 = 11 points, and 7 points is the floor even if the text then sticks out.
    if (width > kBadge.width() - 3)
        font.setPointSizeF(std::max<qreal>(7, 16 * (kBadge.width() - 3) / width));
    painter->setFont(font);
    painter->setPen(QColor::fromRgba(look.badge_pen));
    painter->drawText(kBadge.translated(0, -1), Qt::AlignCenter | Qt::TextSingleLine, look.badge_text);
}
} // namespace

QRectF ItemLook::bounds() {
    // Leaves room for half a port on either side, 2 above the box and 8 below it. ItemPainter
    // sizes its kept pictures from this, so anything drawn further out would be cut off there;
    // widen it along with the drawing.
    return QRectF(-NodeItem::SIZE / 2, -2, BaseItem::ROW_WIDTH + NodeItem::SIZE, BaseItem::ROW_HEIGHT + 10);
}

void ItemLook::draw(QPainter* painter) const {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The width is held in tenths, so 12 draws as 1.2. A whole number keeps comparing and hashing
    // exact.
    painter->setPen(QPen(QColor::fromRgba(border), border_width_x10 / 10.0));
    painter->setBrush(QColor::fromRgba(fill));
    painter->drawRoundedRect(kBox, 6, 6);
    if (folded) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QBrush(QColor(255, 255, 255, 80), Qt::DiagCrossPattern));
        painter->drawRoundedRect(kBox, 6, 6);
        painter->setPen(QPen(QColor(195, 195, 195, 150), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(kBox.adjusted(1, 1, -1, -1), 5, 5);
    }
    if (locked) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QBrush(QColor(255, 255, 255, 50), Qt::DiagCrossPattern));
        painter->drawRoundedRect(kBox, 6, 6);
    }
    // This is just the thin inner line; the strong selection border and lighter fill arrive
    // through the border and fill fields.
    if (selected) {
        painter->setPen(QPen(QColor(255, 255, 255, 110), 1.2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(kBox.adjusted(2, 2, -2, -2), 4, 4);
    }
    draw_badge(painter, *this);
    if (!second_icon.isEmpty())
        IconCache::draw(painter, QRectF(37, 11.5, 18, 18), second_icon);
    if (!third_icon.isEmpty())
        IconCache::draw(painter, QRectF(174, 12, 18, 18), third_icon);
    if (has_children) {
        QColor mark = QColor::fromRgba(text);
        // The alpha is set after the colour is taken over, so the mark is equally faint for any
        // text colour.
        mark.setAlpha(60);
        painter->setPen(QPen(mark, 1, Qt::DashLine));
        painter->drawLine(QPointF(185, 42), QPointF(185, 50));
    }
    if (ports) {
        static const QColor port_fill(230, 230, 230);
        for (bool left : {true, false}) {
            const QPointF at = NodeItem::position(left);
            // NodeItem::draw gets the port's position as its origin. The shift is undone right
            // after, so the second port starts from item coordinates again.
            painter->translate(at);
            NodeItem::draw(painter, port_fill);
            painter->translate(-at);
        }
    }
}

size_t qHash(const ItemLook& look, size_t seed) {
    // Takes in the same fields that the defaulted comparison checks. A new field joins the
    // comparison by itself but has to be added here by hand; left out, looks that differ in it
    // alone would share a hash value.
    return qHashMulti(seed, look.fill, look.border, look.text, look.badge_pen, look.border_width_x10,
                      look.folded, look.locked, look.selected, look.todo, look.has_children, look.ports,
                      look.badge_text, look.second_icon, look.third_icon);
}
