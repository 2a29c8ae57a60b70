// File > Import Python Code... and Build > Update Design From Files in the main window:
// the helper answers while the window keeps running, and the answer lands in the scene.
#include "ScriptedDialogs.h"
#include "TestFiles.h"

#include "app/MainCommands.h"
#include "app/MainWindow.h"
#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "editor/CodeEditorWindow.h"
#include "editor/PyCodeEditor.h"
#include "panels/SyncChangesDialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// Both paths are literals joined at compile time, so the two macros must expand to quoted strings.
const QString CLI = QStringLiteral(QUORVIN_BINARY_DIR "/bin/quorvin-cli");
const QString PACKAGE = QStringLiteral(QUORVIN_TEST_DATA "/import_package/shapes");

// Runs the command-line tool to its end, waiting up to 120000 ms (two minutes). The tests use it
// to lay out their design and source files before any window exists, and expect exit code 0.
int cli(const QStringList& args) {
    QProcess p;
    p.start(CLI, args);
    p.waitForFinished(120000);
    return p.exitCode();
}

// Gives the first match in the order of code_items(), or null when there is none, which lets
// callers poll for an item still to come. Titles need not be unique: after a package import two
// modules are titled "figures", so use it only where the first match will do.
BaseItem* item_titled(DesignScene* scene, const QString& title) {
    for (BaseItem* item : scene->code_items())
        if (item->title == title)
            return item;
    return nullptr;
}
} // namespace

// Each test makes a design with the command-line tool in a temporary folder, loads it in a real
// MainWindow, plans the answers to the dialogs and then triggers the menu action. The answers, or
// the timer that gives them, must be in place before trigger(), since a dialog can open inside
// that call.
class TestPythonSourceCommands : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests and sends the standard writable locations to test folders, so the
    // user's own settings and caches stay out of it.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The modules join the open design beside what it holds; a title it holds is refused.
    void importAddsModulesToTheOpenDesign() {
        QTemporaryDir dir;
        const QString design = dir.filePath("d.oop");
        QCOMPARE(cli({"import", PACKAGE + "/figures.py", "-o", design}), 0);
        // Declared before the window, so it is destroyed after it and can still answer a box
        // raised while the window goes down.
        ScriptedDialogs boxes;
        MainWindow w;
        QVERIFY(w.load_data(design));
        DesignScene* scene = w.scene();
        const int before = scene->code_items().size();
        // Answers are planned in the order the import asks: first the question, then the path.
        boxes.plan_button(QMessageBox::No); // one file, not a folder
        boxes.plan(PACKAGE + "/geometry.py");
        w.commands->action("import_python_action_m")->trigger();
        // The helper's answer arrives through the event loop, so the items are polled for; a plain
        // check right after trigger() would come too early.
        QTRY_VERIFY(item_titled(scene, "geometry"));
        QTRY_VERIFY(item_titled(scene, "pairs"));
        BaseItem* geometry = item_titled(scene, "geometry");
        QCOMPARE(geometry->item_type, QString("Module"));
        // Taken from the design's own "figures" while it is still the one item of that title; the
        // package brings a second.
        const QRectF old_tree = item_titled(scene, "figures")->sceneBoundingRect();
        QVERIFY(geometry->scenePos().x() >= old_tree.right()); // placed beside, not over
        QVERIFY(scene->code_items().size() > before);

        // a package's modules keep its path: its "figures" is not the design's
        for (int round = 0; round < 2; ++round) {
            // Round 0 imports the package and round 1 imports it again, to be refused. Clearing
            // first keeps boxes of an earlier import out of the checks.
            boxes.clear();
            boxes.plan_button(QMessageBox::Yes); // a folder
            boxes.plan(PACKAGE);
            w.commands->action("import_python_action_m")->trigger();
            // Five roots are the two already there plus __init__, figures and geometry of the
            // package. Waiting here makes sure the first import has landed before the second one
            // starts.
            if (round == 0)
                QTRY_VERIFY(scene->root_items().size() == 5);
        }
        QTRY_VERIFY(boxes.last().kind == "warning");
        QVERIFY2(boxes.last().text.contains("the design holds a module titled \"shapes/figures\" already"),
                 qPrintable(boxes.last().text));
        QStringList modules;
        for (const BaseItem* root : scene->root_items())
            modules << root->package_path + ":" + root->title;
        // Sorted because the order of the roots is not under test. A module without a package
        // gives an empty path, hence ":figures". Still exactly five entries after round 1 shows
        // that the refused import added nothing.
        modules.sort();
        QCOMPARE(modules, (QStringList{":figures", ":geometry", "shapes:__init__", "shapes:figures", "shapes:geometry"}));
    }

    // A file of the source folder that the next merge would replace is named first; No
    // imports nothing.
    void importAsksBeforeAMergeWouldReplaceAFile() {
        QTemporaryDir dir;
        const QString design = dir.filePath("d.oop");
        QCOMPARE(cli({"import", PACKAGE + "/figures.py", "-o", design}), 0);
        // "src" beside the design is where a merge writes, so a module titled "geometry" would go
        // to this very file.
        QVERIFY(QDir(dir.path()).mkpath("src"));
        QFile held(dir.filePath("src/geometry.py"));
        QVERIFY(held.open(QIODevice::WriteOnly) && held.write("KEEP = 1\n") > 0);
        held.close();
        ScriptedDialogs boxes;
        MainWindow w;
        QVERIFY(w.load_data(design));
        const int before = w.scene()->code_items().size();
        boxes.plan_button(QMessageBox::No); // one file, not a folder
        boxes.plan(PACKAGE + "/geometry.py");
        boxes.plan_button(QMessageBox::No); // do not replace
        w.commands->action("import_python_action_m")->trigger();
        // Checked without polling: the question has to be asked inside trigger(), before any work
        // in the background. The path in its text tells it from the first question.
        QCOMPARE(boxes.last().kind, QString("question"));
        QVERIFY2(boxes.last().text.contains(QFileInfo(held).absoluteFilePath()), qPrintable(boxes.last().text));
        QTest::qWait(200); // nothing is read in the background either
        QCOMPARE(w.scene()->code_items().size(), before);
    }

    // Every change is listed with its diff; only the checked ones are applied.
    void updateDesignAppliesTheCheckedChanges() {
        QTemporaryDir dir;
        const QString design = dir.filePath("d.oop");
        QCOMPARE(cli({"import", PACKAGE + "/figures.py", "-o", design}), 0);
        // Writes src/figures.py, the file edited below, and sets the state that later differences
        // are measured from.
        QCOMPARE(cli({"merge", design}), 0);
        QFile file(dir.filePath("src/figures.py"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        text.replace("return math.pi * self.radius ** 2", "return math.pi * self.radius * self.radius");
        // a definition's lines begin after the blank lines above it (and the merge's comments)
        const auto above = [&text](const char* line) { return text.lastIndexOf("\n\n", text.indexOf(line)); };
        // Removing this span takes out ShapeError whole, which relies on Figure being the next
        // definition after it.
        const qsizetype from = above("class ShapeError"), to = above("class Figure");
        QVERIFY(from > 0 && to > from);
        text.remove(from, to - from);
        // The new function brings its own blank lines above; those already above Kind then
        // separate the two.
        text.insert(above("class Kind"), "\n\ndef added():\n    return 1\n");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();

        ScriptedDialogs boxes;
        MainWindow w;
        w.resize(1400, 900);
        QVERIFY(w.load_data(design));
        DesignScene* scene = w.scene();
        // an open editor of a changed item shows the code from the file, not its old text
        item_titled(scene, "area")->item_code_editor();
        // A QPointer turns null if the window is deleted, so the check after the update also
        // proves that this same editor stayed open.
        QPointer<CodeEditorWindow> area_editor = qobject_cast<CodeEditorWindow*>(
            scene->code_editors.value(item_titled(scene, "area")->item_id()).data());
        QVERIFY(area_editor);
        QStringList rows;
        QString first_diff;
        QTimer::singleShot(0, this, [] {}); // let the request go out
        bool seen = false;
        // Called from the timer until the dialog is up. It must copy all it needs before accept(),
        // as the dialog may not outlive that call.
        auto answer = [&] {
            auto* dialog = qobject_cast<SyncChangesDialog*>(QApplication::activeModalWidget());
            if (!dialog) // the answer has not come yet
                return false;
            seen = true;
            for (int i = 0; i < dialog->list()->count(); ++i)
                rows << dialog->list()->item(i)->text();
            // Index 1 is the change to area: the rows come as added, changed, removed, and none
            // has been unchecked yet.
            first_diff = dialog->accepted_changes().at(1).diff();
            // Set QUORVIN_SHOT to a file path to keep a picture of the dialog. Both update tests
            // write to that path, so the later one replaces the earlier picture.
            if (!qEnvironmentVariableIsEmpty("QUORVIN_SHOT"))
                dialog->grab().save(qEnvironmentVariable("QUORVIN_SHOT"));
            for (int i = 0; i < dialog->list()->count(); ++i)
                if (dialog->list()->item(i)->text().startsWith("taken: removed"))
                    dialog->list()->item(i)->setCheckState(Qt::Unchecked);
            dialog->accept();
            return true;
        };
        // Declared after the variables its handler writes to, so it is destroyed first and cannot
        // fire into dead locals. It stops once answered, or the rows would be collected twice.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (answer())
                poll.stop();
        });
        poll.start(20);
        w.commands->action("update_design_action_m")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(seen, 20000);
        QCOMPARE(rows,
                 (QStringList{"taken: added Function added in figures",
                              "taken: changed Method Circle.area in figures",
                              "taken: removed Exception ShapeError in figures"}));
        QVERIFY(first_diff.contains("+        return math.pi * self.radius * self.radius"));
        QVERIFY(item_titled(scene, "area")->code.contains("self.radius * self.radius"));
        // Text taken over from the file must not count as an edit made by the user in the editor.
        QVERIFY(area_editor && !area_editor->is_changed());
        QCOMPARE(area_editor->editor->toPlainText(), item_titled(scene, "area")->code);
        QCOMPARE(item_titled(scene, "added")->item_type, QString("Function"));
        QVERIFY(item_titled(scene, "ShapeError")); // left unchecked: kept
        QFile saved(design); // the design holding the edits is saved at once
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().contains("self.radius * self.radius"));
        scene->close_all_editors();
    }

    // The window's dialog shows each difference with its side: an edit in the window since
    // the merge is kept, one in the file is taken, one on both sides is a conflict shown
    // side by side and left alone; the design is backed up before it changes.
    void updateDesignShowsTakenKeptAndConflicts() {
        QTemporaryDir dir;
        const QString design = dir.filePath("d.oop");
        QCOMPARE(cli({"import", PACKAGE + "/figures.py", "-o", design}), 0);
        QCOMPARE(cli({"merge", design, "--no-docstrings"}), 0);
        const QString module = dir.filePath("src/figures.py");
        QString text = QString::fromUtf8(read_bytes(module));
        const QString area = "return math.pi * self.radius ** 2";
        const QString perimeter = "return sum(geometry.distance(a, b) for a, b in pairs(self.points))";
        // QString::replace does nothing when the text is absent, so a changed test package is
        // caught here and not as a puzzling row mismatch later.
        QVERIFY(text.contains(area) && text.contains(perimeter));
        text.replace(area, "return 3.0 * self.radius ** 2").replace(perimeter, "return 0.0");
        write_plain(module, text.toUtf8());

        ScriptedDialogs boxes;
        MainWindow w;
        w.resize(1400, 900);
        QVERIFY(w.load_data(design));
        DesignScene* scene = w.scene();
        BaseItem* area_item = item_titled(scene, "area");
        BaseItem* perimeter_item = item_titled(scene, "perimeter");
        // The lookup goes by title alone; the body check proves that this is the method whose text
        // was changed in the file.
        QVERIFY(area_item && perimeter_item && perimeter_item->code.contains(perimeter));
        // the edits of the window, made after the merge

        perimeter_item->code.replace(perimeter, "return 1.0");
        const QString perimeter_in_design = perimeter_item->code;
        BaseItem* init = nullptr;
        // Classes and packages can each have an "__init__", so the parent's title picks the right
        // one. Root items have no parent, hence the null test before it.
        for (BaseItem* item : scene->code_items())
            if (item->title == "__init__" && item->parent_base_item() &&
                item->parent_base_item()->title == "Polygon")
                init = item;
        QVERIFY(init);
        // An item's code starts at column 0 whatever its nesting, so a method's body line takes
        // four spaces here, against eight in the file.
        init->code += "\n    self.checked = True";
        const QString init_in_design = init->code;

        QStringList rows;
        QList<Qt::CheckState> checks;
        QString conflict_design, conflict_file;
        bool seen = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<SyncChangesDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            seen = true;
            for (int i = 0; i < dialog->list()->count(); ++i) {
                QListWidgetItem* row = dialog->list()->item(i);
                rows << row->text();
                // PartiallyChecked stands for a row without a check box, which keeps it apart from
                // one that is merely unchecked.
                checks << ((row->flags() & Qt::ItemIsUserCheckable) ? row->checkState() : Qt::PartiallyChecked);
                if (row->text().startsWith("conflict: ")) {
                    // The two panes follow the current row, so it has to be selected before they
                    // are read.
                    dialog->list()->setCurrentRow(i);
                    conflict_design = dialog->design_pane()->toPlainText();
                    conflict_file = dialog->file_pane()->toPlainText();
                }
            }
            if (!qEnvironmentVariableIsEmpty("QUORVIN_SHOT"))
                dialog->grab().save(qEnvironmentVariable("QUORVIN_SHOT"));
            dialog->accept();
        });
        poll.start(20);
        w.commands->action("update_design_action_m")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(seen, 20000);
        // One row for each case: area was edited only in the file, __init__ only in the window,
        // perimeter in both.
        QCOMPARE(rows, (QStringList{
                           "taken: changed Method Circle.area in figures",
                           "kept: changed Magic Method Polygon.__init__ in figures (edited in the design since "
                           "the last merge)",
                           "conflict: changed Method Polygon.perimeter in figures (edited in the design and in "
                           "the file)"}));
        QCOMPARE(checks, (QList<Qt::CheckState>{Qt::Checked, Qt::PartiallyChecked, Qt::Unchecked}));
        QCOMPARE(conflict_design, perimeter_in_design);
        QVERIFY(conflict_file.contains("return 0.0"));

        QVERIFY(item_titled(scene, "area")->code.contains("return 3.0 * self.radius ** 2"));
        QCOMPARE(item_titled(scene, "perimeter")->code, perimeter_in_design);
        QCOMPARE(init->code, init_in_design);
        QCOMPARE(QDir(dir.path()).entryList({"d.oop.*.bak"}, QDir::Files).size(), 1);
        // The edit to __init__ existed only in memory until now, so finding it beside the taken
        // change shows that the update saved the whole design.
        const QByteArray bytes = read_bytes(design);
        QVERIFY(bytes.contains("self.checked = True") && bytes.contains("return 3.0"));
    }
};

QTEST_MAIN(TestPythonSourceCommands)
#include "tst_python_source_commands.moc"
