/*
 * Paints the titles of root items and of the class-like items below them as small opaque plates
 * while the view is zoomed out too far for full item detail. A draw first compares the design with
 * what it recorded last time and reads it again only on a difference. The resulting candidates are
 * placed greedily, earlier ones winning the room, and kept as rectangles in scene units. The
 * member caches carry this state from frame to frame, so the order of steps in the draw matters.
 */
#include "canvas/CanvasTitles.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "canvas/ItemPainter.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMetaObject>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QStaticText>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal PAD = 4; // device pixels either side of a title

// Members initialise in declaration order: the metrics need the font, and the minimum width needs
// the metrics.
struct LabelFont {
    QFont font;
    QFontMetricsF metrics;
    QHash<QString, qreal> widths; // titles repeat from frame to frame
    explicit LabelFont(int pixels, bool bold) : font(make(pixels, bold)), metrics(font) {}
    static QFont make(int pixels, bool bold) {
        QFont f;
        f.setPixelSize(pixels);
        f.setBold(bold);
        return f;
    }
    qreal min_width = metrics.horizontalAdvance(QStringLiteral("Mm\u2026"));
    QHash<QString, QStaticText> texts; // laid out once, drawn every frame
    const QStaticText& text(const QString& t) {
        auto it = texts.constFind(t);
        if (it != texts.constEnd())
            return *it;
        // Bounds the cache: once it holds 20001 texts, the next new title empties it and goes in
        // alone. The returned reference is for immediate use, since a later insertion may move or
        // drop the entry.
        if (texts.size() > 20000)
            texts.clear();
        QStaticText st(t);
        st.setTextFormat(Qt::PlainText);
        // Prepared for an untransformed painter, which is what drawing uses; another font or scale
        // would force a fresh layout.
        st.prepare(QTransform(), font);
        return *texts.insert(t, st);
    }
    qreal width(const QString& text) {
        auto it = widths.constFind(text);
        if (it != widths.constEnd())
            return *it;
        if (widths.size() > 20000)
            widths.clear();
        return *widths.insert(text, metrics.horizontalAdvance(text));
    }
};

// Built on first call, so no font is made during static initialisation. The caches inside change
// without locking, so calls belong on one thread.
LabelFont& label_font(bool module) {
    static LabelFont module_font(CanvasTitles::MODULE_PIXELS, true);
    static LabelFont class_font(CanvasTitles::CLASS_PIXELS, false);
    return module ? module_font : class_font;
}

// Placed labels by grid cell, so a new label is held against its neighbours only.
class PlacedLabels {
public:
    explicit PlacedLabels(qreal cell) : cell_(cell) {}
    // The list must be the one whose indexes were passed to add. A label spanning several cells
    // turns up in each of them, hence the duplicate test; rectangles that merely touch do not
    // meet.
    QList<int> meeting(const QRectF& r, const QList<CanvasTitles::Label>& labels) const {
        QList<int> out;
        for_cells(r, [&](quint64 key) {
            for (int i : cells_.value(key))
                if (!out.contains(i) && labels[i].rect.intersects(r))
                    out.append(i);
        });
        return out;
    }
    void add(int index, const QRectF& r) {
        for_cells(r, [&](quint64 key) { cells_[key].append(index); });
    }

private:
    template <typename F> void for_cells(const QRectF& r, F&& f) const {
        // Rounding down, not towards zero, keeps cells equal in size across the origin: -0.5 falls
        // in cell -1, not 0.
        const qint64 x0 = qint64(std::floor(r.left() / cell_)), x1 = qint64(std::floor(r.right() / cell_));
        const qint64 y0 = qint64(std::floor(r.top() / cell_)), y1 = qint64(std::floor(r.bottom() / cell_));
        for (qint64 y = y0; y <= y1; ++y)
            for (qint64 x = x0; x <= x1; ++x)
                f((quint64(quint32(x)) << 32) | quint32(y));
    }
    qreal cell_;
    QHash<quint64, QList<int>> cells_;
};
} // namespace

// Hidden items are recorded too, so that their becoming visible is noticed later. A child that is
// not class-like ends the walk there, whatever lies beneath it.
std::vector<CanvasTitles::Seen> CanvasTitles::_seen(const DesignScene& scene) {
    std::vector<Seen> modules, classes;
    auto seen = [](BaseItem* item) {
        const auto [bg, fg] = ItemPainter::base_style(*item);
        return Seen{item, item->scenePos(), item->title, item->isVisible(), bg.rgba(), fg.rgba()};
    };
    for (BaseItem* root : scene.root_items()) {
        modules.push_back(seen(root));
        // classes sit under modules and classes only
        std::vector<BaseItem*> stack{root};
        while (!stack.empty()) {
            BaseItem* item = stack.back();
            stack.pop_back();
            if (item != root)
                classes.push_back(seen(item));
            // Pushed in reverse so the first child is popped first: with children A and B, A and
            // its classes come before B.
            for (auto it = item->children.crbegin(); it != item->children.crend(); ++it)
                if (ItemKinds::is_class_like((*it)->item_type))
                    stack.push_back(*it);
        }
    }
    modules.insert(modules.end(), classes.begin(), classes.end());
    return modules;
}

bool CanvasTitles::_changed(const DesignScene& scene) const {
    if (scene.scene_order().size() != item_count_)
        return true;
    for (const Seen& s : seen_) {
        // The null test has to come first, as the others go through the item. Scene positions are
        // compared, so moving a parent counts for its classes as well.
        if (!s.item || s.item->isVisible() != s.visible || s.item->title != s.title ||
            s.item->scenePos() != s.at)
            return true;
        const auto [bg, fg] = ItemPainter::base_style(*s.item);
        if (bg.rgba() != s.fill || fg.rgba() != s.text)
            return true;
    }
    return false;
}

QList<CanvasTitles::Candidate> CanvasTitles::candidates_of(const DesignScene& scene) {
    QList<Candidate> modules, classes;
    for (const Seen& s : _seen(scene)) {
        if (!s.visible || s.title.isEmpty())
            continue;
        const bool module = !s.item->parent_base_item();
        (module ? modules : classes)
            .append(Candidate{s.at, s.title, QColor::fromRgba(s.fill), QColor::fromRgba(s.text), module,
                              s.item->get_total_height()});
    }
    // Taller modules get their room first, and equal heights keep their order: 420, 84, 420
    // becomes first, third, second. Classes follow all modules and so give way to them.
    std::stable_sort(modules.begin(), modules.end(),
                     [](const Candidate& a, const Candidate& b) { return a.height > b.height; });
    return modules + classes;
}

QList<CanvasTitles::Label> CanvasTitles::lay_out(const QList<Candidate>& candidates, qreal scale) {
    QList<Label> out;
    if (scale <= 0)
        return out;
    // Cells are 160 device pixels wide at any zoom, which is 1600 scene units at scale 0.1.
    PlacedLabels placed(160 / scale);
    for (const Candidate& c : candidates) {
        LabelFont& font = label_font(c.module);
        const qreal height = std::ceil(font.metrics.height() + 2);
        // Dividing by the scale keeps the plate's size on screen constant: a 92 pixel title at
        // scale 0.1 takes (92 + 8) / 0.1 = 1000 scene units.
        QRectF rect(c.at, QSizeF((font.width(c.text) + 2 * PAD) / scale, height / scale));
        QString text = c.text;
        QList<int> met = placed.meeting(rect, out);
        // a module's title may move a line or two up or down its edge to find room
        for (const int lines : {1, -1, 2, -2}) {
            if (met.isEmpty() || !c.module)
                break;
            const QRectF moved = rect.translated(0, lines * rect.height());
            if (placed.meeting(moved, out).isEmpty()) {
                rect = moved;
                met.clear();
            }
        }
        if (!met.isEmpty()) {
            // shortened to end before the nearest title on its right, when that leaves a few letters
            qreal right = rect.right();
            // At scale 0.5, with this title at x 0 and a neighbour at 200, the edge becomes 196
            // and the room 196 * 0.5 - 8 = 90 pixels. A neighbour starting further left gives
            // negative room, and the title is dropped.
            for (int i : met)
                right = std::min(right, out[i].rect.left() - 2 / scale);
            const qreal room = (right - rect.left()) * scale - 2 * PAD;
            if (room < font.min_width)
                continue;
            text = font.metrics.elidedText(c.text, Qt::ElideRight, room);
            rect.setWidth((font.metrics.horizontalAdvance(text) + 2 * PAD) / scale);
            // The shortened text has been measured afresh, so its real width is tested before it
            // is accepted.
            if (!placed.meeting(rect, out).isEmpty())
                continue;
        }
        // Must precede the append: the current size is the index this label is about to get.
        placed.add(int(out.size()), rect);
        out.append(Label{rect, text, c.fill, c.text_colour, c.module});
    }
    return out;
}

void CanvasTitles::draw(QPainter* painter, const QRectF& exposed, DesignScene& scene) {
    const QTransform t = painter->worldTransform();
    const qreal scale = t.m11();
    QList<Label> labels;
    // Under rotation or shear, or at full detail, the list stays empty and no titles are drawn.
    if (t.type() <= QTransform::TxScale && scale > 0 && !ItemPainter::full_detail(scale)) {
        // read again only what changed: a frame of a large design would spend longer
        // reading the design than drawing it
        if (_changed(scene)) {
            seen_ = _seen(scene);
            item_count_ = scene.scene_order().size();
            candidates_ = candidates_of(scene);
            // No scale reaching the comparison below is negative, so this forces a new layout.
            laid_out_scale_ = -1;
        }
        // Labels are in scene units, so panning at an unchanged scale reuses them.
        labels = scale == laid_out_scale_ ? labels_ : lay_out(candidates_, scale);
        laid_out_scale_ = scale;
    } else {
        // The kept labels become empty below; without this reset, returning to the same scale
        // would reuse that empty list.
        laid_out_scale_ = -1;
    }
    if (scale == scale_ && labels != labels_) {
        // a title moved, changed or went: the scene around it is repainted once more
        QRectF dirty;
        for (const Label& l : std::as_const(labels_))
            if (!labels.contains(l))
                dirty |= l.rect;
        for (const Label& l : std::as_const(labels))
            if (!labels_.contains(l))
                dirty |= l.rect;
        // Queued so the update runs after this paint has finished. The next frame finds equal
        // labels and asks for nothing more, unless the design changed again.
        QMetaObject::invokeMethod(
            &scene,
            [s = QPointer<DesignScene>(&scene), dirty] {
                if (s)
                    s->update(dirty);
            },
            Qt::QueuedConnection);
    }
    scale_ = scale;
    labels_ = labels;
    if (labels_.isEmpty())
        return;
    painter->save();
    // From here on coordinates are device pixels, so fonts keep their pixel size; the transform
    // saved earlier maps the plates.
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // a vector picture keeps the titles as text; on screen they are laid out once
    const QPaintEngine* engine = painter->paintEngine();
    const bool raster = engine && engine->type() == QPaintEngine::Raster;
    for (const Label& l : std::as_const(labels_)) {
        if (!l.rect.intersects(exposed))
            continue;
        const QRect box = t.mapRect(l.rect).toRect();
        // opaque: blending thousands of plates costs more than the rest of the frame
        painter->fillRect(box, l.fill);
        painter->setPen(l.text_colour.lightness() > 128 ? l.fill.darker(150) : l.fill.lighter(150));
        painter->setBrush(Qt::NoBrush);
        // A one pixel outline extends past the right and bottom of its rectangle, so it is drawn
        // one smaller to stay on the plate.
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        LabelFont& font = label_font(l.module);
        painter->setFont(font.font);
        painter->setPen(l.text_colour);
        if (raster) {
            const QStaticText& st = font.text(l.text);
            painter->drawStaticText(
                QPointF(box.left() + PAD, box.top() + (box.height() - st.size().height()) / 2), st);
        } else {
            painter->drawText(QRectF(box).adjusted(PAD, 0, -PAD + 1, 0),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.text);
        }
    }
    painter->restore();
}
