#include "canvas/CanvasView.h"

#include "canvas/DesignScene.h"
#include "core/Bus.h"

CanvasView::CanvasView(StatusCallback project_status_bar, QWidget* parent)
    : QGraphicsView(parent), project_status_bar_(std::move(project_status_bar)) {
    scene_ = new DesignScene(this);
    scene_->set_status_callback(project_status_bar_);
    setScene(scene_);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
}

CanvasView::~CanvasView() {
    // the scene's items talk to the view's callbacks while they go
    setScene(nullptr);
    delete scene_;
}

void CanvasView::sender(const QString& command, const QVariant& payload, const QString& channel) {
    if (payload.isValid())
        get_bus().send(channel, command, payload);
    else
        get_bus().send(channel, command);
}
