// The pieces that keep an open project safe from other instances and from crashes: the
// lock beside the project file, the watch on its file, and the store of unsaved work.
#include "ChildProcess.h"
#include "TestFiles.h"

#include "app/CacheFolder.h"
#include "app/ProjectDiskState.h"
#include "app/ProjectLock.h"
#include "app/RecoveryStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using nlohmann::ordered_json;

namespace {
// Child: "lock PATH" holds the project lock, "cache PATH" uses the cache folder, until
// its input closes.
int child_main(int argc, char* argv[]) {
    // The arguments follow the order LockHolder passes them: 1 is "--child", 2 is the word that
    // picks the mode, 3 is the path. A missing one reads as an empty string.
    QCoreApplication app(argc, argv);
    const QString what = app.arguments().value(2);
    ProjectLock lock(app.arguments().value(3));
    CacheFolder cache(app.arguments().value(3));
    // Both objects are built on the same path, but only the chosen one is used. acquire() reports
    // an Outcome, while enter() returns a problem text that is empty on success. On failure the
    // child exits without printing, so the parent's locked() is false.
    if (what == "lock" ? lock.acquire() != ProjectLock::Outcome::Locked : !cache.enter().isEmpty())
        return 1;
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write("locked\n");
    // The child blocks on its input next, so a line left in the buffer would keep the parent
    // waiting for its full 20 seconds.
    out.flush();
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    in.readAll(); // until the parent closes it
    return 0;
}

// Another running process that holds the lock of `project`.
struct LockHolder {
    // Public because the tests need the process id, both to compare it with the reported owner and
    // to send SIGKILL.
    QProcess process;
    explicit LockHolder(const QString& project, const QString& what = "lock") {
        // Starts this same test binary again, so the rival is a real second process with its own
        // process id.
        process.start(QCoreApplication::applicationFilePath(), {"--child", what, project});
        process.waitForReadyRead(20000);
    }
    // Reading drains the output, so this can be true only once per child; call it right after
    // construction.
    bool locked() { return process.readAllStandardOutput().contains("locked"); }
    ~LockHolder() {
        // Closing the channel ends the child's readAll(), and it then returns normally and runs
        // its destructors. A child that does not finish within 5 seconds is killed, so that none
        // outlives the test.
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill(), process.waitForFinished();
    }
};
} // namespace

// Qt Test runs the private slots as tests, in the order declared. Every test builds its own
// temporary folders, so none depends on files left by an earlier one.
class TestProjectSafety : public QObject {
    Q_OBJECT
private slots:
    // Runs before all tests and points the standard locations at test folders, away from the
    // user's real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void lockOfARunningInstanceIsReportedWithItsOwner();
    void lockOfAKilledInstanceIsTakenOver();
    void lockInPlaceOfALinkIsUnavailable();
    void cacheFolderGoesWithTheLastInstance();
    void cacheFolderInPlaceOfALinkIsRefused();
    // Qt Test calls the slot with the _data suffix first, then runs the test of the same name once
    // per row.
    void diskStateNoticesChangesByOthers_data();
    void diskStateNoticesChangesByOthers();
    void recoveryRoundTripsDesignAndEditorTexts();
    void recoveryOfAnInstanceBesideIsOfferedOnceItsWriterIsGone();
    void recoveryIsRefusedWhereItIsNotOurs_data();
    void recoveryIsRefusedWhereItIsNotOurs();
};

void TestProjectSafety::lockOfARunningInstanceIsReportedWithItsOwner() {
    QTemporaryDir dir;
    const QString project = dir.filePath("shapes.oop");
    write_plain(project, "");
    LockHolder other(project);
    QVERIFY(other.locked());
    QVERIFY(QFileInfo::exists(dir.filePath(".shapes.oop.lock")));

    ProjectLock mine(project);
    QCOMPARE(mine.acquire(), ProjectLock::Outcome::HeldByOther);
    QCOMPARE(mine.owner_pid(), other.process.processId());
    QVERIFY(mine.owner().startsWith(QString("process %1 on ").arg(other.process.processId())));
    // A refused acquire() still fills in the owner, but must not leave this object believing it
    // has the lock.
    QVERIFY(!mine.is_locked());
}

void TestProjectSafety::lockOfAKilledInstanceIsTakenOver() {
    QTemporaryDir dir;
    const QString project = dir.filePath("shapes.oop");
    write_plain(project, "");
    {
        LockHolder other(project);
        QVERIFY(other.locked());
        ::kill(pid_t(other.process.processId()), SIGKILL);
        // SIGKILL cannot be caught, so no destructor in the child removes the lock. Waiting also
        // reaps the child: until then its process id still exists, and the owner could pass for a
        // running one.
        QVERIFY(other.process.waitForFinished(5000));
    }
    QVERIFY(QFileInfo::exists(ProjectLock::lock_path_for(project))); // left behind
    ProjectLock mine(project);
    QCOMPARE(mine.acquire(), ProjectLock::Outcome::Locked);
    QVERIFY(mine.is_locked());
    mine.release();
    QVERIFY(!QFileInfo::exists(ProjectLock::lock_path_for(project)));
}

void TestProjectSafety::lockInPlaceOfALinkIsUnavailable() {
    QTemporaryDir dir, outside;
    const QString project = dir.filePath("shapes.oop");
    // The link dangles: its target does not exist. Opening the lock path for writing in the
    // ordinary way would follow the link and create "planted" in the other folder, which the last
    // check rules out.
    QVERIFY(QFile::link(outside.filePath("planted"), ProjectLock::lock_path_for(project)));
    ProjectLock mine(project);
    QCOMPARE(mine.acquire(), ProjectLock::Outcome::Unavailable);
    QVERIFY(mine.problem().contains("symbolic link"));
    QVERIFY(!QFileInfo::exists(outside.filePath("planted")));
}

void TestProjectSafety::cacheFolderGoesWithTheLastInstance() {
    QTemporaryDir dir;
    const QString cache = dir.filePath("__oopcache__");
    {
        LockHolder other(cache, "cache");
        QVERIFY(other.locked());
        CacheFolder mine(cache);
        QCOMPARE(mine.enter(), QString());
        write_plain(cache + "/item_abcdef.py", "pass\n");
        QVERIFY(mine.used_by_others());
        // Leaving while another instance is registered counts as success, yet deletes nothing.
        QCOMPARE(mine.leave(), QString());
        QVERIFY(QFileInfo::exists(cache + "/item_abcdef.py")); // the other still works in it
    }
    // the other instance is gone (here killed: its registration is stale)
    LockHolder killed(cache, "cache");
    QVERIFY(killed.locked());
    ::kill(pid_t(killed.process.processId()), SIGKILL);
    QVERIFY(killed.process.waitForFinished(5000));
    CacheFolder last(cache);
    QCOMPARE(last.enter(), QString());
    // The killed child never left the folder, so its registration must be recognised as dead
    // rather than counted as a user. Otherwise the last instance would never remove the folder.
    QVERIFY(!last.used_by_others());
    QCOMPARE(last.leave(), QString());
    QVERIFY(!QFileInfo::exists(cache));
}

void TestProjectSafety::cacheFolderInPlaceOfALinkIsRefused() {
    QTemporaryDir dir, outside;
    write_plain(outside.filePath("precious.txt"), "keep");
    const QString cache = dir.filePath("__oopcache__");
    QVERIFY(QFile::link(outside.path(), cache));
    CacheFolder mine(cache);
    QVERIFY(mine.enter().contains("symbolic link"));
    // leave() has to refuse as well, even after a failed enter(): clearing the folder through the
    // link would delete precious.txt.
    QVERIFY(!mine.leave().isEmpty());
    QVERIFY(QFileInfo::exists(outside.filePath("precious.txt")));
}

void TestProjectSafety::diskStateNoticesChangesByOthers_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("noticed");
    QTest::newRow("nothing") << "none" << false;
    QTest::newRow("same size rewritten in place") << "rewrite" << true;
    QTest::newRow("replaced by rename") << "rename" << true;
    QTest::newRow("removed") << "remove" << true;
}

void TestProjectSafety::diskStateNoticesChangesByOthers() {
    QFETCH(QString, change);
    QFETCH(bool, noticed);
    QTemporaryDir dir;
    const QString path = dir.filePath("shapes.oop");
    write_plain(path, "{\"items\": [1]}");
    ProjectDiskState state;
    state.remember(path);
    // Old and new text in the "rewrite" row are both 14 bytes long, so the size gives nothing away
    // and the modification time has to differ.
    QTest::qWait(5); // a later modification time than the one remembered
    if (change == "rewrite") {
        write_plain(path, "{\"items\": [2]}");
    } else if (change == "rename") {
        write_plain(dir.filePath("new.oop"), "{\"items\": []}");
        // QFile::rename does not overwrite an existing file, so the old one has to go first.
        QFile::remove(path);
        QVERIFY(QFile::rename(dir.filePath("new.oop"), path));
    } else if (change == "remove") {
        QVERIFY(QFile::remove(path));
    }
    QCOMPARE(state.changed_by_others(), noticed);
    QCOMPARE(state.newly_changed(), noticed);
    state.acknowledge();
    QVERIFY(!state.newly_changed());              // asked once on focus
    QCOMPARE(state.changed_by_others(), noticed); // still asked before a save
    // Remembering again makes the present state the new baseline. In the "removed" row that
    // baseline is a missing file.
    state.remember(path);
    QVERIFY(!state.changed_by_others());
}

void TestProjectSafety::recoveryRoundTripsDesignAndEditorTexts() {
    QTemporaryDir dir, data;
    QVERIFY(QDir(dir.path()).mkdir("p"));
    const QString project = dir.filePath("p/shapes.oop");
    write_plain(project, "");
    QVERIFY(QFile::link(dir.filePath("p"), dir.filePath("link")));
    const RecoveryStore store(data.filePath("recovery"));
    // The non-ASCII title and the additional "extra" key check that the document comes back whole,
    // not just the parts the store might know.
    ordered_json doc = {{"items", ordered_json::array({{{"item_id", "a1b2c3"}, {"title", "m \xc3\xa9"}}})},
                        {"connections_list", ordered_json::array()},
                        {"extra", 1}};
    QVERIFY(!store.read(project));
    QCOMPARE(store.write(project, doc, {{"a1b2c3", "m", "def f():\n    return 'unsaved \xe2\x9c\x93'\n"}}),
             QString());
    QVERIFY(store.file_for(project).startsWith(data.filePath("recovery") + "/shapes-"));
    // Unsaved work may be private, so neither the group nor others may have read permission on the
    // folder. The mask leaves just those two bits, and both must be clear.
    QCOMPARE(QFileInfo(store.folder()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());

    // the same project reached through a link to its folder
    const auto back = store.read(dir.filePath("link/shapes.oop"));
    QVERIFY(back);
    QVERIFY(back->document == doc);
    QCOMPARE(back->editors.size(), 1);
    QCOMPARE(back->editors[0].item_id, QString("a1b2c3"));
    QCOMPARE(back->editors[0].text, QString::fromUtf8("def f():\n    return 'unsaved \xe2\x9c\x93'\n"));
    QVERIFY(qAbs(back->written_at.secsTo(QDateTime::currentDateTime())) < 60);
    QVERIFY(!store.read(dir.filePath("other.oop")));
    store.remove(project);
    QVERIFY(!store.read(project));
    QVERIFY(QDir(store.folder()).isEmpty());
}

// A slot is its writer's while that runs; once it is gone, the newest of the project's
// recoveries is offered, and the others stay for later.
void TestProjectSafety::recoveryOfAnInstanceBesideIsOfferedOnceItsWriterIsGone() {
    QTemporaryDir dir, data;
    const QString project = dir.filePath("shapes.oop");
    write_plain(project, "");
    const RecoveryStore store(data.filePath("recovery"));
    // The documents differ only in their title, which tells the assertions whose recovery was
    // offered.
    const auto doc = [](const char* title) {
        return ordered_json{{"items", ordered_json::array({{{"item_id", "a1b2c3"}, {"title", title}}})},
                            {"connections_list", ordered_json::array()}};
    };
    // No recovery becomes a null document, which equals none of the documents written here, so a
    // missing offer fails the comparison.
    const auto offered = [&] {
        const auto r = store.read(project);
        return r ? r->document : ordered_json();
    };
    QCOMPARE(store.write(project, doc("owner's"), {}), QString());
    QString slot;
    // The returned lock file marks the slot's writer as running for as long as it is held, and
    // slot receives the name to pass to write().
    std::unique_ptr<QLockFile> claim = store.claim_slot(project, &slot);
    QVERIFY(claim);
    // Gives the second recovery a later time than the first, since the newest one is chosen.
    QTest::qWait(20);
    QCOMPARE(store.write(project, doc("beside"), {}, slot), QString());
    QVERIFY(offered() == doc("owner's")); // its writer still runs
    // Destroying the QLockFile releases it, which stands in for the writer's exit. The "beside"
    // recovery, newer but withheld until now, becomes the one offered.
    claim.reset();
    const auto newest = store.read(project);
    QVERIFY(newest);
    QVERIFY(newest->document == doc("beside"));
    // Discards just the recovery it is given, so the older one comes up next.
    store.discard(*newest);
    QVERIFY(offered() == doc("owner's"));

    // the lock's new holder puts a dead holder's recovery aside instead of writing over it
    store.set_aside(project);
    QVERIFY(!QFileInfo::exists(store.file_for(project)));
    // Setting aside frees the project's main recovery file for the new holder, while read() still
    // finds the moved one.
    QVERIFY(offered() == doc("owner's"));
}

void TestProjectSafety::recoveryIsRefusedWhereItIsNotOurs_data() {
    QTest::addColumn<QString>("shape");
    QTest::newRow("recovery folder is a link") << "folder link";
    QTest::newRow("recovery file is a link") << "file link";
    QTest::newRow("recovery of another project under its name") << "other project";
}

void TestProjectSafety::recoveryIsRefusedWhereItIsNotOurs() {
    QFETCH(QString, shape);
    QTemporaryDir dir, data, outside;
    const QString project = dir.filePath("shapes.oop");
    const ordered_json doc = {{"items", ordered_json::array()}, {"connections_list", ordered_json::array()}};
    const QString folder = data.filePath("recovery");
    if (shape == "folder link") {
        QVERIFY(QFile::link(outside.path(), folder));
    } else {
        QVERIFY(QDir().mkpath(folder));
        const RecoveryStore other(folder);
        // Writes a valid recovery for a different project, so a refusal below cannot be put down
        // to damaged content.
        QVERIFY(other.write(dir.filePath("unrelated.oop"), doc, {}).isEmpty());
        if (shape == "file link")
            QVERIFY(QFile::link(other.file_for(dir.filePath("unrelated.oop")), other.file_for(project)));
        else
            QVERIFY(QFile::copy(other.file_for(dir.filePath("unrelated.oop")), other.file_for(project)));
    }
    const RecoveryStore store(folder);
    // In the "other project" row a regular file lies under the expected name, so only its content
    // can show that it belongs to unrelated.oop.
    QVERIFY(!store.read(project));
    // Writing is checked for the link rows only. In the "folder link" row a write that followed
    // the link would leave a file in the outside folder.
    if (shape != "other project") {
        QVERIFY(!store.write(project, doc, {}).isEmpty());
        QVERIFY(QDir(outside.path()).isEmpty());
    }
}

// The binary needs both roles, test runner and child, because LockHolder starts it again with
// "--child".
QUORVIN_TEST_MAIN_WITH_CHILD(TestProjectSafety, child_main)
#include "tst_project_safety.moc"
