#pragma once

#include "python/PythonService.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class QProgressDialog;
class QWidget;

// One long operation that never freezes the window: a busy cursor at once, a progress
// dialog with Cancel when it takes longer than 300 ms, and the result of each step handed
// to its callback on the GUI thread. A step is a request to the Python helper or work on a
// worker thread; a callback may start the next step, and the run ends after a callback
// that starts none. Cancel drops what is still coming, raises the stop flag the work
// polls and runs `cancelled`. The run ends with `context` (nothing runs after it is gone)
// and deletes itself.
class BackgroundRequest : public QObject {
public:
    struct Options {
        QString title;
        QString label;
        int timeout_ms = 30000; // for each request to the helper
    };
    using Done = std::function<void(const PythonService::Reply&)>;
    using DoneEach = std::function<void(const std::vector<PythonService::Reply>&)>;
    using StopFlag = std::shared_ptr<const std::atomic_bool>;

    // A run without a step yet: the caller starts the first one at once.
    static BackgroundRequest* begin(QWidget* parent, QObject* context, const Options& options,
                                    std::function<void()> cancelled = {});
    // A run of one request to the helper.
    static BackgroundRequest* start(QWidget* parent, QObject* context, const QString& method,
                                    const nlohmann::json& params, const Options& options, Done done,
                                    std::function<void()> cancelled = {});
    ~BackgroundRequest() override;

    // The next step: one request to the helper.
    void ask(const QString& method, const nlohmann::json& params, Done done);
    // The next step: requests to several helpers at once (params[i] to python_helper(i),
    // at least one); `done` gets all answers, in the order of `params`, after the last.
    void ask_each(const QString& method, const std::vector<nlohmann::json>& params, DoneEach done);
    // The next step: `work` on a worker thread (it must touch no item or widget); `done`
    // gets its result. Work that takes long polls stop_flag() and returns early.
    template <typename Work, typename Result = std::invoke_result_t<Work>>
    void compute(Work work, std::type_identity_t<std::function<void(Result)>> done);

    StopFlag stop_flag() const { return stop_; }
    // The threads the work runs on: a pool of their own, since Qt draws with the global one.
    static QThreadPool* pool();
    // Cancel as the button does.
    void cancel();
    // Ends the run now (cursor back, dialog closed); a last step's callback calls it
    // before it shows its result.
    void finish();
    bool finished() const { return finished_; }

private:
    BackgroundRequest(QObject* context, const Options& options, std::function<void()> cancelled);
    void _show_progress(QWidget* parent);
    // Runs a step's callback; the run ends unless the callback started another step.
    void _step_done(const std::function<void()>& deliver);
    void _cancel_requests();

    Options options_;
    std::function<void()> cancelled_;
    QPointer<QProgressDialog> progress_;
    std::shared_ptr<std::atomic_bool> stop_ = std::make_shared<std::atomic_bool>(false);
    // helper index and request identifier of each request of the open step
    std::vector<std::pair<int, qint64>> requests_;
    bool step_open_ = false;
    bool finished_ = false;
};

template <typename Work, typename Result>
void BackgroundRequest::compute(Work work, std::type_identity_t<std::function<void(Result)>> done) {
    if (finished_)
        return;
    step_open_ = true;
    // the watcher goes with the run, so a late result finds nobody to deliver to
    auto* watcher = new QFutureWatcher<Result>(this);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, done] {
        if (finished_)
            return;
        Result result = watcher->future().takeResult();
        watcher->deleteLater();
        _step_done([&] { done(std::move(result)); });
    });
    watcher->setFuture(QtConcurrent::run(pool(), std::move(work)));
}
