// Writes of user data on a file system that runs full: each real write path runs in a
// child process whose file size is limited, so the write fails part-way as on a full disk.
#include "ChildProcess.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"

#include "app/MainWindow.h"
#include "app/ProjectFile.h"
#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using nlohmann::ordered_json;

namespace {
// One module whose code makes the document about `size` bytes.
ordered_json design_of_size(int size) {
    // The parent id is empty and the document holds just this one item, so the design loads with a
    // single root. The "open" mode of the child relies on that when it expects exactly one root
    // item.
    ordered_json module = ordered_json::object();
    module["item_id"] = "a1b2c3";
    module["item_type"] = "Module";
    module["title"] = "app";
    module["parent_id"] = "";
    // About 1100 bytes are set aside for the rest of the document: a size of 3072 gives a run of
    // 1972 '#'. The max keeps the count from turning negative, which std::string would take as a
    // huge length.
    module["code"] = "import os\n" + std::string(std::max(0, size - 1100), '#') + "\n";
    module["x"] = 0.0;
    module["y"] = 0.0;
    ordered_json doc = ProjectFile::empty_document();
    doc["items"].push_back(module);
    return doc;
}

// QFile does not own the stdout handle it is given: leaving the function flushes the line and
// keeps stdout open for the next call.
void print(const QString& line) {
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write(line.toUtf8() + "\n");
}

// Child: "project PATH" opens the project in a main window, changes it and saves;
// "settings PATH SIZE" saves a settings store of about SIZE bytes. Prints every box
// ("box<TAB>kind<TAB>title<TAB>text") and the outcome.
int child_main(int argc, char* argv[]) {
    // The mode is read from argument 2 and its path from argument 3, so run_self({"project",
    // path}) must put one argument of its own in front. value() gives an empty string for a
    // missing argument; an unknown mode therefore runs nothing and ends with "saved 0" and exit
    // code 1.
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    ScriptedDialogs boxes;
    bool ok = false;
    // A third mode, "open", loads the project without changing it. Here the "saved" line tells
    // whether the design opened with its one module, and the status text and cache folder are
    // printed as well.
    if (args.value(2) == "open") {
        MainWindow w;
        ok = w.load_data(args.value(3)) && w.scene() && w.scene()->root_items().size() == 1;
        print("status\t" + w.statusBar()->currentMessage());
        print("cache\t" + w.cache_folder);
    } else if (args.value(2) == "project") {
        MainWindow w;
        // Exit code 3 keeps a project that did not load apart from a save that failed, which ends
        // with 1, the code the parent expects under a limit.
        if (!w.load_data(args.value(3)) || !w.scene() || w.scene()->root_items().isEmpty())
            return 3;
        // Without a change the hash would match the stored one, and the new bytes could not be
        // told from the old ones.
        w.scene()->root_items().front()->title = "renamed";
        ok = w.save_data();
        // After a failed save the hash must still differ from the stored one, giving "changed 1",
        // or closing the window would drop the rename without asking.
        print(QString("changed\t%1").arg(w.calculate_project_hash() != w.project_hash_code));
    } else if (args.value(2) == "settings") {
        Settings settings(args.value(3));
        // About 1600 bytes are left for the other settings: SIZE 3072 gives 1472 letters.
        settings.set("ai_prompt", QString(std::max(0, args.value(4).toInt() - 1600), 'p'));
        ok = settings.save();
    }
    // Line breaks in a box's text become spaces, so each box stays on one line and the parent can
    // match kind, title and text in one piece.
    for (const ScriptedDialogs::Box& b : boxes.boxes)
        print("box\t" + b.kind + "\t" + b.title + "\t" + QString(b.text).replace('\n', ' '));
    print(QString("saved\t%1").arg(ok));
    return ok ? 0 : 1;
}

QString cli() {
    return QStringLiteral(QUORVIN_BINARY_DIR "/bin/quorvin-cli");
}
} // namespace

// The limit applies to a child and not to the test itself, which can therefore prepare files and
// read them back freely. Window and settings writes run in this same executable through run_self,
// merge and AI export in the command line tool.
class TestFullDisk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void writesFailWholeAndKeepTheOldBytes_data();
    void writesFailWholeAndKeepTheOldBytes();
    void mergeWithAHandEditedFileFailsAndKeepsIt_data();
    void mergeWithAHandEditedFileFailsAndKeepsIt();
    void aiExportOnAFullDiskSaysWhy();
    void projectOnAFullDiskOpensAndSaysWhatIsMissing();

private:
    static void sizes();
};

// A skip in initTestCase skips the whole class, as no test here means anything without the limit.
void TestFullDisk::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    if (!ChildProcess::can_limit_file_size())
        QSKIP("no file size limit on this platform");
}

void TestFullDisk::sizes() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit");
    // 3 KB sits in the write buffer until commit; 60 KB goes through it
    QTest::newRow("3 KB") << 3 * 1024 << 2 * 1024;
    // In both rows the limit is below the size, so the document cannot fit: 61440 bytes meet a
    // limit of 32768, about half-way.
    QTest::newRow("60 KB") << 60 * 1024 << 32 * 1024;
}

void TestFullDisk::writesFailWholeAndKeepTheOldBytes_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit");
    for (const char* what : {"project", "settings"})
        for (auto [name, size, limit] :
             {std::tuple{"3 KB", 3 * 1024, 2 * 1024}, {"60 KB", 60 * 1024, 32 * 1024}})
            QTest::newRow(qPrintable(QString("%1 %2").arg(what, name))) << what << size << limit;
}

void TestFullDisk::writesFailWholeAndKeepTheOldBytes() {
    QFETCH(QString, what);
    QFETCH(int, size);
    QFETCH(int, limit);
    QTemporaryDir dir;
    const bool project = what == "project";
    const QString path = dir.filePath(project ? "app.oop" : "settings.json");
    // The project starts as the very design the child renames and saves, the settings as a tiny
    // valid file that has to grow past the limit.
    const QByteArray old =
        project ? ProjectFile::text(design_of_size(size)) : QByteArray("{\"theme\": \"dark\"}");
    write_plain(path, old);

    const ChildProcess::Result r = ChildProcess::run_self(
        project ? QStringList{"project", path} : QStringList{"settings", path, QString::number(size)}, limit);
    QVERIFY2(r.finished, r.err.constData());
    QVERIFY2(r.out.contains("saved\t0"), r.out.constData());
    QCOMPARE(r.exit_code, 1);
    // Qt's "Unknown error" is what an error text reads when no reason was recorded, so its absence
    // shows that the cause was not lost on the way to the user.
    QVERIFY2(!r.out.contains("Unknown error"), r.out.constData());
    if (project) {
        QVERIFY2(r.out.contains("box\tcritical\tError\tCould not save file: "), r.out.constData());
        QVERIFY2(r.out.contains("changed\t1"), r.out.constData()); // closing will still ask
    }
    QCOMPARE(read_bytes(path), old);
    // The pattern also catches a temporary file named after the target, such as app.oop.x1, hidden
    // or not: a failed write must leave none behind.
    QCOMPARE(QDir(dir.path()).entryList({QFileInfo(path).fileName() + "*"}, QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(path).fileName()});

    // without the limit the same save goes through
    const ChildProcess::Result ok = ChildProcess::run_self(
        project ? QStringList{"project", path} : QStringList{"settings", path, QString::number(size)});
    QVERIFY2(ok.out.contains("saved\t1"), ok.out.constData());
    QVERIFY(read_bytes(path) != old);
}

void TestFullDisk::mergeWithAHandEditedFileFailsAndKeepsIt_data() {
    sizes();
}

void TestFullDisk::mergeWithAHandEditedFileFailsAndKeepsIt() {
    QFETCH(int, size);
    QFETCH(int, limit);
    QTemporaryDir dir;
    const QString project = dir.filePath("app.oop");
    write_plain(project, ProjectFile::text(design_of_size(size)));
    // The first merge runs without a limit and creates the module and the digest that the failing
    // merge must leave as they are.
    QCOMPARE(ChildProcess::run(cli(), {"merge", project}).exit_code, 0);
    const QString module = dir.filePath("src/app.py");
    const QString digest = dir.filePath("src/.quorvin-merge.json");
    QVERIFY(QFileInfo::exists(module));
    const QByteArray edited = read_bytes(module) + "\n# kept by hand\n";
    write_plain(module, edited);
    const QByteArray digest_before = read_bytes(digest);

    // the design changed too, so the merge must keep the edit as a backup first
    ordered_json doc = design_of_size(size);
    // The new import marks the changed design, so the last check can tell the replaced module from
    // the edited one.
    doc["items"][0]["code"] = "import sys\n" + doc["items"][0]["code"].get<std::string>();
    write_plain(project, ProjectFile::text(doc));

    const ChildProcess::Result r = ChildProcess::run(cli(), {"merge", project}, limit);
    QVERIFY(r.finished);
    QCOMPARE(r.exit_code, 1);
    QVERIFY2(r.out.contains("Could not keep the edited"), r.out.constData());
    QVERIFY2(!r.out.contains("Merge Completed Successfully"), r.out.constData());
    QVERIFY2(!r.out.contains("Kept as Backups"), r.out.constData());
    QVERIFY2(!r.out.contains("Unknown error"), r.out.constData());
    // Module and digest must both be untouched, so that the merge with room on the disk starts
    // from the same state as the failed one.
    QCOMPARE(read_bytes(module), edited);
    QCOMPARE(read_bytes(digest), digest_before);
    // The exact listing, hidden files included, rules out a half-written backup beside the module.
    QCOMPARE(QDir(dir.filePath("src")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{".quorvin-merge.json", "app.py"}));

    // with room on the disk the edit is kept as a backup and the module replaced
    const ChildProcess::Result ok = ChildProcess::run(cli(), {"merge", project});
    QCOMPARE(ok.exit_code, 0);
    const QStringList backups = QDir(dir.filePath("src")).entryList({"app.py.*.bak"}, QDir::Files);
    QCOMPARE(backups.size(), 1);
    QCOMPARE(read_bytes(dir.filePath("src/" + backups.front())), edited);
    QVERIFY(read_bytes(module).contains("import sys"));
}

void TestFullDisk::aiExportOnAFullDiskSaysWhy() {
    QTemporaryDir dir;
    const QString project = dir.filePath("app.oop");
    write_plain(project, ProjectFile::text(design_of_size(3 * 1024)));
    const QString output = dir.filePath("export.txt");
    // Only the tool is limited: the project was written in full before, and the export is the file
    // that cannot grow past 2048 bytes.
    const ChildProcess::Result r = ChildProcess::run(cli(), {"export-ai", project, "-o", output}, 2 * 1024);
    QCOMPARE(r.exit_code, 1);
    QVERIFY2(r.out.contains("Could not write the AI export"), r.out.constData());
    QVERIFY2(!r.out.contains("Unknown error") && !r.err.contains("Unknown error"), r.out.constData());
    QVERIFY(!QFileInfo::exists(output));
}

// No file can grow there: no lock, no cache folder beside the project nor in the user's
// folder; the design opens all the same, and the status bar says what it goes without.
void TestFullDisk::projectOnAFullDiskOpensAndSaysWhatIsMissing() {
    QTemporaryDir dir;
    const QString project = dir.filePath("app.oop");
    write_plain(project, ProjectFile::text(design_of_size(3 * 1024)));
    // With a limit of one byte even the smallest lock or cache file fails, while reading the
    // project still works.
    const ChildProcess::Result r = ChildProcess::run_self({"open", project}, 1);
    QVERIFY2(r.out.contains("saved\t1"), r.out.constData());
    QVERIFY2(r.out.contains("there is no cache folder: beside the project the cache folder " + dir.filePath("__oopcache__").toUtf8() +
                                " could not be registered (is the disk full?)"),
             r.out.constData());
    // A tab directly followed by the line end means that cache_folder is empty.
    QVERIFY2(r.out.contains("cache\t\n"), r.out.constData());
    QVERIFY(!r.out.contains("box\t"));
}

// The one executable plays both parts: it runs the tests, or child_main when run_self has started
// it.
QUORVIN_TEST_MAIN_WITH_CHILD(TestFullDisk, child_main)
#include "tst_full_disk.moc"
