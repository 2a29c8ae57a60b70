#pragma once

#include "app/ProjectLoader.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>

class QGraphicsView;
class StagedOpen;

// The part of an open the first frame does not need: the trees out of view, the
// inheritance marks, the history's picture. It runs right after the canvas has painted
// once, and before anything can look at the design or change it: the first event that is
// not drawing (a key, a click, a timer, a queued call, a close) finishes it first, and so
// does any caller that asks for the design meanwhile (`finish`).
class DeferredOpen : public QObject {
public:
    using Rest = std::function<void(const ProjectLoader::Result&)>;
    // `stages` has built what is in view; `rest` completes the open after the last stage.
    DeferredOpen(std::unique_ptr<StagedOpen> stages, QGraphicsView& view, Rest rest);
    ~DeferredOpen() override;

    // Builds what is left and completes the open, once; at once when called.
    void finish();
    bool pending() const { return !done_; }
    // The items the open makes, the deferred ones included.
    int item_count() const { return items_; }

    // The part of the canvas a view can show in its first frame, whatever size its window
    // takes before then: a screen's size around the view's centre.
    static QRectF first_frame_area(const QGraphicsView& view);
    // Events for `object` never finish an open (an observer that only reads the clock).
    static void let_through(QObject* object);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _draws_only(QObject* watched, const QEvent* event) const;

    std::unique_ptr<StagedOpen> stages_;
    QPointer<QGraphicsView> view_;
    Rest rest_;
    int items_ = 0;
    bool done_ = false;
    bool scheduled_ = false;
};
