#pragma once

#include "canvas/ItemLook.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <utility>

class BaseItem;
class QPainter;

// Draws one code item in its own coordinates. What items share (the box, badge, icons:
// the item's look) is drawn once per look and scale and kept as a device pixmap; the
// texts of the item's own are shaped once into glyph runs, which draw at any zoom without
// being laid out again. So a zoom step redraws a few looks, not every item.
// One painter per item; it reads the item and never changes it, so it can be tried on a
// bare item and a QImage.
class ItemPainter {
public:
    // `level_of_detail` is the painter's scale (QStyleOptionGraphicsItem::levelOfDetailFromTransform).
    void paint(QPainter* painter, const BaseItem& item, qreal level_of_detail);

    // False where the title would be too small to read: there the box colour stands for the
    // item (and the canvas writes module and class titles at a readable size over them).
    static bool full_detail(qreal level_of_detail);
    // The colours of the item's current state (background, text).
    static std::pair<QColor, QColor> base_style(const BaseItem& item);
    // The look of the item's current state, `fill` and `text` as in `base_style`.
    static ItemLook look_of(const BaseItem& item);
    // The title as drawn: one line, or two with the second cut.
    static QStringList title_lines(const QString& title, qreal available_width, bool bold);
    static qreal title_start_x(const BaseItem& item);
    static qreal title_available_width(const BaseItem& item);
    // Drops the kept looks (the icons or colours they were drawn from changed).
    static void clear_looks();

private:
    struct Shaped {
        QString source;
        QFont font;
        QList<QGlyphRun> runs;
        QSizeF size;
    };
    static void _shape(Shaped& shaped, const QString& text, const QFont& font);
    static void _draw(QPainter* painter, const Shaped& shaped, const QRectF& box, bool centred);
    // Draws the look from a kept pixmap when the painter allows it; false when it does not
    // (a vector device, a rotation, a large zoom).
    static bool _draw_kept_look(QPainter* painter, const ItemLook& look);
    // `info_below`: the info line ("Line: N") is drawn under the title.
    void _draw_title(QPainter* painter, const BaseItem& item, bool bold, bool info_below);
    static void _draw_box_only(QPainter* painter, const BaseItem& item, qreal level_of_detail);

    QString title_;
    bool bold_ = false;
    qreal available_ = -1;
    QList<Shaped> lines_;
    Shaped info_;
};
