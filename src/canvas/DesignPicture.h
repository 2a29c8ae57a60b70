#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

class DesignScene;

// A picture of a design, as the canvas draws it: SVG (titles as text) or PNG, chosen by
// the file's extension, written through QSaveFile so a failure leaves no broken file.
class DesignPicture {
public:
    static constexpr qreal MARGIN = 40;
    // The largest PNG drawn at zoom 1, in pixels; a larger design is drawn smaller.
    static constexpr qint64 MOST_PIXELS = 64LL * 1024 * 1024;

    // The area of the module trees titled `modules` (all of them when empty), with a margin;
    // empty when there is none.
    static QRectF design_area(const DesignScene& scene, const QStringList& modules = {});
    // Writes `area` of the scene to `path`; only the named modules are drawn when
    // `modules` is not empty. "" on success, else what went wrong.
    static QString write(DesignScene& scene, const QRectF& area, const QString& path,
                         const QStringList& modules = {});
    // The scale a PNG of `area` is drawn at.
    static qreal png_scale(const QRectF& area);
};
