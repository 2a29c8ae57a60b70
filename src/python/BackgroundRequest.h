#pragma once

#include "python/PythonService.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>

class QProgressDialog;
class QWidget;

// One long request to the Python helper that never freezes the window: a busy cursor at
// once, a progress dialog with Cancel when the answer takes longer than 300 ms, and the
// answer handed to `done` on the GUI thread. Cancel drops the answer and runs `cancelled`.
// The request ends with `context` (nothing runs after it is gone) and deletes itself.
class BackgroundRequest : public QObject {
public:
    struct Options {
        QString title;
        QString label;
        int timeout_ms = 30000;
    };
    using Done = std::function<void(const PythonService::Reply&)>;

    static BackgroundRequest* start(QWidget* parent, QObject* context, const QString& method,
                                    const nlohmann::json& params, const Options& options, Done done,
                                    std::function<void()> cancelled = {});
    ~BackgroundRequest() override;

    bool finished() const { return finished_; }

private:
    BackgroundRequest(QObject* context, Done done, std::function<void()> cancelled);
    void _answer(const PythonService::Reply& reply);
    void _cancel();
    void _finish();

    Done done_;
    std::function<void()> cancelled_;
    QPointer<QProgressDialog> progress_;
    qint64 request_id_ = 0;
    bool finished_ = false;
};
