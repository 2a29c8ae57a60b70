#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What a program run for a test came to: its exit status (-1 when it crashed or did not
// end in time) and its output.
struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
    QString all() const { return out + err; }
};

// Runs `program` with `args` in `dir` (the test's own when empty) and waits for it.
inline ProgramRun run_program(const QString& program, const QStringList& args, const QString& dir = QString(),
                              const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    p.waitForFinished(300000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
