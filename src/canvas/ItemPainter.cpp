#include "canvas/ItemPainter.h"

#include "canvas/BaseItem.h"
#include "canvas/ColorMap.h"
#include "canvas/IconCache.h"
#include "canvas/ItemContrast.h"
#include "core/MonospaceFont.h"
#include "settings/Settings.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {
struct PaintFonts {
    QFont title, title_bold, info;
    QFontMetricsF title_fm, title_bold_fm;
    PaintFonts()
        : title(make_mono(9, false)), title_bold(make_mono(9, true)), info(make_mono(6, false)),
          title_fm(title), title_bold_fm(title_bold) {}
    static QFont make_mono(qreal pt, bool bold) {
        QFont f = MonospaceFont::make("Consolas", pt);
        f.setBold(bold);
        return f;
    }
};

const PaintFonts& fonts() {
    static const PaintFonts f;
    return f;
}

const QRectF kInfo(40, 28, 180, 14);
// Under a title of two lines the info line steps down and the title up: centred as one line
// is, the last title line ran into the info line. The title's step is small, or it meets the
// top of the box.
constexpr qreal kInfoStepDown = 2;
constexpr qreal kTitleStepUp = 1;
// Above this zoom few items are on screen and a kept look would be large: draw directly.
constexpr qreal kLargestKeptScale = 2.0;
// Looks kept per scale before they are dropped and drawn anew (states times kinds is far less).
constexpr qsizetype kMostLooks = 512;

// The looks drawn at one scale. A few scales are kept: the canvas, the overview and an
// exported picture may each paint at their own.
struct ScaleLooks {
    qreal scale = 0;
    qreal dpr = 0;
    QHash<ItemLook, QPixmap> looks;
};

std::deque<ScaleLooks>& kept_scales() {
    static std::deque<ScaleLooks> scales;
    return scales;
}

// Pixel (0, 0) of the pixmap lies at this device offset from the item's origin; a pixel
// of margin keeps the antialiased edges.
QPoint look_offset(qreal scale) {
    const QRectF b = ItemLook::bounds();
    return QPoint(int(std::floor(b.left() * scale)) - 1, int(std::floor(b.top() * scale)) - 1);
}

QPixmap draw_look(const ItemLook& look, qreal scale, qreal dpr) {
    const QRectF b = ItemLook::bounds();
    const qreal device = scale * dpr;
    const QPoint top_left = look_offset(device);
    const QPoint bottom_right(int(std::ceil(b.right() * device)) + 1,
                              int(std::ceil(b.bottom() * device)) + 1);
    QImage image(bottom_right.x() - top_left.x(), bottom_right.y() - top_left.y(),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(-top_left.x(), -top_left.y());
    p.scale(device, device);
    look.draw(&p);
    p.end();
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

const QPixmap& kept_look(const ItemLook& look, qreal scale, qreal dpr) {
    auto& scales = kept_scales();
    auto it = std::find_if(scales.begin(), scales.end(),
                           [&](const ScaleLooks& s) { return s.scale == scale && s.dpr == dpr; });
    if (it == scales.end()) {
        if (scales.size() >= 3)
            scales.pop_back();
        scales.push_front(ScaleLooks{scale, dpr, {}});
        it = scales.begin();
    } else if (it != scales.begin()) {
        std::rotate(scales.begin(), it, it + 1);
        it = scales.begin();
    }
    QHash<ItemLook, QPixmap>& looks = it->looks;
    auto found = looks.constFind(look);
    if (found != looks.constEnd())
        return *found;
    if (looks.size() >= kMostLooks)
        looks.clear();
    return *looks.insert(look, draw_look(look, scale, dpr));
}
} // namespace

bool ItemPainter::full_detail(qreal lod) {
    return lod * fonts().title_fm.height() >= 6;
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
    if (item.item_lock) {
        e.bg = e.bg.darker(200);
        e.fg = ItemContrast::readable_on(e.fg, e.bg); // a light kind's dark title would sink
    }
    return {e.bg, e.fg};
}

ItemLook ItemPainter::look_of(const BaseItem& item) {
    const auto [bg, fg] = base_style(item);
    const bool selected = item.isSelected();
    QColor fill = bg, border = ItemContrast::border(get_settings().dark_theme());
    qreal border_width = 1.2;
    if (selected) {
        fill = bg.lighter(125);
        border = QColor(74, 144, 226);
        border_width = 3.0;
    } else if (item.is_child_of_selected()) {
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
    ItemLook look;
    look.fill = fill.rgba();
    look.border = border.rgba();
    look.text = fg.rgba();
    look.badge_pen = (item.r_flag   ? QColor(255, 0, 0)
                      : item.g_flag ? QColor(0, 200, 0)
                                    : QColor(35, 35, 35))
                         .rgba();
    look.border_width_x10 = quint16(std::lround(border_width * 10));
    look.folded = item.is_folded && item.is_foldable;
    look.locked = item.item_lock;
    look.selected = selected;
    look.todo = !item.todo_list.empty();
    look.has_children = !item.children.isEmpty();
    look.ports = !item.left_node_if_made();
    look.badge_text = item.icon_text;
    if (IconCache::available(item.second_icon_file()))
        look.second_icon = item.second_icon_file();
    if (item.third_icon_visible())
        look.third_icon = item.third_icon_file();
    return look;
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

void ItemPainter::clear_looks() {
    kept_scales().clear();
}

void ItemPainter::paint(QPainter* painter, const BaseItem& item, qreal lod) {
    if (!full_detail(lod)) {
        _draw_box_only(painter, item, lod);
        return;
    }
    const ItemLook look = look_of(item);
    const QTransform world = painter->worldTransform();
    if (!_draw_kept_look(painter, look))
        look.draw(painter);
    const QColor fg = QColor::fromRgba(look.text);
    painter->setPen(fg);
    QString info;
    if (look.folded)
        info = QString::number(item.get_all_descendants().size()) + " items   ";
    if (item.line > 0)
        info += "Line: " + QString::number(item.line);
    _draw_title(painter, item, look.selected || item.is_child_of_selected(), !info.isEmpty());
    if (!info.isEmpty()) {
        if (info_.source != info)
            _shape(info_, info, fonts().info);
        _draw(painter, info_, lines_.size() > 1 ? kInfo.translated(0, kInfoStepDown) : kInfo, false);
    }
    painter->setWorldTransform(world);
}

// Far out, thousands of items are on screen at once: the box's colour, the badge while it
// is more than a speck, and the selection's border.
void ItemPainter::_draw_box_only(QPainter* painter, const BaseItem& item, qreal lod) {
    const QRectF r(0, 0, BaseItem::ROW_WIDTH, BaseItem::ROW_HEIGHT);
    QColor fill = base_style(item).first;
    if (item.is_highlighted())
        fill = fill.lighter(135);
    if (item.isSelected()) {
        fill = fill.lighter(125);
        painter->setPen(QPen(QColor(74, 144, 226), 3.0));
        painter->setBrush(fill);
        painter->drawRect(r);
    } else {
        painter->fillRect(r, fill);
    }
    if (lod * 25 >= 2)
        painter->fillRect(QRectF(8, 8, 25, 25), QColor(235, 235, 235));
}

bool ItemPainter::_draw_kept_look(QPainter* painter, const ItemLook& look) {
    const QPaintEngine* engine = painter->paintEngine();
    const QTransform t = painter->worldTransform();
    if (!engine || engine->type() != QPaintEngine::Raster || t.type() > QTransform::TxScale ||
        t.m11() != t.m22() || t.m11() <= 0 || t.m11() > kLargestKeptScale)
        return false;
    const qreal scale = t.m11();
    const qreal dpr = painter->device()->devicePixelRatioF();
    const QPixmap& pixmap = kept_look(look, scale, dpr);
    // the item's origin on a device pixel, so the pixmap lands pixel for pixel and the
    // texts keep their place on it
    const QPointF origin(std::round(t.dx() * dpr) / dpr, std::round(t.dy() * dpr) / dpr);
    painter->setWorldTransform(QTransform::fromTranslate(origin.x(), origin.y()));
    painter->drawPixmap(QPointF(look_offset(scale * dpr)) / dpr, pixmap);
    painter->setWorldTransform(QTransform(scale, 0, 0, scale, origin.x(), origin.y()));
    return true;
}

void ItemPainter::_shape(Shaped& shaped, const QString& text, const QFont& font) {
    shaped.source = text;
    shaped.font = font;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    layout.endLayout();
    shaped.size = line.isValid() ? QSizeF(line.naturalTextWidth(), line.height()) : QSizeF();
    shaped.runs = layout.glyphRuns();
}

// Left-aligned or centred in `box`, vertically centred, in the painter's pen.
void ItemPainter::_draw(QPainter* painter, const Shaped& shaped, const QRectF& box, bool centred) {
    const QPaintEngine* engine = painter->paintEngine();
    if (engine && engine->type() != QPaintEngine::Raster) {
        // a vector picture keeps the text as text
        painter->setFont(shaped.font);
        painter->drawText(
            box, (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
            shaped.source);
        return;
    }
    const qreal x = centred ? box.left() + (box.width() - shaped.size.width()) / 2 : box.left();
    const QPointF at(x, box.top() + (box.height() - shaped.size.height()) / 2);
    for (const QGlyphRun& run : shaped.runs)
        painter->drawGlyphRun(at, run);
}

// Draws in the painter's current pen.
void ItemPainter::_draw_title(QPainter* painter, const BaseItem& item, bool bold, bool info_below) {
    const qreal start = title_start_x(item);
    const qreal available = title_available_width(item);
    // a module of a package shows its folder above its title: "__init__" alone says little
    const QString shown =
        item.package_path.isEmpty() ? item.title : item.package_path + QLatin1Char('/') + item.title;
    if (title_ != shown || bold_ != bold || available_ != available) {
        title_ = shown;
        bold_ = bold;
        available_ = available;
        lines_.clear();
        const QFontMetricsF& metrics = bold ? fonts().title_bold_fm : fonts().title_fm;
        // the folder takes a line of its own only when the whole path does not fit on one
        const QStringList texts =
            item.package_path.isEmpty() || metrics.horizontalAdvance(shown) <= available
                ? title_lines(shown, available, bold)
                : QStringList{metrics.elidedText(item.package_path + QLatin1Char('/'), Qt::ElideLeft, available),
                              metrics.elidedText(item.title, Qt::ElideRight, available)};
        for (const QString& text : texts) {
            Shaped shaped;
            _shape(shaped, text, bold ? fonts().title_bold : fonts().title);
            lines_.append(std::move(shaped));
        }
    }
    if (lines_.isEmpty())
        return;
    const QFontMetricsF& fm = bold ? fonts().title_bold_fm : fonts().title_fm;
    const qreal h = fm.height();
    qreal top = std::max<qreal>((BaseItem::ROW_HEIGHT - h * lines_.size()) / 2, 2) - 3;
    if (info_below && lines_.size() > 1)
        top -= kTitleStepUp;
    for (const Shaped& line : std::as_const(lines_)) {
        _draw(painter, line, QRectF(start, top, available, h), false);
        top += h;
    }
}
