#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QProcess;

// Client of the Python helper (python/quorvin_service.py): starts it on first need with
// the interpreter of the setting "python_interpreter" (empty: python3 on the search path),
// keeps it running, and restarts it on the next request after it died or timed out.
//
// Two ways to ask: call() sends one request and waits for its answer (short analysis
// calls); request() sends one and returns at once, the answer arriving later through a
// callback on the GUI thread (completion, long scans behind a progress dialog). Both
// share the one helper process, which answers in the order it was asked.
class PythonService : public QObject {
    Q_OBJECT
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
    using Callback = std::function<void(const Reply&)>;

    struct RequestOptions {
        // Counted from the moment the helper turns to this request; when it runs out the
        // helper is killed and every waiting request is answered as unavailable.
        int timeout_ms = 10000;
        // Requests of one non-empty kind keep only the newest: while one of that kind is
        // with the helper, a newer one waits here and replaces any older waiting one
        // (whose callback then never runs), and the answer to the one with the helper is
        // dropped when a newer one is waiting. Completion asks on every keystroke and
        // only the answer for the current text matters.
        QString latest_only_kind;
    };

    PythonService();
    ~PythonService() override;
    PythonService(const PythonService&) = delete;
    PythonService& operator=(const PythonService&) = delete;

    // Sends one request and waits for its answer, at most `timeout_ms`.
    Reply call(const QString& method, const nlohmann::json& params, int timeout_ms = 10000);

    // Sends one request without waiting. `done` runs later on the GUI thread, never from
    // inside this call, with the answer or an unavailable reply; it does not run when
    // `context` is destroyed first, when the request is cancelled, or when a newer request
    // of its latest-only kind replaced it. Returns the request's identifier.
    qint64 request(const QString& method, const nlohmann::json& params, QObject* context, Callback done,
                   const RequestOptions& options);
    qint64 request(const QString& method, const nlohmann::json& params, QObject* context, Callback done) {
        return request(method, params, context, std::move(done), RequestOptions());
    }
    // The same with the parameters written already, as ASCII-only JSON text.
    qint64 request_encoded(const QString& method, const std::string& params_json, QObject* context, Callback done,
                           const RequestOptions& options);
    // The callback of that request will not run (the helper still finishes its work).
    void cancel(qint64 request_id);
    // Requests sent or waiting whose answer has not been delivered yet.
    int pending_count() const { return int(sent_.size() + waiting_.size()); }
    // For callers that do not run the event loop and keep several helpers busy at once:
    // writes what the helper takes of the requests sent, and hands over the answers that
    // have arrived (their callbacks run here), waiting at most `wait_ms` for one.
    void pump(int wait_ms);
    // Starts the helper without waiting, so that its start overlaps the caller's work.
    void start_early();

    // The interpreter program the next start would use ("" when none is found).
    static QString interpreter();
    QString script_path() const;
    void set_script_path(const QString& path) { script_override_ = path; }
    bool is_running() const;
    // Ends the helper; requests still open are answered as unavailable.
    void stop();
    // Sends the helper the signal that ends it, without waiting; stop() reaps it.
    void kill_now();
    // The helper's process identifier (0 when not running), for tests that kill it.
    qint64 process_id() const;

private:
    struct Pending {
        qint64 id = 0;
        QString method;
        std::string line; // the request as sent
        QString kind;
        int timeout_ms = 0;
        QPointer<QObject> context;
        bool has_context = false;
        bool dropped = false;
        Callback done;
    };

    bool _ensure_started(QString* error, bool wait_for_start);
    void _write(const std::string& line);
    void _send(Pending pending);
    void _read_lines();
    void _send_waiting_of_kind(const QString& kind);
    void _schedule_dispatch();
    void _dispatch();
    void _restart_head_clock();
    void _head_timed_out();
    // Kills the helper and answers every open request as unavailable with `error`.
    void _helper_lost(const QString& error);
    // Checks the helper's first bytes against its greeting; false (the helper lost) when
    // they cannot be it.
    bool _greeting_fits(const QByteArray& start, bool line_done);
    QString _stopped_error() const;
    std::string _encode(qint64 id, const QString& method, const nlohmann::json& params) const;
    std::string _encode_head(qint64 id, const QString& method) const;
    qint64 _request(qint64 id, const QString& method, std::string line, QObject* context, Callback done,
                    const RequestOptions& options);

    std::unique_ptr<QProcess> process_;
    // What the helper wrote that is not taken yet: answers_start_ is where the next answer
    // line begins, answers_scanned_ how far it is known to hold no line end.
    QByteArray answers_;
    qsizetype answers_start_ = 0;
    qsizetype answers_scanned_ = 0;
    QString script_override_;
    QString started_with_;
    bool greeted_ = false;
    QString lost_error_;
    qint64 next_id_ = 1;
    // Requests with the helper, in the order sent (the helper answers in that order).
    std::deque<Pending> sent_;
    // Newest request per latest-only kind, held back while one of its kind is with the helper.
    std::map<QString, Pending> waiting_;
    // Answers (or failures) not yet handed to their callbacks.
    std::deque<std::pair<Pending, Reply>> undelivered_;
    bool dispatch_scheduled_ = false;
    // The request call() waits for, and its answer once read.
    int in_call_ = 0;
    qint64 call_id_ = 0;
    std::optional<nlohmann::json> call_answer_;
    QTimer head_timer_;
};

// The process-wide helper the program shares for its analysis calls.
PythonService& python_service();
// How many helpers independent work of one run is spread over: one per core, at most eight.
int python_helper_count();
// Helper `index` (below python_helper_count()) of that set; helper 0 is python_service().
PythonService& python_helper(int index);
// Sends params[i] to python_helper(i) (round the set) at once and waits for all answers (at most
// `timeout_ms` each), in the order of `params`; one request goes to the first helper alone.
// No event loop is needed.
std::vector<PythonService::Reply> call_each(const QString& method, const std::vector<nlohmann::json>& params,
                                            int timeout_ms);
// Ends every helper of the set that runs, and waits until they are gone: a command calls it
// before it exits, so that no helper outlives it.
void end_python_helpers();
