#pragma once

#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class CanvasView;
class QTimer;

// A small map of the whole design in a corner of the canvas, with the part the canvas
// shows as a frame; a click or a drag moves the canvas there. The map is drawn once and
// again only when the design's layout changed.
class OverviewPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int WIDTH = 240;
    static constexpr int HEIGHT = 170;

    explicit OverviewPane(CanvasView* view);

    // The pane of `view`, made on first need.
    static OverviewPane* of(CanvasView* view);
    // Redraws the map now (the design changed in a way the pane would see on its next look).
    void refresh();
    // The scene area the map shows, and where a scene point lies on the pane.
    QRectF mapped_area() const { return area_; }
    QPointF to_pane(const QPointF& scene_point) const;
    QPointF to_scene(const QPointF& pane_point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _place();
    void _look_again();
    void _move_view(const QPointF& pane_point);
    QString _layout_stamp() const;

    QPointer<CanvasView> view_;
    QTimer* timer_;
    QPixmap map_;
    QRectF area_;
    qreal scale_ = 1;
    QPointF offset_;
    QString stamp_;
    bool dark_ = false;
};
