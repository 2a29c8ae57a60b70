#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>

class QProcess;

// Client of the Python helper (python/quorvin_service.py): starts it on first need with
// the interpreter of the setting "python_interpreter" (empty: python3 on the search path),
// keeps it running, and restarts it on the next call after it died or timed out.
class PythonService {
public:
    struct Reply {
        bool ok = false;
        nlohmann::json result;
        // Why there is no result: the helper's own error, or why it could not answer.
        QString error;
        // True when the helper could not be reached at all (no Python, died, timed out),
        // false when it answered with an error.
        bool unavailable = false;
    };

    PythonService();
    ~PythonService();
    PythonService(const PythonService&) = delete;
    PythonService& operator=(const PythonService&) = delete;

    // Sends one request and waits for its answer, at most `timeout_ms`.
    Reply call(const QString& method, const nlohmann::json& params, int timeout_ms = 10000);

    // The interpreter program the next start would use ("" when none is found).
    static QString interpreter();
    QString script_path() const;
    void set_script_path(const QString& path) { script_override_ = path; }
    bool is_running() const;
    void stop();

private:
    bool _ensure_started(QString* error);

    std::unique_ptr<QProcess> process_;
    QString script_override_;
    QString started_with_;
    qint64 next_id_ = 1;
};

// The process-wide helper the program shares.
PythonService& python_service();
