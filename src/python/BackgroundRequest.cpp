#include "python/BackgroundRequest.h"

#include <QGuiApplication>
#include <QProgressDialog>

BackgroundRequest::BackgroundRequest(QObject* context, Done done, std::function<void()> cancelled)
    : QObject(context), done_(std::move(done)), cancelled_(std::move(cancelled)) {}

BackgroundRequest* BackgroundRequest::start(QWidget* parent, QObject* context, const QString& method,
                                            const nlohmann::json& params, const Options& options, Done done,
                                            std::function<void()> cancelled) {
    auto* run = new BackgroundRequest(context, std::move(done), std::move(cancelled));
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    run->progress_ = new QProgressDialog(options.label, QStringLiteral("Cancel"), 0, 0, parent);
    run->progress_->setWindowTitle(options.title);
    run->progress_->setMinimumDuration(300);
    run->progress_->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(run->progress_, &QProgressDialog::canceled, run, [run] { run->_cancel(); });
    run->progress_->setValue(0); // starts the 300 ms until the dialog shows
    PythonService::RequestOptions request_options;
    request_options.timeout_ms = options.timeout_ms;
    run->request_id_ = python_service().request(
        method, params, run, [run](const PythonService::Reply& reply) { run->_answer(reply); },
        request_options);
    return run;
}

BackgroundRequest::~BackgroundRequest() {
    // the context went away with the request still open
    if (!finished_) {
        finished_ = true;
        python_service().cancel(request_id_);
        QGuiApplication::restoreOverrideCursor();
        if (progress_)
            progress_->close();
    }
}

void BackgroundRequest::_finish() {
    finished_ = true;
    QGuiApplication::restoreOverrideCursor();
    if (progress_) {
        // closing the dialog signals "canceled" as well; this run has ended already
        progress_->disconnect(this);
        progress_->close();
    }
    deleteLater();
}

void BackgroundRequest::_answer(const PythonService::Reply& reply) {
    if (finished_)
        return;
    _finish();
    if (done_)
        done_(reply);
}

void BackgroundRequest::_cancel() {
    if (finished_)
        return;
    python_service().cancel(request_id_);
    _finish();
    if (cancelled_)
        cancelled_();
}
