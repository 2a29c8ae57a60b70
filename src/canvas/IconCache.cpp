/*
 * Serves icons by file name from two process-wide maps, one of loaded files and one of finished
 * square pixmaps. Drawing checks that the file is usable, derives a pixel size from the painter's
 * zoom and takes the pixmap of that size, rendering it on the first request. Failed loads are
 * stored too, so a bad file is not tried again until clear() empties both maps.
 */
#include "canvas/IconCache.h"

#include "core/AppPaths.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

// When valid, exactly one of svg and image is filled; pixmap() tells them apart by testing svg.
struct IconCache::Source {
    bool valid = false;
    std::unique_ptr<QSvgRenderer> svg;
    QImage image;
};

namespace {
QHash<QString, std::shared_ptr<IconCache::Source>>& sources() {
    static QHash<QString, std::shared_ptr<IconCache::Source>> map;
    return map;
}
QHash<QString, QPixmap>& pixmaps() {
    static QHash<QString, QPixmap> map;
    return map;
}
} // namespace

// The map owns the result through a shared_ptr, so later inserts do not move it, but clear() ends
// its life.
const IconCache::Source* IconCache::source(const QString& file_name) {
    auto& map = sources();
    auto it = map.constFind(file_name);
    if (it != map.constEnd())
        return it->get();
    auto src = std::make_shared<Source>();
    const QString path = AppPaths::image(file_name);
    if (!path.isEmpty()) {
        if (path.endsWith(".svg", Qt::CaseInsensitive)) {
            auto renderer = std::make_unique<QSvgRenderer>(path);
            if (renderer->isValid()) {
                src->svg = std::move(renderer);
                src->valid = true;
            }
        } else {
            QImageReader reader(path);
            src->image = reader.read();
            src->valid = !src->image.isNull();
        }
    }
    map.insert(file_name, src);
    return src.get();
}

bool IconCache::available(const QString& file_name) {
    if (file_name.isEmpty())
        return false;
    return source(file_name)->valid;
}

QPixmap IconCache::pixmap(const QString& file_name, int pixels) {
    const QString key = file_name + QLatin1Char('@') + QString::number(pixels);
    auto& map = pixmaps();
    auto it = map.constFind(key);
    if (it != map.constEnd())
        return *it;
    QPixmap pm;
    const Source* src = source(file_name);
    if (src->valid) {
        QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (src->svg) {
            src->svg->render(&p, QRectF(0, 0, pixels, pixels));
        } else {
            // raster icons keep their aspect ratio, centred in the square
            const QImage scaled =
                src->image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // A 200x100 image in a 64 pixel square scales to 64x32 and lands at (0, 16).
            p.drawImage(QPointF((pixels - scaled.width()) / 2.0, (pixels - scaled.height()) / 2.0), scaled);
        }
        p.end();
        pm = QPixmap::fromImage(canvas);
    }
    // An invalid source stores a null pixmap here, which draw() skips.
    map.insert(key, pm);
    return pm;
}

void IconCache::draw(QPainter* painter, const QRectF& target, const QString& file_name) {
    if (!available(file_name))
        return;
    const QTransform& t = painter->worldTransform();
    // Length of the transformed x unit vector, so rotation does not change it: a 2x zoom turned by
    // 90 degrees has m11 = 0, m12 = 2 and still gives 2.
    const qreal scale = std::sqrt(t.m11() * t.m11() + t.m12() * t.m12());
    // sizes are bucketed so zooming does not fill the cache with near-equal pixmaps
    int pixels = int(std::ceil(target.width() * scale / 4.0)) * 4;
    // A width of 18 at scale 1.5 needs 27 pixels and gets 28. Beyond 256 the pixmap is stretched
    // by drawPixmap() instead of growing.
    pixels = std::clamp(pixels, 4, 256);
    const QPixmap pm = pixmap(file_name, pixels);
    if (!pm.isNull())
        painter->drawPixmap(target, pm, QRectF(0, 0, pm.width(), pm.height()));
}

void IconCache::clear() {
    pixmaps().clear();
    sources().clear();
}
