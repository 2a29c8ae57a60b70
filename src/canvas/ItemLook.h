#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

#include <cstddef>

class QPainter;

// An item's box apart from the texts of its own (title, line number, folded count):
// fill, border, hatching, badge with its letters, icons, ports and the children mark.
// Items in the same state look the same, so a look is drawn once per scale and reused.
struct ItemLook {
    QRgb fill = 0;
    QRgb border = 0;
    QRgb text = 0; // the children mark's colour
    QRgb badge_pen = 0;
    quint16 border_width_x10 = 12;
    bool folded = false;
    bool locked = false;
    bool selected = false;
    bool todo = false;
    bool has_children = false;
    bool ports = false;
    QString badge_text;
    QString second_icon;
    QString third_icon;

    // What the look covers, in item coordinates (the selection border, ports and children
    // mark reach outside the box).
    static QRectF bounds();
    // Draws the look in item coordinates, as vectors (icons as their pixmaps).
    void draw(QPainter* painter) const;

    bool operator==(const ItemLook& other) const = default;
};

size_t qHash(const ItemLook& look, size_t seed = 0);
