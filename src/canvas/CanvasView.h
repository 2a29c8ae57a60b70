#pragma once

#include <QGraphicsView>

#include <functional>

class DesignScene;

// The zoomable, pannable view of one design; owns its scene.
class CanvasView : public QGraphicsView {
    Q_OBJECT
public:
    using StatusCallback = std::function<void(const QString&)>;

    explicit CanvasView(StatusCallback project_status_bar, QWidget* parent = nullptr);
    ~CanvasView() override;

    DesignScene* design_scene() const { return scene_; }

    double zoom_step = 1.15;
    double zoom_min = 0.2;
    double zoom_max = 5.0;
    int scroll_step = 30;

    void sender(const QString& command, const QVariant& payload = QVariant(), const QString& channel = "Canvas");

private:
    DesignScene* scene_;
    StatusCallback project_status_bar_;
};
