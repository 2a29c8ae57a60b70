/*
 * Renders a design, or chosen module trees of it, into SVG or PNG bytes in memory and then saves
 * them in one go. design_area gives the rectangle that write expects for the same module names.
 * write brings the scene into a plain state through PictureState, whose destructor restores
 * visibility, selection and far view on every return path after that. Encoding ends before the
 * file is opened, so a failed drawing leaves the target untouched.
 */
#include "canvas/DesignPicture.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/FarView.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <cmath>

namespace {
// childrenBoundingRect covers all descendants in the root's own coordinates, so it is mapped to
// the scene before the union.
QRectF tree_area(const BaseItem* root) {
    return root->sceneBoundingRect() | root->mapRectToScene(root->childrenBoundingRect());
}

// While the picture is drawn: the roots not chosen are hidden, and nothing is selected
// (the picture shows the design, not the selection).
class PictureState {
public:
    // The selection is copied before a root is hidden, because Qt deselects an item that becomes
    // invisible.
    PictureState(DesignScene& scene, const QStringList& modules)
        : scene_(&scene), far_(FarView::is_set(scene)), selected_(scene.selectedItems()) {
        FarView::set(scene, false); // every item draws itself, at the picture's own scale
        for (QGraphicsItem* item : std::as_const(selected_))
            item->setSelected(false);
        if (modules.isEmpty())
            return;
        for (BaseItem* root : scene.root_items())
            if (root->isVisible() && !modules.contains(root->title)) {
                root->setVisible(false);
                hidden_.append(root);
            }
    }
    ~PictureState() {
        // Roots are shown before the selection returns, since Qt does not select a hidden item.
        for (BaseItem* root : std::as_const(hidden_))
            root->setVisible(true);
        for (QGraphicsItem* item : std::as_const(selected_))
            item->setSelected(true);
        FarView::set(*scene_, far_);
    }

private:
    DesignScene* scene_;
    bool far_;
    QList<QGraphicsItem*> selected_;
    QList<BaseItem*> hidden_;
};

bool commit(QSaveFile& file, const QByteArray& bytes) {
    // A short write, a failed flush or a pending error skips the commit, and QSaveFile then drops
    // its temporary file and keeps the old target.
    return file.write(bytes) == bytes.size() && file.flush() && file.error() == QFileDevice::NoError &&
           file.commit();
}
} // namespace

QRectF DesignPicture::design_area(const DesignScene& scene, const QStringList& modules) {
    QRectF area;
    for (const BaseItem* root : scene.root_items())
        if (root->isVisible() && (modules.isEmpty() || modules.contains(root->title)))
            area |= tree_area(root);
    // An empty area gets no margin: it would otherwise become 80 by 80 and no longer count as
    // empty in write.
    return area.isEmpty() ? area : area.adjusted(-MARGIN, -MARGIN, MARGIN, MARGIN);
}

qreal DesignPicture::png_scale(const QRectF& area) {
    const qreal pixels = area.width() * area.height();
    // The root turns a ratio of areas into a ratio of lengths. An area of 16384 by 16384 has four
    // times MOST_PIXELS, so the scale is 0.5 and the image 8192 by 8192.
    return pixels > MOST_PIXELS ? std::sqrt(MOST_PIXELS / pixels) : 1.0;
}

QString DesignPicture::write(DesignScene& scene, const QRectF& area, const QString& path,
                             const QStringList& modules) {
    if (area.isEmpty())
        return QStringLiteral("Nothing to draw: the design holds no module.");
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != "svg" && suffix != "png")
        return QStringLiteral("A picture is written as .svg or .png, not \"%1\".")
            .arg(QFileInfo(path).fileName());
    QByteArray bytes;
    const PictureState state(scene, modules);
    if (suffix == "svg") {
        QBuffer buffer(&bytes);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(area.size().toSize());
        svg.setViewBox(QRectF(QPointF(0, 0), area.size()));
        svg.setTitle(QFileInfo(path).completeBaseName());
        QPainter painter(&svg);
        scene.render(&painter, QRectF(QPointF(0, 0), area.size()), area);
        // The SVG engine writes its output when painting ends, so the bytes are complete only
        // after this call.
        painter.end();
    } else {
        const qreal scale = png_scale(area);
        QImage image((area.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return QStringLiteral("The picture is too large to draw.");
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        scene.render(&painter, QRectF(QPointF(0, 0), image.size()), area);
        painter.end();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!QImageWriter(&buffer, "png").write(image))
            return QStringLiteral("The picture could not be encoded.");
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !commit(file, bytes))
        return QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
    return QString();
}
