#include "app/DeferredOpen.h"

#include "app/StagedOpen.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <vector>

namespace {
std::vector<QPointer<QObject>>& passed() {
    static std::vector<QPointer<QObject>> objects;
    return objects;
}

bool is_within(const QObject* object, const QObject* ancestor) {
    for (; object; object = object->parent())
        if (object == ancestor)
            return true;
    return false;
}
} // namespace

DeferredOpen::DeferredOpen(std::unique_ptr<StagedOpen> stages, QGraphicsView& view, Rest rest)
    : stages_(std::move(stages)), view_(&view), rest_(std::move(rest)), items_(stages_->item_count()) {
    view.viewport()->installEventFilter(this);
    qApp->installEventFilter(this);
}

DeferredOpen::~DeferredOpen() {
    if (qApp)
        qApp->removeEventFilter(this);
}

void DeferredOpen::finish() {
    if (done_)
        return;
    done_ = true;
    qApp->removeEventFilter(this);
    if (view_)
        view_->viewport()->removeEventFilter(this);
    const ProjectLoader::Result result = stages_->finish();
    stages_.reset();
    if (rest_)
        rest_(result);
}

QRectF DeferredOpen::first_frame_area(const QGraphicsView& view) {
    const QScreen* screen = view.screen();
    const QSize room = screen ? screen->size() : QSize(1920, 1200);
    const QPointF centre = view.mapToScene(view.viewport()->rect().center());
    const qreal scale = std::max(0.01, std::abs(view.transform().m11()));
    const QSizeF size(room.width() / scale, room.height() / scale);
    return {centre - QPointF(size.width(), size.height()), size * 2};
}

void DeferredOpen::let_through(QObject* object) {
    passed().emplace_back(object);
}

// Drawing, and what Qt does on its own to get a window drawn, never reads the design's
// records or changes them; everything else may.
bool DeferredOpen::_draws_only(QObject* watched, const QEvent* event) const {
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::Expose:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::LayoutRequest:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
    case QEvent::PlatformSurface:
    case QEvent::WinIdChange:
    case QEvent::ScreenChangeInternal:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::ApplicationFontChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ParentChange:
    case QEvent::ParentAboutToChange:
    case QEvent::ZOrderChange:
    case QEvent::WindowTitleChange:
    case QEvent::WindowIconChange:
    case QEvent::ModifiedChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::WindowStateChange:
    case QEvent::ApplicationStateChange:
    case QEvent::ApplicationActivate:
    case QEvent::ApplicationDeactivate:
    case QEvent::DynamicPropertyChange:
    case QEvent::InputMethodQuery:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::FocusAboutToChange:
    case QEvent::CursorChange:
    case QEvent::ToolTipChange:
    case QEvent::StatusTip:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        return true;
    case QEvent::Timer:
        // Qt's own timers of its widgets (item layouts, cursors, scrolling); a timer of
        // ours, or a single shot, may act
        if (qobject_cast<QTimer*>(watched) || watched->inherits("QSingleShotTimer"))
            return false;
        return true;
    case QEvent::DeferredDelete:
        // the window's layout animations end
        return qobject_cast<QAbstractAnimation*>(watched) != nullptr;
    case QEvent::MetaCall:
        // Qt's own queued calls to its widgets and to the scene's and the view's
        // bookkeeping (dirty regions, the item index), and observers that only read the
        // clock; a call queued to one of our objects, or to a watcher or a model whose
        // signals reach ours, may act
        for (const QPointer<QObject>& o : passed())
            if (o == watched)
                return true;
        // the window's layout animations (nothing of ours animates)
        if (watched->inherits("QAnimationTimer") || watched->inherits("QUnifiedTimer") ||
            qobject_cast<QAbstractAnimation*>(watched))
            return true;
        return (watched->isWidgetType() && watched->metaObject()->className()[0] == 'Q') ||
               (view_ &&
                (watched == view_ || watched == view_->viewport() || is_within(watched, view_->scene())));
    default:
        return false;
    }
}

bool DeferredOpen::eventFilter(QObject* watched, QEvent* event) {
    if (done_)
        return false;
    if (view_ && watched == view_->viewport() && event->type() == QEvent::Paint) {
        // the rest follows once this frame is drawn, behind what is already waiting (which
        // finishes it earlier when it may act)
        if (!scheduled_) {
            scheduled_ = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
        }
        return false;
    }
    if (watched == this || !_draws_only(watched, event)) {
        // finishing can take the receiver away (a deletion waiting to run); its event then goes with it
        const QPointer<QObject> receiver(watched);
        finish();
        return !receiver;
    }
    return false;
}
