#include "python/PythonService.h"

#include "core/AppPaths.h"
#include "python/AsciiJsonWriter.h"
#include "python/HelperGreeting.h"
#include "settings/Settings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {
const QString helper_stopped = QStringLiteral("the Python helper stopped");
const QString helper_late = QStringLiteral("the Python helper did not answer in time");

PythonService::Reply unavailable_reply(const QString& error) {
    PythonService::Reply reply;
    reply.unavailable = true;
    reply.error = error;
    return reply;
}

PythonService::Reply reply_from(nlohmann::json& answer) {
    PythonService::Reply reply;
    if (answer.contains("result")) {
        reply.ok = true;
        reply.result = std::move(answer["result"]);
    } else {
        const auto& e = answer.value("error", nlohmann::json());
        reply.error = e.is_string() ? QString::fromStdString(e.get<std::string>()) : "unknown error";
    }
    return reply;
}
} // namespace

PythonService::PythonService() {
    head_timer_.setSingleShot(true);
    connect(&head_timer_, &QTimer::timeout, this, &PythonService::_head_timed_out);
}

PythonService::~PythonService() {
    if (process_) {
        process_->disconnect(this);
        process_->closeWriteChannel();
        if (!process_->waitForFinished(500)) {
            process_->kill();
            process_->waitForFinished(1000);
        }
        process_.reset();
    }
}

PythonService& python_service() {
    static PythonService service;
    return service;
}

int python_helper_count() {
    // Compiling a large merge is bound by the helpers: on a 20,000-item design six or eight
    // check it a fifth faster than four, and on 100,000 items eight do it a third faster
    // than four, for some 18 MB each. Small runs still use the first helper alone.
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

namespace {
std::vector<std::unique_ptr<PythonService>>& more_helpers() {
    static std::vector<std::unique_ptr<PythonService>> more;
    return more;
}
} // namespace

PythonService& python_helper(int index) {
    std::vector<std::unique_ptr<PythonService>>& more = more_helpers();
    if (index <= 0)
        return python_service();
    if (more.size() < size_t(index))
        more.resize(index);
    if (!more[index - 1])
        more[index - 1] = std::make_unique<PythonService>();
    return *more[index - 1];
}

std::vector<PythonService::Reply> call_each(const QString& method, const std::vector<nlohmann::json>& params,
                                            int timeout_ms) {
    std::vector<PythonService::Reply> replies(params.size());
    if (params.size() == 1) {
        replies.front() = python_service().call(method, params.front(), timeout_ms);
        return replies;
    }
    QObject alive;
    size_t left = params.size();
    PythonService::RequestOptions options;
    options.timeout_ms = timeout_ms;
    const int helpers = python_helper_count();
    for (size_t i = 0; i < params.size(); ++i)
        python_helper(int(i) % helpers).request(
            method, params[i], &alive,
            [&replies, &left, i](const PythonService::Reply& reply) {
                replies[i] = reply;
                --left;
            },
            options);
    // one helper left: wait on it alone; several: look at each in turn, briefly
    while (left > 0)
        for (int h = 0; h < std::min(helpers, int(params.size())); ++h)
            python_helper(h).pump(left > 1 ? 2 : 100);
    return replies;
}

void end_python_helpers() {
    std::vector<PythonService*> all{&python_service()};
    for (const std::unique_ptr<PythonService>& h : more_helpers())
        if (h)
            all.push_back(h.get());
    // every helper is told first, so that they all end at once
    for (PythonService* h : all)
        h->kill_now();
    for (PythonService* h : all)
        h->stop();
}

QString PythonService::interpreter() {
    const QString chosen = get_settings().get_string("python_interpreter").trimmed();
    if (chosen.isEmpty()) {
        QString found = QStandardPaths::findExecutable("python3");
#ifdef Q_OS_WIN
        // the python.org installer puts only "python" on the path
        if (found.isEmpty())
            found = QStandardPaths::findExecutable("python");
#endif
        return found;
    }
    // a bare name is looked up on the search path, a path is taken as it is
    if (!chosen.contains('/') && !chosen.contains('\\'))
        return QStandardPaths::findExecutable(chosen);
    return chosen;
}

QString PythonService::script_path() const {
    return script_override_.isEmpty() ? AppPaths::python_folder() + "/quorvin_service.py" : script_override_;
}

bool PythonService::is_running() const {
    return process_ && process_->state() == QProcess::Running;
}

qint64 PythonService::process_id() const {
    return process_ ? process_->processId() : 0;
}

void PythonService::stop() {
    _helper_lost(helper_stopped);
}

void PythonService::kill_now() {
    if (process_ && process_->state() != QProcess::NotRunning)
        process_->kill();
}

void PythonService::start_early() {
    QString error; // the next request reports it
    _ensure_started(&error, false);
}

void PythonService::pump(int wait_ms) {
    // Answers that came while nobody looked are taken first: the head clock (a timer no
    // event loop fires here) may have run out since without the helper being late.
    if (process_ && !sent_.empty())
        process_->waitForReadyRead(0); // writes pending requests too
    if (process_ && !sent_.empty()) {
        if (head_timer_.isActive() && head_timer_.remainingTime() == 0)
            _head_timed_out();
        else if (wait_ms > 0)
            process_->waitForReadyRead(wait_ms);
    }
    if (!undelivered_.empty())
        _dispatch();
}

bool PythonService::_ensure_started(QString* error, bool wait_for_start) {
    const QString program = interpreter();
    // a changed setting takes effect on the next request
    if (process_ && process_->state() != QProcess::NotRunning && program == started_with_) {
        if (wait_for_start && process_->state() == QProcess::Starting)
            process_->waitForStarted(5000);
        return process_ != nullptr;
    }
    if (process_)
        _helper_lost(helper_stopped);
    if (program.isEmpty()) {
        *error = "Python 3 was not found on the search path";
        return false;
    }
    const QString script = script_path();
    if (!QFileInfo(script).isFile()) {
        *error = "the Python helper is missing: " + script;
        return false;
    }
    process_ = std::make_unique<QProcess>();
    // the helper's diagnostics ("[AST Error] ...") belong on our console
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcess* p = process_.get();
    connect(p, &QProcess::readyReadStandardOutput, this, &PythonService::_read_lines);
    connect(p, &QProcess::finished, this, [this] { _helper_lost(_stopped_error()); });
    connect(p, &QProcess::errorOccurred, this, [this, program](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            _helper_lost("Python could not be started (" + program + ")");
    });
    started_with_ = program;
    greeted_ = false;
    // Writes before the start completes are buffered by QProcess.
    p->start(program, {"-u", script});
    if (wait_for_start && !p->waitForStarted(5000)) {
        *error = "Python could not be started (" + program + "): " + p->errorString();
        _helper_lost(*error);
        return false;
    }
    if (!process_) { // refused at once (errorOccurred ran inside start)
        *error = "Python could not be started (" + program + ")";
        return false;
    }
    return true;
}

std::string PythonService::_encode(qint64 id, const QString& method, const nlohmann::json& params) const {
    // ASCII-only JSON: no encoding question on the pipe. The request is written around the
    // parameters, which are not copied: they may hold megabytes of module text.
    std::string line = _encode_head(id, method);
    AsciiJsonWriter::append(line, params);
    line += "}\n";
    return line;
}

std::string PythonService::_encode_head(qint64 id, const QString& method) const {
    std::string line = "{\"id\":" + std::to_string(id) + ",\"method\":";
    AsciiJsonWriter::append_string(line, method.toStdString());
    line += ",\"params\":";
    return line;
}

void PythonService::_write(const std::string& line) {
    if (process_)
        process_->write(line.data(), qint64(line.size()));
}

PythonService::Reply PythonService::call(const QString& method, const nlohmann::json& params,
                                         int timeout_ms) {
    QString error;
    if (!_ensure_started(&error, true))
        return unavailable_reply(error);
    const qint64 id = next_id_++;
    ++in_call_;
    call_id_ = id;
    call_answer_.reset();
    _write(_encode(id, method, params));

    QElapsedTimer clock;
    clock.start();
    for (;;) {
        _read_lines();
        if (call_answer_)
            break;
        const qint64 left = timeout_ms - clock.elapsed();
        if (!process_ || process_->state() != QProcess::Running || left <= 0)
            break;
        process_->waitForReadyRead(int(qMin<qint64>(left, 1000)));
    }
    --in_call_;
    call_id_ = 0;
    Reply reply;
    if (call_answer_) {
        reply = reply_from(*call_answer_);
        call_answer_.reset();
    } else {
        reply = unavailable_reply(!process_ ? lost_error_ : is_running() ? helper_late : _stopped_error());
        // a helper that is late or gone starts fresh on the next call
        _helper_lost(reply.error);
    }
    if (!undelivered_.empty())
        _schedule_dispatch();
    return reply;
}

qint64 PythonService::request(const QString& method, const nlohmann::json& params, QObject* context,
                              Callback done, const RequestOptions& options) {
    const qint64 id = next_id_++;
    return _request(id, method, _encode(id, method, params), context, std::move(done), options);
}

qint64 PythonService::request_encoded(const QString& method, const std::string& params_json, QObject* context,
                                      Callback done, const RequestOptions& options) {
    const qint64 id = next_id_++;
    std::string line = _encode_head(id, method);
    line.reserve(line.size() + params_json.size() + 2);
    line += params_json;
    line += "}\n";
    return _request(id, method, std::move(line), context, std::move(done), options);
}

qint64 PythonService::_request(qint64 id, const QString& method, std::string line, QObject* context,
                               Callback done, const RequestOptions& options) {
    Pending p;
    p.id = id;
    p.method = method;
    p.kind = options.latest_only_kind;
    p.timeout_ms = options.timeout_ms;
    p.context = context;
    p.has_context = context != nullptr;
    p.done = std::move(done);
    p.line = std::move(line);
    QString error;
    if (!_ensure_started(&error, false)) {
        undelivered_.emplace_back(std::move(p), unavailable_reply(error));
        _schedule_dispatch();
        return id;
    }
    _send(std::move(p));
    return id;
}

void PythonService::_send(Pending p) {
    if (!p.kind.isEmpty()) {
        const bool busy = std::any_of(sent_.begin(), sent_.end(),
                                      [&](const Pending& s) { return s.kind == p.kind && !s.dropped; });
        if (busy) {
            waiting_[p.kind] = std::move(p); // an older waiting one is forgotten
            return;
        }
    }
    _write(p.line);
    sent_.push_back(std::move(p));
    if (sent_.size() == 1)
        _restart_head_clock();
}

void PythonService::cancel(qint64 request_id) {
    for (Pending& p : sent_)
        if (p.id == request_id)
            p.dropped = true;
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
        if (it->second.id == request_id) {
            waiting_.erase(it);
            break;
        }
    for (auto& [p, reply] : undelivered_)
        if (p.id == request_id)
            p.dropped = true;
}

void PythonService::_read_lines() {
    bool head_changed = false;
    while (process_) {
        const qsizetype end = answers_.indexOf('\n', answers_scanned_);
        if (end < 0) {
            // a large answer comes in many pieces: only the bytes new since the last look
            // are searched for its end
            answers_.remove(0, answers_start_);
            answers_start_ = 0;
            answers_scanned_ = answers_.size();
            const QByteArray more = process_->readAll();
            if (more.isEmpty())
                break;
            answers_.append(more);
            if (!greeted_ && !_greeting_fits(answers_, false))
                return;
            continue;
        }
        if (!greeted_) { // the first line: nothing was taken before it
            if (!_greeting_fits(answers_.left(end), true))
                return;
            answers_start_ = answers_scanned_ = end + 1;
            continue;
        }
        nlohmann::json answer = nlohmann::json::parse(answers_.constData() + answers_start_,
                                                      answers_.constData() + end, nullptr, false);
        answers_start_ = answers_scanned_ = end + 1;
        if (!answer.is_object() || !answer.contains("id") || !answer["id"].is_number_integer())
            continue;
        const qint64 id = answer["id"].get<qint64>();
        if (in_call_ > 0 && id == call_id_) {
            call_answer_ = std::move(answer);
            continue;
        }
        // answers to requests that timed out or were never ours are dropped
        auto it = std::find_if(sent_.begin(), sent_.end(), [id](const Pending& p) { return p.id == id; });
        if (it == sent_.end())
            continue;
        head_changed = head_changed || it == sent_.begin();
        Pending p = std::move(*it);
        sent_.erase(it);
        if (!p.kind.isEmpty() && waiting_.count(p.kind)) {
            // a newer request of this kind waits: this answer is out of date
            _send_waiting_of_kind(p.kind);
            continue;
        }
        undelivered_.emplace_back(std::move(p), reply_from(answer));
    }
    if (head_changed)
        _restart_head_clock();
    if (undelivered_.empty())
        return;
    if (in_call_ > 0)
        _schedule_dispatch();
    else
        _dispatch();
}

void PythonService::_send_waiting_of_kind(const QString& kind) {
    auto it = waiting_.find(kind);
    if (it == waiting_.end())
        return;
    Pending next = std::move(it->second);
    waiting_.erase(it);
    _send(std::move(next));
}

void PythonService::_schedule_dispatch() {
    if (dispatch_scheduled_)
        return;
    dispatch_scheduled_ = true;
    QMetaObject::invokeMethod(this, &PythonService::_dispatch, Qt::QueuedConnection);
}

void PythonService::_dispatch() {
    dispatch_scheduled_ = false;
    // One at a time: a callback may send, cancel or stop.
    while (!undelivered_.empty()) {
        auto [p, reply] = std::move(undelivered_.front());
        undelivered_.pop_front();
        if (p.dropped || (p.has_context && !p.context) || !p.done)
            continue;
        p.done(reply);
    }
}

void PythonService::_restart_head_clock() {
    if (sent_.empty()) {
        head_timer_.stop();
        return;
    }
    head_timer_.start(std::max(1, sent_.front().timeout_ms));
}

void PythonService::_head_timed_out() {
    if (!sent_.empty())
        _helper_lost(helper_late);
}

bool PythonService::_greeting_fits(const QByteArray& start, bool line_done) {
    const QString problem = HelperGreeting::problem(start, line_done, started_with_);
    if (problem.isEmpty()) {
        greeted_ = line_done;
        return true;
    }
    _helper_lost(problem);
    return false;
}

QString PythonService::_stopped_error() const {
    return greeted_ ? helper_stopped : "the Python helper stopped before it was ready (" + started_with_ + ")";
}

void PythonService::_helper_lost(const QString& error) {
    lost_error_ = error;
    head_timer_.stop();
    if (process_) {
        QProcess* p = process_.release();
        p->disconnect(this);
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(1000);
        }
        // may be the sender of the signal being handled
        p->deleteLater();
    }
    answers_.clear();
    answers_start_ = answers_scanned_ = 0;
    // Every open request is answered; the next request starts a fresh helper.
    for (Pending& p : sent_)
        undelivered_.emplace_back(std::move(p), unavailable_reply(error));
    sent_.clear();
    for (auto& [kind, p] : waiting_)
        undelivered_.emplace_back(std::move(p), unavailable_reply(error));
    waiting_.clear();
    if (!undelivered_.empty())
        _schedule_dispatch();
}
