#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <vector>

class BaseItem;
class DesignScene;
class QPainter;

// Module titles, and class titles where there is room, written at a readable size over a
// canvas zoomed out so far that items show their box colour alone. Modules come first,
// the larger first; a title goes on its item's top edge, or a line or two below or above it; one that
// would still overlap a title already placed is shortened to the room it has, or left
// out, so no two overlap.
class CanvasTitles {
public:
    static constexpr int MODULE_PIXELS = 13;
    static constexpr int CLASS_PIXELS = 11;

    struct Candidate {
        QPointF at; // the item's top-left corner in the scene
        QString text;
        QColor fill, text_colour;
        bool module = false;
        qreal height = 0; // of the item's block: larger modules get their titles first
    };
    struct Label {
        QRectF rect; // in the scene
        QString text;
        QColor fill, text_colour;
        bool module = false;
        bool operator==(const Label& other) const = default;
    };

    // Modules first, the tallest first, then classes in design order; visible items only.
    static QList<Candidate> candidates_of(const DesignScene& scene);
    // The labels at `scale` (device pixels per scene unit): none overlaps another.
    static QList<Label> lay_out(const QList<Candidate>& candidates, qreal scale);

    // Draws the labels that meet `exposed` when the painter's scale shows items without their
    // texts. Labels reach beyond their items: when they changed since the last call, the
    // parts of the scene they cover (then and now) are repainted.
    void draw(QPainter* painter, const QRectF& exposed, DesignScene& scene);

private:
    // What the titles were read from: modules and class-like items, shown or not, so that
    // a frame can tell in a glance over them whether anything a title shows has changed.
    struct Seen {
        QPointer<BaseItem> item;
        QPointF at;
        QString title;
        bool visible = false;
        QRgb fill = 0, text = 0;
    };
    static std::vector<Seen> _seen(const DesignScene& scene);
    bool _changed(const DesignScene& scene) const;

    std::vector<Seen> seen_;
    size_t item_count_ = 0;
    QList<Candidate> candidates_;
    qreal laid_out_scale_ = -1;
    qreal scale_ = -1;
    QList<Label> labels_;
};
