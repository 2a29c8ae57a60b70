/*
 * Runs a program to its end and collects its exit code and output, optionally with a cap on file
 * size so that tests can provoke failed writes.
 */
#include "ChildProcess.h"

#include <QCoreApplication>
#include <QProcess>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace ChildProcess {

bool can_limit_file_size() {
#ifdef Q_OS_UNIX
    return true;
#else
    return false;
#endif
}

Result run(const QString& program, const QStringList& args, qint64 file_size_limit,
           const QProcessEnvironment& env, int timeout_ms) {
    QProcess process;
    process.setProcessEnvironment(env);
#ifdef Q_OS_UNIX
    if (file_size_limit > 0)
        process.setChildProcessModifier([file_size_limit] {
            // Runs in the child before the program starts, so the parent keeps its own limit. The
            // soft and hard limits are equal.
            const rlimit limit{rlim_t(file_size_limit), rlim_t(file_size_limit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
        });
#endif
    process.start(program, args);
    Result r;
    // A program that did not start returns the untouched Result.
    if (!process.waitForStarted(timeout_ms))
        return r;
    r.finished = process.waitForFinished(timeout_ms) && process.exitStatus() == QProcess::NormalExit;
    // Covers a timeout as well as a crash; waiting after the kill reaps the process before its
    // output is read.
    if (!r.finished)
        process.kill(), process.waitForFinished();
    r.exit_code = process.exitCode();
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

Result run_self(const QStringList& args, qint64 file_size_limit, const QProcessEnvironment& env) {
    // Starts this same executable again, with --child as the first argument to tell it apart from
    // a normal run.
    return run(QCoreApplication::applicationFilePath(), QStringList{"--child"} + args, file_size_limit, env);
}

} // namespace ChildProcess
