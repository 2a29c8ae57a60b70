/*
 * Measures contrast with the WCAG luminance formula and picks colours by the result.
 */
#include "canvas/ItemContrast.h"

#include <cmath>

namespace {
double luminance(const QColor& c) {
    // Undoes the sRGB gamma of one channel from 0 to 1; alpha plays no part.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

double ItemContrast::ratio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the argument order is free: white and black give 1.05 /
    // 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ItemContrast::readable_on(const QColor& fg, const QColor& bg) {
    if (ratio(fg, bg) >= 3.0)
        return fg;
    const QColor light(245, 247, 250), dark(20, 20, 20);
    return ratio(light, bg) >= ratio(dark, bg) ? light : dark;
}

QColor ItemContrast::border(bool dark_theme) {
    // the dark canvas is (45, 45, 45), the light one (245, 245, 245)
    return dark_theme ? QColor(160, 160, 160) : QColor(40, 40, 40);
}
