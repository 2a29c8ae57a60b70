// The scene's merge as the user meets it: the statistics box, the project status bar,
// the red flag on an item whose code does not compile, and the line mapping.
#include "DesignBuilder.h"
#include "ScriptedDialogs.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "canvas/SceneCodegen.h"
#include "codegen/ProjectPaths.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using nlohmann::ordered_json;

namespace {
// The scene reports its messages through a callback that appends to `status`, so back() is the
// newest one. Members are destroyed in reverse order, so `status` must stay declared before
// `scene`: the callback captures `this` and may be used for as long as the scene lives.
struct Fixture {
    QStringList status;
    DesignScene scene{[this](const QString& s) { status << s; }, ordered_json(), QString()};
    QTemporaryDir dir;

    // Only a path is set here and no design file is written. The tests derive the source folder of
    // the merged modules from this path.
    Fixture() { scene.oop_file_path = dir.filePath("app.oop"); }

    BaseItem* add(BaseItem* parent, const QString& kind, const QString& title, const QString& code) {
        return add_code_item(scene, parent, kind, title, code);
    }
};
} // namespace

// Each test creates ScriptedDialogs, which records the message boxes, before its Fixture, then
// adds code items and merges. Most tests call SceneCodegen::code_merging, which returns the
// outcome with the check already settled. Two go through the scene's own code_merging, which
// returns early and reports later through the status list and a box. Tests that need a verdict
// from Python skip themselves when no check could be run.
class TestSceneMerge : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // The interpreter setting is shared by all tests, and one of them overrides it. Resetting it
    // both before and after each test keeps that override from leaking, even when the test fails
    // halfway.
    void init() { get_settings().set("python_interpreter", ""); }
    void cleanup() { get_settings().set("python_interpreter", ""); }
    void itemThatDoesNotCompileIsNamedAndFlagged();
    void moduleSkippedForNoSignatureIsNotMergedNorMapped();
    void refusedMergeLeavesNoSourceFolder();
    void withoutPythonTheMergeSaysItWasNotChecked();
    void windowMergeReportsWhenTheCheckAnswers();
    void cancelledCheckIsReportedAsNotChecked();
    void importFailureFailsTheMergeAndKeepsTheGoodFile();
};

// The broken method has its open parenthesis on the third line of its own code, and the message
// must give that line as well as the line in app.py. The latter is taken from the outcome, so the
// test fixes the wording and the line within the item, not the place in the file.
void TestSceneMerge::itemThatDoesNotCompileIsNamedAndFlagged() {
    ScriptedDialogs dialogs;
    Fixture f;
    BaseItem* module = f.add(nullptr, "Module", "app", "import os");
    BaseItem* cls = f.add(module, "Class", "Shape", "class Shape:\n    sides = 0");
    BaseItem* bad = f.add(cls, "Method", "area", "def area(self):\n    w = 2\n    return (w *");
    BaseItem* good = f.add(cls, "Method", "fine", "def fine(self):\n    return 1");
    const SceneCodegen::MergeOutcome outcome =
        SceneCodegen::code_merging(f.scene, f.scene.oop_file_path, false);
    // Without an interpreter there is no verdict to test, so the test is skipped, not failed.
    if (!outcome.check.ran())
        QSKIP(qPrintable("no Python to compile with: " + outcome.check.unavailable));
    QVERIFY(outcome.check.failed());
    QCOMPARE(dialogs.last().kind, QString("critical"));
    QCOMPARE(dialogs.last().title, QString("Merge Statistics"));
    QVERIFY(dialogs.last().text.contains("❌ Merge Completed With Errors"));
    QVERIFY(!dialogs.last().text.contains("Successfully"));
    const QString expected = QString::fromUtf8("❌ Merge failed: app.py:%1: item area (line 3 of its code): "
                                               "'(' was never closed")
                                 .arg(outcome.check.problems.front().line);
    QCOMPARE(f.status.back(), expected);
    QVERIFY(dialogs.last().text.contains(
        QString("• app.py:%1: item area (line 3 of its code): ").arg(outcome.check.problems.front().line)));
    QVERIFY(bad->r_flag);
    QVERIFY(!good->r_flag);
    QCOMPARE(good->line, 11); // the file is written and mapped all the same
}

// One item without a signature keeps the whole module out of the merge. The first merge gives `fn`
// a line to hold on to; the second must leave that line alone although its code has changed, and
// the new item must stay at 0.
void TestSceneMerge::moduleSkippedForNoSignatureIsNotMergedNorMapped() {
    ScriptedDialogs dialogs;
    Fixture f;
    BaseItem* module = f.add(nullptr, "Module", "app", "import os");
    BaseItem* fn = f.add(module, "Function", "tool", "def tool():\n    return 1");
    SceneCodegen::code_merging(f.scene, f.scene.oop_file_path, false);
    QCOMPARE(fn->line, 4);
    BaseItem* broken = f.add(module, "Function", "odd", "x = 1");
    fn->code = "\n\ndef tool():\n    return 2";
    // The boxes of the first merge are dropped so that front() below is the first box of the
    // second one.
    dialogs.clear();
    const SceneCodegen::MergeOutcome outcome =
        SceneCodegen::code_merging(f.scene, f.scene.oop_file_path, false);
    QCOMPARE(outcome.not_merged, QStringList{"app"});
    QCOMPARE(dialogs.boxes.front().title, QString("No Signature"));
    QVERIFY(dialogs.last().text.contains("<b>❌ Modules Not Merged:</b><br>\n        • app<br>"));
    QCOMPARE(f.status.back(), QString::fromUtf8("❌ Not merged: app"));
    QCOMPARE(fn->line, 4); // not mapped against the stale file
    QCOMPARE(broken->line, 0);
}

void TestSceneMerge::refusedMergeLeavesNoSourceFolder() {
    ScriptedDialogs dialogs;
    Fixture f;
    BaseItem* module = f.add(nullptr, "Module", "app", "import os");
    BaseItem* fn = f.add(module, "Function", "tool", "x = 1");
    const QString folder = ProjectPaths::source_folder_for(f.scene.oop_file_path);
    SceneCodegen::code_merging(f.scene, f.scene.oop_file_path, false);
    QCOMPARE(dialogs.boxes.front().title, QString("No Signature"));
    QVERIFY(!QFileInfo::exists(folder));
    fn->code = "def tool():\n    return 1";
    SceneCodegen::code_merging(f.scene, f.scene.oop_file_path, false);
    QVERIFY(QFileInfo(folder + "/app.py").isFile());
}

void TestSceneMerge::withoutPythonTheMergeSaysItWasNotChecked() {
    ScriptedDialogs dialogs;
    Fixture f;
    // filePath() only composes a name, and nothing is created there, so the setting points at an
    // interpreter that cannot be started. The code itself would compile, which leaves the missing
    // check as the sole reason for the warning.
    get_settings().set("python_interpreter", f.dir.filePath("no-python"));
    BaseItem* module = f.add(nullptr, "Module", "app", "import os");
    f.add(module, "Function", "tool", "def tool():\n    return 1");
    const SceneCodegen::MergeOutcome outcome =
        SceneCodegen::code_merging(f.scene, f.scene.oop_file_path, true);
    QVERIFY(!outcome.check.ran());
    QCOMPARE(dialogs.last().kind, QString("warning"));
    QVERIFY(dialogs.last().text.contains("⚠️ Merge Completed, Not Checked"));
    QVERIFY(!dialogs.last().text.contains("Successfully"));
    QVERIFY(f.status.back().startsWith(QString::fromUtf8("⚠️ Merged, not checked: ")));
}

// The merge returns before the check has answered: at that moment there is no box and the status
// only says that merging goes on. The box arrives once the event loop runs.
void TestSceneMerge::windowMergeReportsWhenTheCheckAnswers() {
    ScriptedDialogs dialogs;
    Fixture f;
    BaseItem* module = f.add(nullptr, "Module", "app", "import os");
    BaseItem* bad = f.add(module, "Function", "area", "def area(:\n    return 1");
    f.scene.code_merging(f.scene.oop_file_path, true);
    QVERIFY(dialogs.boxes.isEmpty()); // the window waits for nothing
    QVERIFY(f.status.back().startsWith(QString::fromUtf8("🔄 Merging all 1 modules")));
    // This keeps processing events until the box appears, for at most 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.boxes.size() == 1, 20000);
    // The scene's merge hands no outcome to this test, so the status message has to tell whether
    // Python was there.
    if (f.status.back().startsWith(QString::fromUtf8("⚠️ Merged, not checked")))
        QSKIP("no Python to compile with");
    QVERIFY(bad->r_flag);
    QVERIFY(f.status.back().startsWith(QString::fromUtf8("❌ Merge failed: app.py:")));
    QCOMPARE(dialogs.last().kind, QString("critical"));
}

void TestSceneMerge::cancelledCheckIsReportedAsNotChecked() {
    ScriptedDialogs dialogs;
    Fixture f;
    BaseItem* module = f.add(nullptr, "Module", "app", "import os");
    f.add(module, "Function", "tool", "def tool():\n    return 1");
    f.scene.code_merging(f.scene.oop_file_path, true);
    // Only deferred deletions are delivered here. This removes old progress dialogs, which the
    // search below could otherwise pick up, without running the event loop before the cancel.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // dialogs of earlier runs
    QProgressDialog* progress = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w))
            progress = p;
    QVERIFY(progress);
    QPushButton* cancel = progress->findChild<QPushButton*>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QString("Cancel"));
    // click() runs its handlers before it returns, so the status can be compared without waiting.
    cancel->click();
    QCOMPARE(f.status.back(), QString::fromUtf8("⚠️ Merged, not checked: the check was cancelled"));
    QCOMPARE(dialogs.boxes.size(), 1);
    QVERIFY(dialogs.last().text.contains("⚠️ Merge Completed, Not Checked"));
    QTest::qWait(200); // a late answer changes nothing
    QCOMPARE(dialogs.boxes.size(), 1);
}

// A merge of every module names the test modules it leaves out; a module whose import
// would fail is a failed merge, flagged on its item, and the good file it replaced is kept.
void TestSceneMerge::importFailureFailsTheMergeAndKeepsTheGoodFile() {
    ScriptedDialogs dialogs;
    Fixture f;
    BaseItem* module = f.add(nullptr, "Module", "app", "import os");
    // The quoted annotation is just a string, so defining the function does not look up Circle,
    // which comes later in the module. The first merge therefore passes.
    BaseItem* fn = f.add(module, "Function", "area_of", "def area_of(c: 'Circle'):\n    return c.r");
    f.add(module, "Class", "Circle", "class Circle:\n    r = 2");
    f.add(nullptr, "Test Module", "test_app", "import unittest");
    SceneCodegen::MergeOutcome outcome = SceneCodegen::code_merging(f.scene, f.scene.oop_file_path, false);
    if (!outcome.check.ran())
        QSKIP(qPrintable("no Python to compile with: " + outcome.check.unavailable));
    const QString left_out = QString::fromUtf8("Test modules not merged: test_app — select them to merge");
    // The count of 1 covers app alone; test_app is named separately and not counted.
    QCOMPARE(f.status.back(), QString::fromUtf8("✅ All 1 modules merged; ") + left_out);
    QCOMPARE(dialogs.last().kind, QString("information"));
    QVERIFY(dialogs.last().text.contains(left_out.toHtmlEscaped()));
    const QString file = ProjectPaths::source_folder_for(f.scene.oop_file_path) + "/app.py";
    QFile good(file);
    QVERIFY(good.open(QIODevice::ReadOnly));
    // The bytes must be read now, since the next merge replaces app.py and they are compared with
    // the backup at the end.
    const QByteArray good_bytes = good.readAll();

    // Without the quotes the code still compiles, but the name is looked up as the module is
    // imported, before the class exists. Only the import check can find this, hence on_import and
    // a definer that names the item to be moved or quoted.
    fn->code = "def area_of(c: Circle):\n    return c.r";
    outcome = SceneCodegen::code_merging(f.scene, f.scene.oop_file_path, false);
    QCOMPARE(outcome.check.problems.size(), size_t(1));
    const CompileProblem& p = outcome.check.problems.front();
    QVERIFY(p.on_import);
    QCOMPARE(p.definer.title, QString("Circle"));
    QVERIFY(f.status.back().startsWith(
        QString::fromUtf8("❌ Merge failed: app.py:%1: item area_of (line 1 of its code): importing the module "
                          "fails with NameError: Circle is used in an annotation before item Circle defines it")
            .arg(p.line)));
    QCOMPARE(dialogs.last().kind, QString("critical"));
    QVERIFY(dialogs.last().text.contains("<b>❌ Modules Whose Import Fails:</b>"));
    QVERIFY(fn->r_flag);
    const QStringList backups = QDir(QFileInfo(file).path()).entryList({"app.py.*.bak"});
    // Exactly one backup is expected after two merges: the passing first merge leaves none, and
    // the failing second one keeps the file it replaced.
    QCOMPARE(backups.size(), 1);
    QFile kept(QFileInfo(file).path() + "/" + backups.front());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), good_bytes);
    QVERIFY(dialogs.last().text.contains("Files Replaced by Ones That Fail, Kept as Backups"));
}

QTEST_MAIN(TestSceneMerge)
#include "tst_scene_merge.moc"
