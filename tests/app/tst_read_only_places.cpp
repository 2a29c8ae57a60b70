// Projects and merges in folders the user may not write to. The checks need a user the
// permissions apply to: run as root, the test runs itself again as an unprivileged user.
#include "ScriptedDialogs.h"
#include "TestFiles.h"
#include "Unprivileged.h"

#include "app/CacheFolder.h"
#include "app/MainWindow.h"
#include "app/ProjectFile.h"
#include "app/ProjectLock.h"
#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "codegen/Merge.h"
#include "editor/ExternalEditor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMdiSubWindow>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using nlohmann::ordered_json;

namespace {
// Starts from the empty document, so the keys the project format needs are there, and adds a
// single module. Its parent_id is empty, which makes it the root item that the first test renames.
QByteArray one_module_project() {
    ordered_json doc = ProjectFile::empty_document();
    doc["items"].push_back({{"item_id", "a00001"},
                            {"item_type", "Module"},
                            {"title", "app"},
                            {"parent_id", ""},
                            {"code", "import os\n"},
                            {"x", 0.0},
                            {"y", 0.0}});
    return ProjectFile::text(doc);
}

// Makes `folder` read-only for the test and writable again afterwards.
struct ReadOnly {
    QString folder;
    explicit ReadOnly(const QString& f) : folder(f) {
        // Read and execute remain, so files inside can be listed and opened, but none can be
        // created, renamed or removed there.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    // QTemporaryDir can delete its content only once the folder is writable again. The tests
    // declare the guard after the temporary folder, so it is destroyed before it.
    ~ReadOnly() { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
};
} // namespace

class TestReadOnlyPlaces : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void projectInAReadOnlyFolderOpensAndSavesElsewhere();
    void mergeIntoAReadOnlyFolderNamesTheCause();
    void mergeOfUnchangedFilesIntoAFolderMadeReadOnlyFails();
    void readOnlyFolderHoldingTheCacheOpensWithACacheOfItsOwn();
    void lockOfAnEndedInstanceInAReadOnlyFolderIsNoOnesLock();
    void unreadableProjectFileSaysWhy_data();
    void unreadableProjectFileSaysWhy();
};

void TestReadOnlyPlaces::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    if (!Unprivileged::bound_by_permissions())
        QSKIP("folder permissions do not bind root, and no unprivileged user could run the test");
}

// Opens a project whose folder is locked, edits it and saves it. The save must turn into a choice
// of a new place and leave the original as it was.
void TestReadOnlyPlaces::projectInAReadOnlyFolderOpensAndSavesElsewhere() {
    QTemporaryDir dir, elsewhere;
    const QString folder = dir.filePath("shared");
    QVERIFY(QDir().mkpath(folder));
    const QString project = folder + "/app.oop";
    QFile f(project);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(one_module_project());
    f.close();
    const QByteArray before = read_bytes(project);
    // The guard comes after the project file is written, since nothing can be created in the
    // folder from here on.
    ReadOnly guard(folder);

    ScriptedDialogs boxes;
    MainWindow w;
    QVERIFY(w.load_data(project));
    // The file's own permissions were not changed; it is the folder that makes the project open
    // read-only.
    QVERIFY(w.guard().read_only());
    QVERIFY(
        w.statusBar()->currentMessage().contains("Opened read-only: the folder " + folder + " is read-only"));
    QVERIFY(w.sub_window->windowTitle().endsWith("[read-only]"));
    // The cache folder normally belongs beside the project, so opening must do without it here.
    QVERIFY(!QFileInfo::exists(folder + "/__oopcache__"));

    // Makes a change by which the saved copy can be told from the original.
    w.scene()->root_items().front()->title = "renamed";
    const QString copy = elsewhere.filePath("app.oop");
    boxes.plan(copy);
    // One path is planned, and save_data() asks for it through the Save As dialog instead of
    // failing on the original place.
    QVERIFY(w.save_data());
    QCOMPARE(boxes.last().kind, QString("save_file"));
    QCOMPARE(boxes.last().title, QString("Save As Project"));
    QCOMPARE(read_bytes(project), before);
    QVERIFY(read_bytes(copy).contains("renamed"));
    QVERIFY(!w.guard().read_only()); // saved in a place of its own now
    boxes.clear();
    // Answers the question about unsaved work in case closing the window asks it.
    boxes.plan_button(QMessageBox::Discard);
    w.close();
}

void TestReadOnlyPlaces::mergeIntoAReadOnlyFolderNamesTheCause() {
    QTemporaryDir dir;
    const QString src = dir.filePath("src");
    QVERIFY(QDir().mkpath(src));
    // The folder is locked before the merge, which works in its constructor, so the single module
    // cannot be written.
    ReadOnly guard(src);
    CodeNode module;
    module.record = {{"item_id", "a00001"}, {"item_type", "Module"}, {"title", "app"}, {"code", "import os"}};
    const std::vector<CodeNode> modules{module};
    const Merge merge(CodeNode::pointers(modules), src, false);
    // The merge collects its messages in boxes() instead of showing them, so the cause can be read
    // here without a dialog.
    QCOMPARE(merge.boxes().front().title, QString("Write Error"));
    QVERIFY2(merge.boxes().front().text.contains("the folder " + src + " is read-only"),
             qPrintable(merge.boxes().front().text));
    // The closing statistics must admit the error too, so the failure is not seen in the message
    // alone.
    QVERIFY(merge.statistics_text().contains("Merge Completed With Errors"));
}

// The files hold the merged bytes already; the run reports what a rewrite comes to.
void TestReadOnlyPlaces::mergeOfUnchangedFilesIntoAFolderMadeReadOnlyFails() {
    QTemporaryDir dir;
    const QString src = dir.filePath("src");
    CodeNode module;
    module.record = {{"item_id", "a00001"}, {"item_type", "Module"}, {"title", "app"}, {"code", "import os"}};
    const std::vector<CodeNode> modules{module};
    QVERIFY(Merge(CodeNode::pointers(modules), src, false).failures() == 0);
    ReadOnly guard(src);
    const Merge merge(CodeNode::pointers(modules), src, false);
    QVERIFY(merge.failures() > 0);
    QCOMPARE(merge.boxes().front().title, QString("Write Error"));
    QVERIFY2(merge.boxes().front().text.contains("Could not write " + src + "/app.py: the folder " + src +
                                                 " is read-only"),
             qPrintable(merge.boxes().front().text));
    QVERIFY(merge.statistics_text().contains("Merge Completed With Errors"));
}

// A shared folder someone else left "__oopcache__" in: the project opens read-only, its
// cache folder in the user's own cache location, and the status bar says why.
void TestReadOnlyPlaces::readOnlyFolderHoldingTheCacheOpensWithACacheOfItsOwn() {
    QTemporaryDir dir;
    const QString folder = dir.filePath("shared");
    QVERIFY(QDir().mkpath(folder + "/__oopcache__"));
    const QString project = folder + "/app.oop";
    write_plain(project, one_module_project());
    ReadOnly cache(folder + "/__oopcache__");
    ReadOnly guard(folder);

    ScriptedDialogs boxes;
    {
        MainWindow w;
        QVERIFY(w.load_data(project));
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(w.scene()->root_items().size(), 1);
        QVERIFY(w.guard().read_only());
        const QString own = CacheFolder::per_user_path(project);
        QCOMPARE(w.cache_folder, own);
        QVERIFY(QFileInfo(own).isDir());
        const QString status = w.statusBar()->currentMessage();
        QVERIFY2(status.contains("the cache folder is in " + own + ", since beside the project the folder " +
                                 folder + "/__oopcache__ is read-only"),
                 qPrintable(status));
        QVERIFY(QDir(folder + "/__oopcache__").isEmpty());
        // an outside editor's round trip stands on it, made again when it went missing
        QVERIFY(QDir(own).removeRecursively());
        QString problem;
        QCOMPARE(ExternalCodeEditorLogic::project_cache_folder()(project, &problem), own);
        QVERIFY(QFileInfo(own).isDir());
        w.close();
        QVERIFY(!QFileInfo::exists(own)); // removed with the project, like the one beside it
    }
}

// A lock left by an instance that ended, in a folder where it cannot be taken over, names
// no running instance: the project opens read-only for the folder, without asking.
void TestReadOnlyPlaces::lockOfAnEndedInstanceInAReadOnlyFolderIsNoOnesLock() {
    QTemporaryDir dir;
    const QString folder = dir.filePath("shared");
    QVERIFY(QDir().mkpath(folder));
    const QString project = folder + "/app.oop";
    write_plain(project, one_module_project());
    const pid_t child = ::fork();
    if (child == 0) { // takes the lock and ends without letting go
        QLockFile lock(ProjectLock::lock_path_for(project));
        ::_exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = -1;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(QFileInfo::exists(ProjectLock::lock_path_for(project)));
    ReadOnly guard(folder);

    ScriptedDialogs boxes;
    MainWindow w;
    QVERIFY(w.load_data(project));
    QVERIFY(boxes.boxes.isEmpty()); // no "Project Already Open"
    QVERIFY(w.guard().read_only());
    QVERIFY(w.statusBar()->currentMessage().contains("Opened read-only: the folder " + folder + " is read-only"));
    ProjectLock lock(project);
    QCOMPARE(lock.acquire(), ProjectLock::Outcome::Unavailable);
    QCOMPARE(lock.owner(), QString());
    w.close();
}

// Not "Invalid file format!" for a file that was never read: the box names the cause,
// and nothing is opened (a FIFO does not block the window either).
void TestReadOnlyPlaces::unreadableProjectFileSaysWhy_data() {
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no permission to read") << false << "Permission denied";
    QTest::newRow("a FIFO") << true << "it is not a regular file";
}

void TestReadOnlyPlaces::unreadableProjectFileSaysWhy() {
    QFETCH(bool, fifo);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString project = dir.filePath("app.oop");
    if (fifo) {
        QCOMPARE(::mkfifo(QFile::encodeName(project).constData(), 0600), 0);
    } else {
        write_plain(project, one_module_project());
        QVERIFY(QFile::setPermissions(project, QFile::WriteOwner));
    }
    ScriptedDialogs boxes;
    MainWindow w;
    QVERIFY(!w.load_data(project));
    QVERIFY(!w.scene());
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].kind, QString("critical"));
    QCOMPARE(boxes.boxes[0].title, QString("Error"));
    QVERIFY2(boxes.boxes[0].text.startsWith("Could not open file:\n" + project + "\n") &&
                 boxes.boxes[0].text.contains(reason),
             qPrintable(boxes.boxes[0].text));
}

QUORVIN_TEST_MAIN_UNPRIVILEGED(TestReadOnlyPlaces)
#include "tst_read_only_places.moc"
