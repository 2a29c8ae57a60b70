/*
 * Shows a small map of the whole design over the corner of the canvas, with a frame around the
 * part in view. refresh paints the items into a pixmap and sets the scale and offset; paintEvent
 * puts that pixmap down and adds the frame, so scrolling and zooming repaint without redrawing the
 * items. While the pane shows, a timer compares layout stamps and refreshes when they differ.
 * Clicks and drags run the same mapping backwards to centre the view.
 */
#include "canvas/OverviewPane.h"

#include "canvas/BaseItem.h"
#include "canvas/CanvasView.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemPainter.h"
#include "settings/Settings.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

OverviewPane::OverviewPane(CanvasView* view) : QWidget(view), view_(view), timer_(new QTimer(this)) {
    setObjectName("OverviewPane");
    setFixedSize(WIDTH, HEIGHT);
    setCursor(Qt::PointingHandCursor);
    setToolTip("Overview: click or drag to move the canvas there");
    view->installEventFilter(this);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(view, &CanvasView::zoom_changed, this, qOverload<>(&QWidget::update));
    // the layout is looked at once a second while the pane shows, never while it is hidden
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &OverviewPane::_look_again);
    // Without this a child widget would appear together with its parent.
    hide();
}

OverviewPane* OverviewPane::of(CanvasView* view) {
    if (auto* pane = view->findChild<OverviewPane*>("OverviewPane", Qt::FindDirectChildrenOnly))
        return pane;
    return new OverviewPane(view);
}

// With the dark theme on, 3 items and one root at (10, 20) with height 40, the stamp is
// "13|10,20,40".
QString OverviewPane::_layout_stamp() const {
    // roots, their places and the design's size: what moves when the layout does
    QString stamp = QString::number(get_settings().dark_theme());
    if (!view_)
        return stamp;
    const DesignScene* scene = view_->design_scene();
    stamp += QString::number(scene->scene_order().size());
    for (const BaseItem* root : scene->root_items())
        stamp += QStringLiteral("|%1,%2,%3")
                     .arg(root->pos().x())
                     .arg(root->pos().y())
                     .arg(root->get_total_height());
    return stamp;
}

void OverviewPane::_look_again() {
    if (isVisible() && _layout_stamp() != stamp_)
        refresh();
}

// With area_ starting at (-100, -100), a scale of 0.1 and an offset of (4, 4), the scene point
// (400, 100) lands at (54, 24).
QPointF OverviewPane::to_pane(const QPointF& p) const {
    return (p - area_.topLeft()) * scale_ + offset_;
}

// Needs the scale_ of a refresh that found a non-empty area; _move_view checks area_ first.
QPointF OverviewPane::to_scene(const QPointF& p) const {
    return (p - offset_) / scale_ + area_.topLeft();
}

void OverviewPane::refresh() {
    stamp_ = _layout_stamp();
    dark_ = get_settings().dark_theme();
    map_ = QPixmap(size() * devicePixelRatioF());
    map_.setDevicePixelRatio(devicePixelRatioF());
    map_.fill(dark_ ? QColor(38, 38, 38) : QColor(250, 250, 250));
    // An empty area_ doubles as the mark for nothing to show: paintEvent then draws no frame and
    // clicks do nothing.
    area_ = QRectF();
    if (!view_)
        return;
    const DesignScene* scene = view_->design_scene();
    for (const BaseItem* root : scene->root_items())
        if (root->isVisible())
            area_ |= root->sceneBoundingRect() | root->mapRectToScene(root->childrenBoundingRect());
    if (area_.isEmpty()) {
        update();
        return;
    }
    area_.adjust(-100, -100, 100, 100);
    const QSizeF room(width() - 8, height() - 8);
    // The tighter side sets the scale, so the whole area fits. For a 208 x 128 pane and an area of
    // 1000 x 300, the room is 200 x 120, the scale min(0.2, 0.4) = 0.2 and the offset (4, 34).
    scale_ = std::min(room.width() / area_.width(), room.height() / area_.height());
    offset_ = QPointF((width() - area_.width() * scale_) / 2, (height() - area_.height() * scale_) / 2);
    QPainter p(&map_);
    for (const auto& [order, item] : scene->scene_order()) {
        if (!item->isVisible())
            continue;
        // At least one pixel each way, or the items of a large design would vanish from the map.
        const QRectF box(to_pane(item->scenePos()),
                         QSizeF(std::max<qreal>(BaseItem::ROW_WIDTH * scale_, 1),
                                std::max<qreal>(BaseItem::ROW_HEIGHT * scale_, 1)));
        p.fillRect(box, ItemPainter::base_style(*item).first);
    }
    p.end();
    update();
}

void OverviewPane::paintEvent(QPaintEvent*) {
    // refresh asks for another repaint, but by then it has filled map_ and updated dark_, so that
    // one does not refresh again.
    if (map_.isNull() || get_settings().dark_theme() != dark_)
        refresh();
    QPainter p(this);
    p.drawPixmap(0, 0, map_);
    const QColor edge = dark_ ? QColor(120, 120, 120) : QColor(160, 160, 160);
    p.setPen(QPen(edge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!view_ || area_.isEmpty())
        return;
    const QRectF shown = view_->mapToScene(view_->viewport()->rect()).boundingRect();
    QRectF frame(to_pane(shown.topLeft()), to_pane(shown.bottomRight()));
    frame = frame.intersected(QRectF(rect()).adjusted(1, 1, -2, -2));
    const QColor accent = dark_ ? QColor(255, 200, 80) : QColor(74, 144, 226);
    QColor fill = accent;
    fill.setAlpha(40);
    p.setPen(QPen(accent, 1.5));
    p.setBrush(fill);
    p.drawRect(frame);
}

void OverviewPane::_move_view(const QPointF& pane_point) {
    if (view_ && !area_.isEmpty())
        view_->centerOn(to_scene(pane_point));
}

void OverviewPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        _move_view(event->position());
    // Accepted for the other buttons too, so the press does not go on to the canvas below.
    event->accept();
}

void OverviewPane::mouseMoveEvent(QMouseEvent* event) {
    // A move event's button() is NoButton, so the held buttons are what counts.
    if (event->buttons() & Qt::LeftButton)
        _move_view(event->position());
    event->accept();
}

void OverviewPane::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void OverviewPane::showEvent(QShowEvent* event) {
    _place();
    refresh();
    timer_->start();
    QWidget::showEvent(event);
}

void OverviewPane::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

bool OverviewPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        _place();
    // The event is only watched; the view still handles it.
    return QWidget::eventFilter(watched, event);
}

void OverviewPane::_place() {
    if (!view_)
        return;
    // the lower right corner of the canvas, clear of its scroll bars
    const QRect area = view_->viewport()->geometry();
    move(area.right() - width() - 8, area.bottom() - height() - 8);
    // Keeps the pane above the viewport, a sibling that could otherwise cover it.
    raise();
}
