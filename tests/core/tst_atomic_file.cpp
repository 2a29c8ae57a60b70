/*
 * Checks AtomicFile on real files in throwaway folders: a failed write must leave the old bytes
 * and no leftovers, links and special files must be told apart, and stale temporary files must go.
 * The disk-full case needs a file size limit that must not touch the test process, so child_main
 * does that write in a child process and reports through its output and exit code. The other tests
 * call AtomicFile directly, where an empty error string means success.
 */
#include "ChildProcess.h"
#include "TestFiles.h"

#include "core/AtomicFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

namespace {
// Child: writes SIZE bytes over PATH through AtomicFile and prints the error ("" = success).
int child_main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The parent passes path and size, which arrive as arguments 2 and 3, so index 1 is already
    // taken. A size that is no number becomes 0 and would write an empty file.
    const QString error = AtomicFile::write(args.value(2), QByteArray(args.value(3).toInt(), 'n'));
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write(error.toUtf8());
    return error.isEmpty() ? 0 : 1;
}
} // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT
private slots:
    void fullDiskFailsAndKeepsTheOldBytes_data();
    void fullDiskFailsAndKeepsTheOldBytes();
    void ownFilesAreRefusedWhenNotRegular_data();
    void ownFilesAreRefusedWhenNotRegular();
    void userFileThroughALinkIsWrittenAtItsTarget();
    void orphanedTemporaryFilesAreRemovedWhenOld();
};

void TestAtomicFile::fullDiskFailsAndKeepsTheOldBytes_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit");
    // 3 KB sits in QSaveFile's write buffer until commit(); 60 KB is written through it
    QTest::newRow("3 KB") << 3 * 1024 << 2 * 1024;
    // Both limits are below the size, 2048 of 3072 bytes and 32768 of 61440, so neither write can
    // complete.
    QTest::newRow("60 KB") << 60 * 1024 << 32 * 1024;
}

void TestAtomicFile::fullDiskFailsAndKeepsTheOldBytes() {
    if (!ChildProcess::can_limit_file_size())
        QSKIP("no file size limit on this platform");
    QFETCH(int, size);
    QFETCH(int, limit);
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.json");
    const QByteArray old = "{\"old\": true}\n";
    write_plain(path, old);

    const ChildProcess::Result r = ChildProcess::run_self({path, QString::number(size)}, limit);
    QVERIFY(r.finished);
    QCOMPARE(r.exit_code, 1);
    // The child must give a real reason: "Unknown error" is Qt's text when none was recorded.
    QVERIFY2(!r.out.isEmpty() && !r.out.contains("Unknown error"), r.out.constData());
    QCOMPARE(read_bytes(path), old);
    // Hidden files are listed too, so a temporary file left behind under any name fails the
    // comparison.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.json"});

    // the same write without a limit succeeds
    const ChildProcess::Result ok = ChildProcess::run_self({path, QString::number(size)});
    QCOMPARE(ok.exit_code, 0);
    QCOMPARE(read_bytes(path).size(), size);
}

void TestAtomicFile::ownFilesAreRefusedWhenNotRegular_data() {
    QTest::addColumn<QString>("shape");
    QTest::newRow("link to a file outside") << "link";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("folder") << "folder";
    QTest::newRow("fifo") << "fifo";
}

void TestAtomicFile::ownFilesAreRefusedWhenNotRegular() {
    QFETCH(QString, shape);
    QTemporaryDir dir, outside;
    const QString path = dir.filePath(".quorvin-merge.json");
    const QString target = outside.filePath("victim.txt");
    if (shape == "link") {
        write_plain(target, "precious");
        QVERIFY(QFile::link(target, path));
    } else if (shape == "dangling") {
        // Here the target is never created, so the link points at nothing.
        QVERIFY(QFile::link(target, path));
    } else if (shape == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else {
        // Opening a fifo for writing blocks until a reader comes, so a write that did not refuse
        // it could hang.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    QVERIFY(!AtomicFile::own_file_problem(path).isEmpty());
    QVERIFY(!AtomicFile::write_own(path, "ours").isEmpty());
    // For the dangling link, a write that followed it would have created the target.
    if (shape == "link")
        QCOMPARE(read_bytes(target), QByteArray("precious"));
    else
        QVERIFY(!QFileInfo::exists(target));
    QVERIFY(AtomicFile::own_file_problem(dir.filePath("absent.json")).isEmpty());
    QVERIFY(AtomicFile::write_own(dir.filePath("absent.json"), "ours").isEmpty());
}

void TestAtomicFile::userFileThroughALinkIsWrittenAtItsTarget() {
    QTemporaryDir dir;
    write_plain(dir.filePath("real.oop"), "old");
    QVERIFY(QFile::link(dir.filePath("real.oop"), dir.filePath("link.oop")));
    QVERIFY(AtomicFile::write(dir.filePath("link.oop"), "new").isEmpty());
    // Renaming a new file over the link would pass the content check on link.oop but destroy the
    // link, so both ends are checked.
    QVERIFY(QFileInfo(dir.filePath("link.oop")).isSymLink());
    QCOMPARE(read_bytes(dir.filePath("real.oop")), QByteArray("new"));
}

void TestAtomicFile::orphanedTemporaryFilesAreRemovedWhenOld() {
    QTemporaryDir dir;
    const QString path = dir.filePath("shapes.oop");
    write_plain(path, "{}");
    // Only the first name is the base name plus a six-character suffix and also gets aged below;
    // "young1" has the right shape but stays fresh.
    const QStringList names{"shapes.oop.Ab12Cd", "shapes.oop.young1", "shapes.oop.bak", "shapes.oop.Ab12Cd.x",
                            "other.oop.Ab12Cd"};
    for (const QString& n : names)
        write_plain(dir.filePath(n), "complete but never renamed");
    const time_t hour_ago = time(nullptr) - 3600;
    for (const QString& n :
         {QString("shapes.oop.Ab12Cd"), QString("shapes.oop.bak"), QString("other.oop.Ab12Cd")}) {
        // The fields are access time, then modification time.
        const utimbuf times{hour_ago, hour_ago};
        QCOMPARE(::utime(QFile::encodeName(dir.filePath(n)).constData(), &times), 0);
    }
    // Of the three aged files, "bak" fails by its suffix and "other.oop" by its base name, which
    // leaves one to remove.
    QCOMPARE(AtomicFile::remove_orphans(path), 1);
    QVERIFY(!QFileInfo::exists(dir.filePath("shapes.oop.Ab12Cd")));
    for (const QString& kept :
         {"shapes.oop", "shapes.oop.young1", "shapes.oop.bak", "shapes.oop.Ab12Cd.x", "other.oop.Ab12Cd"})
        QVERIFY2(QFileInfo::exists(dir.filePath(kept)), qPrintable(kept));
}

QUORVIN_TEST_MAIN_WITH_CHILD(TestAtomicFile, child_main)
#include "tst_atomic_file.moc"
