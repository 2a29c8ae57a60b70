#include "canvas/CanvasTitles.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "canvas/ItemPainter.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal PAD = 4; // device pixels either side of a title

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
    qreal width(const QString& text) {
        auto it = widths.constFind(text);
        if (it != widths.constEnd())
            return *it;
        if (widths.size() > 20000)
            widths.clear();
        return *widths.insert(text, metrics.horizontalAdvance(text));
    }
};

LabelFont& label_font(bool module) {
    static LabelFont module_font(CanvasTitles::MODULE_PIXELS, true);
    static LabelFont class_font(CanvasTitles::CLASS_PIXELS, false);
    return module ? module_font : class_font;
}

// Placed labels by grid cell, so a new label is held against its neighbours only.
class PlacedLabels {
public:
    explicit PlacedLabels(qreal cell) : cell_(cell) {}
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

QList<CanvasTitles::Candidate> CanvasTitles::candidates_of(const DesignScene& scene) {
    QList<Candidate> modules, classes;
    auto candidate = [](const BaseItem* item, bool module) {
        const auto [bg, fg] = ItemPainter::base_style(*item);
        return Candidate{item->scenePos(), item->title, bg, fg, module, item->get_total_height()};
    };
    for (const BaseItem* root : scene.root_items()) {
        if (!root->isVisible() || root->title.isEmpty())
            continue;
        modules.append(candidate(root, true));
        // classes sit under modules and classes only
        std::vector<const BaseItem*> stack{root};
        while (!stack.empty()) {
            const BaseItem* item = stack.back();
            stack.pop_back();
            if (item->is_folded)
                continue;
            for (auto it = item->children.crbegin(); it != item->children.crend(); ++it) {
                const BaseItem* c = *it;
                if (!c->isVisible() || !ItemKinds::is_class_like(c->item_type))
                    continue;
                stack.push_back(c);
            }
            if (item != root && !item->title.isEmpty())
                classes.append(candidate(item, false));
        }
    }
    std::stable_sort(modules.begin(), modules.end(),
                     [](const Candidate& a, const Candidate& b) { return a.height > b.height; });
    return modules + classes;
}

QList<CanvasTitles::Label> CanvasTitles::lay_out(const QList<Candidate>& candidates, qreal scale) {
    QList<Label> out;
    if (scale <= 0)
        return out;
    PlacedLabels placed(160 / scale);
    for (const Candidate& c : candidates) {
        LabelFont& font = label_font(c.module);
        const qreal height = std::ceil(font.metrics.height() + 2);
        QRectF rect(c.at, QSizeF((font.width(c.text) + 2 * PAD) / scale, height / scale));
        QString text = c.text;
        QList<int> met = placed.meeting(rect, out);
        // a module's title may move a line or two up or down its edge to find room
        for (const int lines : {-1, 1, -2, 2}) {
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
            for (int i : met)
                right = std::min(right, out[i].rect.left() - 2 / scale);
            const qreal room = (right - rect.left()) * scale - 2 * PAD;
            if (room < font.metrics.horizontalAdvance(QStringLiteral("Mm\u2026")))
                continue;
            text = font.metrics.elidedText(c.text, Qt::ElideRight, room);
            rect.setWidth((font.metrics.horizontalAdvance(text) + 2 * PAD) / scale);
            if (!placed.meeting(rect, out).isEmpty())
                continue;
        }
        placed.add(int(out.size()), rect);
        out.append(Label{rect, text, c.fill, c.text_colour, c.module});
    }
    return out;
}

void CanvasTitles::draw(QPainter* painter, const QRectF& exposed, DesignScene& scene) {
    const QTransform t = painter->worldTransform();
    const qreal scale = t.m11();
    QList<Label> labels;
    if (t.type() <= QTransform::TxScale && scale > 0 && !ItemPainter::full_detail(scale))
        labels = lay_out(candidates_of(scene), scale);
    if (scale == scale_ && labels != labels_) {
        // a title moved, changed or went: the scene around it is repainted once more
        QRectF dirty;
        for (const Label& l : std::as_const(labels_))
            if (!labels.contains(l))
                dirty |= l.rect;
        for (const Label& l : std::as_const(labels))
            if (!labels_.contains(l))
                dirty |= l.rect;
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
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    for (const Label& l : std::as_const(labels_)) {
        if (!l.rect.intersects(exposed))
            continue;
        const QRectF box = t.mapRect(l.rect);
        QColor fill = l.fill;
        fill.setAlpha(235);
        painter->setPen(
            QPen(l.text_colour.lightness() > 128 ? QColor(0, 0, 0, 90) : QColor(255, 255, 255, 90), 1));
        painter->setBrush(fill);
        painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter->setFont(label_font(l.module).font);
        painter->setPen(l.text_colour);
        painter->drawText(box.adjusted(PAD, 0, -PAD + 1, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.text);
    }
    painter->restore();
}
