#pragma once

#include <QRectF>

class DesignScene;
class QPainter;

// Far out, every item of a large design is a box of colour a few pixels wide. Walking
// thousands of graphics items costs Qt far more than drawing them, so there the module
// trees are made transparent (Qt skips a transparent item's whole subtree) and drawn
// here, box by box, in one pass under everything else. Items keep their place, their
// events and their selection; only their drawing moves here.
class FarView {
public:
    // True at a zoom where items show their box colour alone.
    static bool applies(qreal scale);
    // Hands the drawing of the module trees to `draw` (true) or back to the items.
    static void set(DesignScene& scene, bool far);
    static bool is_set(const DesignScene& scene);
    // Draws the trees handed over, where they meet `exposed`.
    static void draw(QPainter* painter, const QRectF& exposed, const DesignScene& scene);
};
