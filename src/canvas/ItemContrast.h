#pragma once

#include <QColor>

// Colour choices that keep items readable in either theme: a border that stands out from
// the canvas, and a title colour that stands out from a fill darkened by a lock.
class ItemContrast {
public:
    // The contrast ratio of two colours, 1 (none) to 21 (black on white).
    static double ratio(const QColor& a, const QColor& b);
    // `fg` when it has a contrast of at least 3:1 on `bg`, else light or dark text,
    // whichever stands out more.
    static QColor readable_on(const QColor& fg, const QColor& bg);
    // The border of an item at rest on the canvas of the theme.
    static QColor border(bool dark_theme);
};
