#pragma once

// Folder permissions do not bind root. A test of read-only places that runs as root runs
// itself again as the unprivileged user "nobody" (through setpriv, else runuser), with a
// home folder of its own; without either it runs as it is and its checks skip.
namespace Unprivileged {

// As root: runs this test executable again as "nobody" and returns its exit status.
// Otherwise (not root, or no way to drop the privileges): -1, and the caller runs.
int rerun(int argc, char* argv[]);

// Whether the permissions of folders bind this process.
bool bound_by_permissions();

} // namespace Unprivileged

#define QUORVIN_TEST_MAIN_UNPRIVILEGED(TestObject)                                                           \
    int main(int argc, char* argv[]) {                                                                       \
        if (const int status = Unprivileged::rerun(argc, argv); status >= 0)                                 \
            return status;                                                                                   \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
