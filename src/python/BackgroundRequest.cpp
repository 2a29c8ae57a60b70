/*
 * Runs helper requests behind a busy cursor and a progress dialog with Cancel. begin opens a run,
 * ask and ask_each send a step of requests, and _step_done delivers the replies once all are in;
 * the callback may open another step, otherwise the run finishes by itself. A run ends through
 * finish, cancel or its destructor, and finished_ makes sure that the cursor is restored just
 * once. An ended run is deleted later, so a pointer kept to it should be a QPointer.
 */
#include "python/BackgroundRequest.h"

#include <QGuiApplication>
#include <QProgressDialog>

// The pool is created at its first use; once it has been destroyed at program exit, pool() returns
// null.
Q_GLOBAL_STATIC(QThreadPool, background_pool)

QThreadPool* BackgroundRequest::pool() {
    return background_pool();
}

BackgroundRequest::BackgroundRequest(QObject* context, const Options& options,
                                     std::function<void()> cancelled)
    : QObject(context), options_(options), cancelled_(std::move(cancelled)) {}

BackgroundRequest* BackgroundRequest::begin(QWidget* parent, QObject* context, const Options& options,
                                            std::function<void()> cancelled) {
    auto* run = new BackgroundRequest(context, options, std::move(cancelled));
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    run->_show_progress(parent);
    return run;
}

BackgroundRequest* BackgroundRequest::start(QWidget* parent, QObject* context, const QString& method,
                                            const nlohmann::json& params, const Options& options, Done done,
                                            std::function<void()> cancelled) {
    BackgroundRequest* run = begin(parent, context, options, std::move(cancelled));
    run->ask(method, params, [run, done = std::move(done)](const PythonService::Reply& reply) {
        // Finished first, so that the busy cursor and the progress dialog are gone before done
        // runs, which may show windows of its own.
        run->finish();
        if (done)
            done(reply);
    });
    return run;
}

void BackgroundRequest::_show_progress(QWidget* parent) {
    // A range from 0 to 0 makes the bar a plain busy indicator.
    progress_ = new QProgressDialog(options_.label, QStringLiteral("Cancel"), 0, 0, parent);
    progress_->setWindowTitle(options_.title);
    progress_->setMinimumDuration(300);
    progress_->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(progress_, &QProgressDialog::canceled, this, [this] { cancel(); });
    progress_->setValue(0); // starts the 300 ms until the dialog shows
}

BackgroundRequest::~BackgroundRequest() {
    // the context went away with the run still open
    if (!finished_) {
        // Set before the dialog is closed below: closing it signals "canceled", and cancel then
        // returns at once.
        finished_ = true;
        stop_->store(true);
        _cancel_requests();
        QGuiApplication::restoreOverrideCursor();
        if (progress_)
            progress_->close();
    }
}

void BackgroundRequest::ask(const QString& method, const nlohmann::json& params, Done done) {
    ask_each(method, {params}, [done = std::move(done)](const std::vector<PythonService::Reply>& replies) {
        done(replies.front());
    });
}

void BackgroundRequest::ask_each(const QString& method, const std::vector<nlohmann::json>& params,
                                 DoneEach done) {
    // A step without requests would get no reply to close it, so none is opened.
    if (finished_ || params.empty())
        return;
    step_open_ = true;
    PythonService::RequestOptions request_options;
    request_options.timeout_ms = options_.timeout_ms;
    auto replies = std::make_shared<std::vector<PythonService::Reply>>(params.size());
    auto left = std::make_shared<size_t>(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        // Requests are dealt out in turn: with two helpers, requests 0 to 4 go to helpers 0, 1, 0,
        // 1, 0. Replies may arrive in another order, so each is stored at its request's index.
        const int helper = int(i) % python_helper_count();
        const qint64 id = python_helper(helper).request(
            method, params[i], this,
            [this, replies, left, i, done](const PythonService::Reply& reply) {
                (*replies)[i] = reply;
                if (--*left == 0 && !finished_)
                    _step_done([&] { done(*replies); });
            },
            request_options);
        requests_.emplace_back(helper, id);
    }
}

void BackgroundRequest::_cancel_requests() {
    for (const auto& [helper, id] : requests_)
        python_helper(helper).cancel(id);
    requests_.clear();
}

void BackgroundRequest::_step_done(const std::function<void()>& deliver) {
    // Both are reset before delivery, because the callback may ask again and they then belong to
    // the new step.
    step_open_ = false;
    requests_.clear();
    // the callback may end the context, and this run with it
    const QPointer<BackgroundRequest> self(this);
    deliver();
    if (self && !finished_ && !step_open_)
        finish();
}

void BackgroundRequest::finish() {
    if (finished_)
        return;
    finished_ = true;
    QGuiApplication::restoreOverrideCursor();
    if (progress_) {
        // closing the dialog signals "canceled" as well; this run has ended already
        progress_->disconnect(this);
        progress_->close();
    }
    // Deletion is deferred because finish can run inside this object's own callbacks, and cancel
    // still reads cancelled_ after it.
    deleteLater();
}

void BackgroundRequest::cancel() {
    if (finished_)
        return;
    stop_->store(true);
    _cancel_requests();
    finish();
    if (cancelled_)
        cancelled_();
}
