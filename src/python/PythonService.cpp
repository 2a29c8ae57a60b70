#include "python/PythonService.h"

#include "core/AppPaths.h"
#include "settings/Settings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

PythonService::PythonService() = default;

PythonService::~PythonService() { stop(); }

PythonService& python_service() {
    static PythonService service;
    return service;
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

bool PythonService::is_running() const { return process_ && process_->state() == QProcess::Running; }

void PythonService::stop() {
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->closeWriteChannel();
        if (!process_->waitForFinished(500)) {
            process_->kill();
            process_->waitForFinished(1000);
        }
    }
    process_.reset();
}

bool PythonService::_ensure_started(QString* error) {
    const QString program = interpreter();
    // a changed setting takes effect on the next call
    if (is_running() && program == started_with_)
        return true;
    stop();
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
    process_->start(program, {"-u", script});
    if (!process_->waitForStarted(5000)) {
        *error = "Python could not be started (" + program + "): " + process_->errorString();
        process_.reset();
        return false;
    }
    started_with_ = program;
    return true;
}

PythonService::Reply PythonService::call(const QString& method, const nlohmann::json& params, int timeout_ms) {
    Reply reply;
    QString error;
    if (!_ensure_started(&error)) {
        reply.unavailable = true;
        reply.error = error;
        return reply;
    }
    const qint64 id = next_id_++;
    const nlohmann::json request = {{"id", id}, {"method", method.toStdString()}, {"params", params}};
    // ASCII-only JSON: no encoding question on the pipe
    const std::string line = request.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + "\n";
    process_->write(line.data(), qint64(line.size()));

    QElapsedTimer clock;
    clock.start();
    for (;;) {
        while (process_->canReadLine()) {
            const QByteArray answer_line = process_->readLine();
            nlohmann::json answer = nlohmann::json::parse(answer_line.constData(), nullptr, false);
            // answers to earlier requests that timed out are dropped
            if (!answer.is_object() || !answer.contains("id") || answer["id"] != id)
                continue;
            if (answer.contains("result")) {
                reply.ok = true;
                reply.result = std::move(answer["result"]);
            } else {
                const auto& e = answer.value("error", nlohmann::json());
                reply.error = e.is_string() ? QString::fromStdString(e.get<std::string>()) : "unknown error";
            }
            return reply;
        }
        const qint64 left = timeout_ms - clock.elapsed();
        if (process_->state() != QProcess::Running || left <= 0)
            break;
        process_->waitForReadyRead(int(qMin<qint64>(left, 1000)));
    }
    reply.unavailable = true;
    reply.error = process_->state() == QProcess::Running ? "the Python helper did not answer in time"
                                                         : "the Python helper stopped";
    // a helper that is late or gone starts fresh on the next call
    process_->kill();
    process_->waitForFinished(1000);
    process_.reset();
    return reply;
}
