#include "canvas/ItemPainter.h"

#include "canvas/BaseItem.h"
#include "canvas/ColorMap.h"
#include "canvas/IconCache.h"
#include "canvas/NodeItem.h"
#include "core/MonospaceFont.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {
struct PaintFonts {
    QFont title, title_bold, info, badge;
    QFontMetricsF title_fm, title_bold_fm;
    PaintFonts()
        : title(make_mono(9, false)), title_bold(make_mono(9, true)), info(make_mono(6, false)),
          badge(make_badge()), title_fm(title), title_bold_fm(title_bold) {}
    static QFont make_mono(qreal pt, bool bold) {
        QFont f = MonospaceFont::make("Consolas", pt);
        f.setBold(bold);
        return f;
    }
    static QFont make_badge() {
        QFont f;
        f.setPointSizeF(16);
        f.setBold(true);
        return f;
    }
};

const PaintFonts& fonts() {
    static const PaintFonts f;
    return f;
}

const QRectF kBadge(8, 8, 25, 25);
const QRectF kInfo(40, 28, 180, 14);

// centred like drawText(rect, AlignCenter), from a text laid out once
void draw_centred(QPainter* painter, const QRectF& box, const QStaticText& st, Qt::Alignment horizontal) {
    const QSizeF size = st.size();
    const qreal x = horizontal == Qt::AlignLeft ? box.left() : box.left() + (box.width() - size.width()) / 2;
    painter->drawStaticText(QPointF(x, box.top() + (box.height() - size.height()) / 2), st);
}

void prepare(QStaticText& st, const QString& text, const QFont& font) {
    st.setText(text);
    st.setTextFormat(Qt::PlainText);
    st.prepare(QTransform(), font);
}
} // namespace

bool ItemPainter::full_detail(qreal lod) {
    return lod * fonts().title_fm.height() >= 3;
}

std::pair<QColor, QColor> ItemPainter::base_style(const BaseItem& item) {
    ColorMap::Entry e =
        item.COLOR_MAP->entry(item.item_suppress ? QStringLiteral("Disabled") : item.item_type);
    if (item.item_isolate)
        e = item.COLOR_MAP->entry(QStringLiteral("Isolate"));
    if (!item.is_matched) {
        e.bg = Qt::white;
        e.fg = Qt::black;
    }
    if (item.item_lock)
        e.bg = e.bg.darker(200);
    return {e.bg, e.fg};
}

qreal ItemPainter::title_start_x(const BaseItem& item) {
    return IconCache::available(item.second_icon_file()) ? 63 : 41;
}

qreal ItemPainter::title_available_width(const BaseItem& item) {
    qreal w = BaseItem::ROW_WIDTH - title_start_x(item) - 12;
    if (item.third_icon_visible())
        w -= 26;
    return std::max<qreal>(w, 20);
}

QStringList ItemPainter::title_lines(const QString& title, qreal available, bool bold) {
    if (title.isEmpty())
        return {};
    const QFontMetricsF& fm = bold ? fonts().title_bold_fm : fonts().title_fm;
    if (fm.horizontalAdvance(title) <= available)
        return {title};
    QString rest = title.mid(16);
    if (rest.size() > 13)
        rest = rest.left(12) + QChar(0x2026);
    return {title.left(16), rest};
}

void ItemPainter::paint(QPainter* painter, const BaseItem& item, qreal lod) {
    const QRectF r(0, 0, BaseItem::ROW_WIDTH, BaseItem::ROW_HEIGHT);
    const auto [bg, fg] = base_style(item);
    const bool selected = item.isSelected();
    const bool child_of_selected = !selected && item.is_child_of_selected();
    QColor fill = bg, border(40, 40, 40);
    qreal border_width = 1.2;
    if (selected) {
        fill = bg.lighter(125);
        border = QColor(74, 144, 226);
        border_width = 3.0;
    } else if (child_of_selected) {
        border = QColor(255, 255, 255, 180);
        border_width = 2.0;
    } else if (item.is_highlighted()) {
        fill = bg.lighter(135);
        border = Qt::white;
        border_width = 2.0;
    } else if (item.is_hovered()) {
        fill = bg.lighter(115);
        border = QColor(200, 200, 200);
        border_width = 1.5;
    }

    // Far out the text would be under three pixels tall: boxes and badges only.
    if (!full_detail(lod)) {
        painter->setPen(selected ? QPen(border, border_width) : Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRect(r);
        painter->fillRect(kBadge, QColor(235, 235, 235));
        return;
    }

    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setPen(QPen(border, border_width));
    painter->setBrush(fill);
    painter->drawRoundedRect(r, 6, 6);

    const bool folded_look = item.is_folded && item.is_foldable;
    if (folded_look) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QBrush(QColor(255, 255, 255, 80), Qt::DiagCrossPattern));
        painter->drawRoundedRect(r, 6, 6);
        painter->setPen(QPen(QColor(195, 195, 195, 150), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(r.adjusted(1, 1, -1, -1), 5, 5);
        QString info = QString::number(item.get_all_descendants().size()) + " items   ";
        if (item.line > 0)
            info += "Line: " + QString::number(item.line);
        painter->setFont(fonts().info);
        painter->setPen(fg);
        painter->drawText(kInfo, Qt::AlignLeft | Qt::AlignVCenter, info);
    }
    if (item.item_lock) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QBrush(QColor(255, 255, 255, 50), Qt::DiagCrossPattern));
        painter->drawRoundedRect(r, 6, 6);
    }
    if (selected) {
        painter->setPen(QPen(QColor(255, 255, 255, 110), 1.2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(r.adjusted(2, 2, -2, -2), 4, 4);
    }

    _draw_badge(painter, item);
    const bool second = IconCache::available(item.second_icon_file());
    if (second)
        IconCache::draw(painter, QRectF(37, 11.5, 18, 18), item.second_icon_file());
    painter->setPen(fg);
    _draw_title(painter, item, selected || child_of_selected);
    if (item.third_icon_visible())
        IconCache::draw(painter, QRectF(174, 12, 18, 18), item.third_icon_file());
    if (!folded_look && item.line > 0)
        _draw_line_number(painter, item.line, fg);
    if (!item.children.isEmpty()) {
        QColor mark = fg;
        mark.setAlpha(60);
        painter->setPen(QPen(mark, 1, Qt::DashLine));
        painter->drawLine(QPointF(185, 42), QPointF(185, 50));
    }
    if (!item.left_node_if_made()) {
        static const QColor port_fill(230, 230, 230);
        for (bool left : {true, false}) {
            const QPointF at = NodeItem::position(left);
            painter->translate(at);
            NodeItem::draw(painter, port_fill);
            painter->translate(-at);
        }
    }
}

void ItemPainter::_draw_badge(QPainter* painter, const BaseItem& item) {
    painter->setPen(QPen(QColor(185, 185, 185), 1));
    painter->setBrush(QColor(235, 235, 235));
    painter->drawRoundedRect(kBadge, 4, 4);
    if (!item.todo_list.empty()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QBrush(QColor(0, 0, 255, 60), Qt::DiagCrossPattern));
        painter->drawRoundedRect(kBadge, 4, 4);
    }
    if (badge_source_ != item.icon_text || badge_.text().isEmpty()) {
        badge_source_ = item.icon_text;
        // two bold letters at 16 pt are wider than the badge: they shrink until they fit
        badge_font_ = fonts().badge;
        const qreal width = QFontMetricsF(badge_font_).horizontalAdvance(item.icon_text);
        if (width > kBadge.width() - 3)
            badge_font_.setPointSizeF(std::max<qreal>(7, 16 * (kBadge.width() - 3) / width));
        prepare(badge_, item.icon_text, badge_font_);
    }
    painter->setFont(badge_font_);
    painter->setPen(item.r_flag ? QColor(255, 0, 0) : item.g_flag ? QColor(0, 200, 0) : QColor(35, 35, 35));
    draw_centred(painter, kBadge.translated(0, -1), badge_, Qt::AlignHCenter);
}

// Draws in the painter's current pen.
void ItemPainter::_draw_title(QPainter* painter, const BaseItem& item, bool bold) {
    const qreal start = title_start_x(item);
    const qreal available = title_available_width(item);
    if (title_ != item.title || bold_ != bold || available_ != available) {
        title_ = item.title;
        bold_ = bold;
        available_ = available;
        lines_.clear();
        for (const QString& text : title_lines(item.title, available, bold)) {
            QStaticText st;
            prepare(st, text, bold ? fonts().title_bold : fonts().title);
            lines_.append(st);
        }
    }
    if (lines_.isEmpty())
        return;
    const QFontMetricsF& fm = bold ? fonts().title_bold_fm : fonts().title_fm;
    const qreal h = fm.height();
    qreal top = std::max<qreal>((BaseItem::ROW_HEIGHT - h * lines_.size()) / 2, 2) - 3;
    painter->setFont(bold ? fonts().title_bold : fonts().title);
    for (const QStaticText& st : std::as_const(lines_)) {
        draw_centred(painter, QRectF(start, top, available, h), st, Qt::AlignLeft);
        top += h;
    }
}

void ItemPainter::_draw_line_number(QPainter* painter, int line, const QColor& fg) {
    const QString info = "Line: " + QString::number(line);
    if (info_source_ != info) {
        info_source_ = info;
        prepare(info_, info, fonts().info);
    }
    painter->setFont(fonts().info);
    painter->setPen(fg);
    draw_centred(painter, kInfo, info_, Qt::AlignLeft);
}
