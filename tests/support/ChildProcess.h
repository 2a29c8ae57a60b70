#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs a real program the way a fault would meet it: in a child process, optionally with
// a small RLIMIT_FSIZE (a "full disk" that works without root and without a tmpfs).
namespace ChildProcess {

struct Result {
    bool finished = false;
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

// `file_size_limit` <= 0: no limit. Writes beyond the limit fail with EFBIG (SIGXFSZ is
// ignored in the child), exactly as on a file system that has run full.
Result run(const QString& program, const QStringList& args, qint64 file_size_limit = 0,
           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), int timeout_ms = 60000);

// The running test executable itself, started again with "--child" and `args`.
Result run_self(const QStringList& args, qint64 file_size_limit = 0,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// Whether the platform can limit a child's file size.
bool can_limit_file_size();

} // namespace ChildProcess

// A test main that runs `child_main(argc, argv)` instead of the tests when started with
// "--child" as first argument (see ChildProcess::run_self).
#define QUORVIN_TEST_MAIN_WITH_CHILD(TestObject, child_main)                                                 \
    int main(int argc, char* argv[]) {                                                                       \
        if (argc > 1 && qstrcmp(argv[1], "--child") == 0)                                                    \
            return child_main(argc, argv);                                                                   \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
