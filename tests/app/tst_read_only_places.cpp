// Projects and merges in folders the user may not write to. The checks need a user the
// permissions apply to: run as root they are skipped.
#include "ScriptedDialogs.h"
#include "TestFiles.h"

#include "app/MainWindow.h"
#include "app/ProjectFile.h"
#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "codegen/Merge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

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
};

void TestReadOnlyPlaces::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    // Skipping in initTestCase skips the tests of the class as well. Root may write regardless of
    // the permission bits, so the expected refusals would not occur.
    if (::geteuid() == 0)
        QSKIP("folder permissions do not bind root");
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

QTEST_MAIN(TestReadOnlyPlaces)
#include "tst_read_only_places.moc"
