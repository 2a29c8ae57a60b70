#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QStaticText>
#include <QString>
#include <QStringList>

#include <utility>

class BaseItem;
class QPainter;

// Draws one code item in its own coordinates and keeps the texts it laid out, so that
// painting thousands of items does not lay out their titles anew. One painter per item;
// it reads the item and never changes it, so it can be tried on a bare item and a QImage.
class ItemPainter {
public:
    // `level_of_detail` is the painter's scale (QStyleOptionGraphicsItem::levelOfDetailFromTransform).
    void paint(QPainter* painter, const BaseItem& item, qreal level_of_detail);

    // False at a scale where the title would be under three pixels tall (lighter drawing).
    static bool full_detail(qreal level_of_detail);
    // The colours of the item's current state (background, text).
    static std::pair<QColor, QColor> base_style(const BaseItem& item);
    // The title as drawn: one line, or two with the second cut.
    static QStringList title_lines(const QString& title, qreal available_width, bool bold);
    static qreal title_start_x(const BaseItem& item);
    static qreal title_available_width(const BaseItem& item);

private:
    void _draw_badge(QPainter* painter, const BaseItem& item);
    void _draw_title(QPainter* painter, const BaseItem& item, bool bold);
    void _draw_line_number(QPainter* painter, int line, const QColor& fg);

    QString title_;
    bool bold_ = false;
    qreal available_ = -1;
    QList<QStaticText> lines_;
    QString badge_source_;
    QStaticText badge_;
    QFont badge_font_;
    QString info_source_;
    QStaticText info_;
};
