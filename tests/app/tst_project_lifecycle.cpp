/*
 * Drives a real main window through creating, opening, saving, reloading and closing design files,
 * and checks the bytes on disk, the items in the scene and the boxes that were shown. A test makes
 * a Window, which gives it a temporary folder and scripted answers, and then either writes a JSON
 * design to load or builds items in the scene with root() and child(). Answers must be planned
 * before the call that raises the box, because the dialogs read them while that call runs. The
 * list of shown boxes is shared by the whole test and also records file dialogs, so tests clear it
 * or filter it before counting.
 */
#include "ScriptedDialogs.h"
#include "TestFiles.h"

#include "app/DesignHistory.h"
#include "app/MainCommands.h"
#include "app/MainWindow.h"
#include "app/ProjectFile.h"
#include "canvas/BaseItem.h"
#include "canvas/CanvasView.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "core/Bus.h"
#include "editor/CodeEditorWindow.h"
#include "editor/PyCodeEditor.h"
#include "scaffold/ProjectInfoDialog.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using nlohmann::ordered_json;

namespace {
// QVERIFY and QCOMPARE can return only from the function they stand in, so this helper must return
// void. A failed write marks the test as failed, but the caller may still run on with a missing or
// short file. The file is closed when f goes out of scope, so its bytes are complete before the
// caller loads it.
void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// Used both for the bytes of a test file and to compare JSON values. ordered_json keeps its keys
// in insertion order, so two equal dumps also mean the same key order.
QByteArray dump(const ordered_json& j) {
    return QByteArray::fromStdString(j.dump(4));
}

// One record as the program writes it, with the fields a test cares about.
ordered_json record(const char* id, const char* kind, const char* title, const ordered_json& parent_id,
                    double x, double y) {
    // parent_id is passed as JSON so that a root can give nullptr, written as null, and a child
    // can give the id string of its parent. Fields left out here, such as code, are absent from
    // the record, so the loader has to supply a value for them.
    ordered_json r = ordered_json::object();
    r["item_id"] = id;
    r["item_type"] = kind;
    r["title"] = title;
    r["parent_id"] = parent_id;
    r["x"] = x;
    r["y"] = y;
    return r;
}

// A main window in a temporary folder of its own (the cache folder of a design without a
// file goes into the current folder), with every box answered by script.
struct Window {
    // The order of these members matters. They are destroyed from last to first, so the main
    // window goes while the scripted boxes and the folder still exist, and old_current is read
    // before the constructor changes the current folder. Keep w last.
    QTemporaryDir dir;
    QString old_current = QDir::currentPath();
    ScriptedDialogs boxes;
    MainWindow w;

    // Runs after w has been built, so the current folder changes between the construction of the
    // window and the first design of the test.
    Window() { QDir::setCurrent(dir.path()); }
    ~Window() {
        // nothing may ask once the test is over
        boxes.clear();
        // The main window filters the events of the project's sub-window. Taking the filter off
        // first means that the sub-window's own teardown no longer reaches the main window's close
        // handling. The current folder is then restored before the temporary one is removed, as
        // some systems refuse to delete a folder that is in use.
        if (w.sub_window)
            w.sub_window->removeEventFilter(&w);
        QDir::setCurrent(old_current);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    DesignScene* scene() const { return w.scene(); }

    // Builds a top-level item as a ready part of the scene. The id has to be set before module_id,
    // which copies it: a root is its own module. The path is worked out last, once the item has
    // its id and is in the scene.
    BaseItem* root(const QString& kind, const QString& title, QPointF at) {
        auto* item = new BaseItem(kind, nullptr, title);
        item->set_item_id(scene()->new_unique_id());
        item->module_id = item->item_id();
        item->icon_text = ItemKinds::badge(kind);
        item->created_at = DesignScene::generate_time_stamp();
        item->setPos(at);
        scene()->addItem(item);
        item->update_path_recursive();
        return item;
    }
    // Takes module_id from the parent, so the id of the root passes down level by level: area gets
    // it from Shape, which got it from shapes. The item must be attached with add_child before its
    // path is updated, since the path depends on the ancestors.
    BaseItem* child(BaseItem* parent, const QString& kind, const QString& title) {
        auto* item = new BaseItem(kind, parent, title);
        item->set_item_id(scene()->new_unique_id());
        item->module_id = parent->module_id;
        item->icon_text = ItemKinds::badge(kind);
        item->created_at = DesignScene::generate_time_stamp();
        parent->add_child(item);
        item->update_path_recursive();
        return item;
    }

    // Two modules and a test module with codes, docstrings, to-dos, flags, a modifier, a
    // locked class, a folded class and a connection between the modules.
    void build_rich_design() {
        // Eight items belong to this module: shapes, Shape, area, _hidden, Circle, radius, Colour
        // and RED. With tools, helper and test_shapes that makes the 11 items the round trip test
        // expects, so adding an item here means changing that number. Titles must stay unique too,
        // because that test looks the items up by title.
        BaseItem* m1 = root("Module", "shapes", QPointF(-420, -180));
        m1->code = "import math\n";
        m1->docstring = QString::fromUtf8("Shapes \u00e9 \u2713");
        BaseItem* shape = child(m1, "Class", "Shape");
        shape->code = "class Shape:\n    pass\n";
        shape->item_tag = "core";
        shape->comment = "the base";
        BaseItem* area = child(shape, "Method", "area");
        area->code = "def area(self):\n    return 0\n";
        area->docstring = "Area of the shape.";
        area->todo_list = ordered_json::array({ordered_json::array({"test it", "High", "Open"})});
        area->g_flag = true;
        BaseItem* hidden = child(shape, "Property", "_hidden");
        hidden->item_modifire = "private";
        hidden->set_third_icon("private");
        hidden->r_flag = true;
        // The lock and the fold are set after the children were added, so each acts on an item
        // that already has a child: radius sits under a locked class, and RED is hidden by its
        // folded parent.
        BaseItem* circle = child(m1, "Class", "Circle");
        child(circle, "Method", "radius");
        circle->toggle_lock(true);
        BaseItem* folded = child(m1, "Enum", "Colour");
        child(folded, "Property", "RED");
        folded->fold();

        BaseItem* m2 = root("Module", "tools", QPointF(240, -180));
        BaseItem* helper = child(m2, "Function", "helper");
        helper->code = "def helper():\n    return 1\n";
        root("Test Module", "test_shapes", QPointF(240, 200));

        auto* link = new ConnectionItem(shape->right_node(), helper->left_node());
        scene()->addItem(link);
        link->update_position();
    }
};
} // namespace

// Qt Test runs each private slot as a test, except initTestCase and the slots ending in _data. A
// _data slot fills the table for the test of the same name, which then runs once per row. Each run
// makes its own Window, so no project, folder or planned answer carries over.
class TestProjectLifecycle : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. Test mode moves the standard locations for settings and data to
    // separate folders, so a run does not touch the files of the user who starts it.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void saveOpenSaveIsByteIdentical();
    void unicodeCodeSurvivesSaveAndOpen();
    void unknownTopLevelKeysSurviveTheNextSave();
    void childBeforeItsParentBecomesARootWhereRecorded();
    void connectionToAMissingItemIsDroppedAndNotWrittenBack();
    void zeroByteFileOpensAsAnEmptyDesign();
    void fileChosenInTheExplorerReplacesTheOpenProject();
    void refusedCloseAbandonsTheNextOpenOrNewDesign_data();
    void refusedCloseAbandonsTheNextOpenOrNewDesign();
    void failedSaveOnClosingKeepsTheProjectOpen();
    void closingTheMainWindowAsksAfterItemsWereAddedToAnEmptyFile();
    void everyClosedProjectLeavesItsCacheFolder();
    void failuresShowTheirBox_data();
    void failuresShowTheirBox();
    void closingTheSubWindowAsksOnlyAfterAChange_data();
    void closingTheSubWindowAsksOnlyAfterAChange();
    void cancelKeepsTheSubWindowOpen();
    void closingTheMainWindowWithAnUnsavedNewDesignAsks();
    void badFilesAreReportedAndTheWindowStaysUsable_data();
    void badFilesAreReportedAndTheWindowStaysUsable();
    void openFromTheMenuSettlesTheOpenProjectFirst_data();
    void openFromTheMenuSettlesTheOpenProjectFirst();
    void newFileFromTheMenuActsAtOnce_data();
    void newFileFromTheMenuActsAtOnce();
    void windowTitleMarksUnsavedChanges();
    void siblingOrderUnderAFoldedParentSurvivesSaveAndReopen_data();
    void siblingOrderUnderAFoldedParentSurvivesSaveAndReopen();
    void newProjectIsBoundToItsFile_data();
    void newProjectIsBoundToItsFile();
    void modifiedEditorIsPartOfTheUnsavedWork_data();
    void modifiedEditorIsPartOfTheUnsavedWork();
    void reloadFromDiskKeepsTypedEditorText_data();
    void reloadFromDiskKeepsTypedEditorText();
};

// Saves the rich design, opens it and saves it again, and expects the same bytes. A field that the
// loader drops, reorders or rounds shows up as a difference, even when none of the checks in
// between looks at it.
void TestProjectLifecycle::saveOpenSaveIsByteIdentical() {
    Window t;
    t.w.new_project();
    QVERIFY(t.scene());
    t.build_rich_design();
    const QString path = t.path("rich");
    // The planned name has no extension, so the save itself must add ".oop": "rich" becomes
    // "rich.oop" in both the stored path and the title.
    t.boxes.plan(path);
    QVERIFY(t.w.save_as_data());
    QCOMPARE(t.w.oop_file_path, path + ".oop");
    QCOMPARE(t.w.sub_window->windowTitle(), QString("rich.oop"));
    const QByteArray first = read_bytes(path + ".oop");
    QVERIFY(!first.isEmpty());

    t.w.sub_window->close();
    // The sub-window pointer may be cleared only after events have run, so the test waits for it
    // instead of checking once. Loading before that would test the replacing of an open project,
    // which is a different path.
    QTRY_VERIFY(!t.w.sub_window);
    QVERIFY(t.w.load_data(path + ".oop"));
    // A save under a new name leaves the extension in the title, while opening the file shows the
    // name without it. Tests that compare the text of the save question depend on this: it reads
    // "c.oop" after a save and "blank" after a load.
    QCOMPARE(t.w.sub_window->windowTitle(), QString("rich"));
    DesignScene* s = t.scene();
    QCOMPARE(s->code_items().size(), 11);
    QCOMPARE(s->connections().size(), 1);
    QHash<QString, BaseItem*> by_title;
    for (BaseItem* item : s->code_items())
        by_title.insert(item->title, item);
    QVERIFY(by_title["Circle"]->item_lock);
    QVERIFY(by_title["Colour"]->is_folded);
    QVERIFY(!by_title["RED"]->isVisible());
    QCOMPARE(by_title["_hidden"]->item_modifire, QString("private"));
    QCOMPARE(by_title["_hidden"]->third_icon_file().isEmpty(), false);
    QVERIFY(by_title["area"]->g_flag);
    QCOMPARE(by_title["area"]->todo_list.size(), size_t(1));
    QCOMPARE(by_title["area"]->parent_base_item(), by_title["Shape"]);
    QVERIFY(t.w.save_data());
    const QByteArray second = read_bytes(path + ".oop");
    if (first != second) {
        // show where the files part ways
        const QList<QByteArray> a = first.split('\n'), b = second.split('\n');
        // Reached only when the files differ. QFAIL leaves the test at the first differing line,
        // so the message after the loop appears only when one file is the beginning of the other.
        for (int i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i])
                QFAIL(qPrintable(QString("line %1: %2 | %3").arg(i + 1).arg(a[i], b[i])));
        QFAIL("the files differ in length");
    }
    // nothing was asked on the way: the close found no change
    for (const auto& box : t.boxes.boxes)
        QVERIFY2(box.kind == "save_file", qPrintable(box.title + ": " + box.text));
}

// The text mixes an accented letter, right-to-left letters, a symbol and two characters beyond the
// 16-bit range, so both the escaping on save and the joining of surrogate pairs on load are
// tested.
void TestProjectLifecycle::unicodeCodeSurvivesSaveAndOpen() {
    Window t;
    t.w.new_project();
    BaseItem* m = t.root("Module", QString::fromUtf8("m\u00f3dulo"), QPointF(0, 0));
    const QString code =
        QString::fromUtf8("s = \"caf\u00e9 \u0633\u0644\u0627\u0645 \u2713 \U0001F600 \U0001D11E\"\n");
    m->code = code;
    const QString id = m->item_id();
    const QString path = t.path("u.oop");
    t.boxes.plan(path);
    QVERIFY(t.w.save_data());
    const QByteArray bytes = read_bytes(path);
    // Where plain char is signed, a byte such as 0xC3 is negative and would pass a test for less
    // than 0x80. The cast to uchar makes it 195, which fails as it should.
    for (char c : bytes)
        QVERIFY2(uchar(c) < 0x80, "the file is not pure ASCII");
    QVERIFY(bytes.contains("caf\\u00e9 \\u0633\\u0644\\u0627\\u0645 \\u2713 \\ud83d\\ude00 \\ud834\\udd1e"));
    QVERIFY(bytes.contains("m\\u00f3dulo"));

    t.w.sub_window->close();
    QTRY_VERIFY(!t.w.sub_window);
    QVERIFY(t.w.load_data(path));
    BaseItem* back = t.scene()->item_by_id(id);
    QVERIFY(back);
    QCOMPARE(back->code, code);
    QCOMPARE(back->title, QString::fromUtf8("m\u00f3dulo"));
}

// A top-level key the program has no use for must come back from a save with the same value and in
// the same place. One such key stands before "items" and one after "connections_list", so a save
// that gathers the unknown keys at either end fails the order check.
void TestProjectLifecycle::unknownTopLevelKeysSurviveTheNextSave() {
    Window t;
    ordered_json doc = ordered_json::object();
    doc["format"] = {{"version", 3}, {"notes", ordered_json::array({1, "two", nullptr, 4.5})}};
    doc["items"] = ordered_json::array({record("a00001", "Module", "m", nullptr, 10.0, 20.0)});
    doc["connections_list"] = ordered_json::array();
    doc["zz_tail"] = "kept";
    const QString path = t.path("keys.oop");
    write_bytes(path, dump(doc));
    QVERIFY(t.w.load_data(path));
    // Moves the module from (10, 20) to (50, 60). Finding 50 in the saved file proves that it was
    // written anew, and that the kept keys are not just those of an untouched file.
    t.scene()->item_by_id("a00001")->setPos(50, 60);
    QVERIFY(t.w.save_data());

    const ordered_json saved = ordered_json::parse(read_bytes(path).toStdString());
    std::vector<std::string> keys;
    for (auto it = saved.begin(); it != saved.end(); ++it)
        keys.push_back(it.key());
    QCOMPARE(keys, (std::vector<std::string>{"format", "items", "connections_list", "zz_tail"}));
    QCOMPARE(dump(saved["format"]), dump(doc["format"]));
    QCOMPARE(dump(saved["zz_tail"]), dump(doc["zz_tail"]));
    QCOMPARE(saved["items"][0]["x"].get<double>(), 50.0);
}

// The loader links a child only to a parent whose record came earlier. Here the class comes first
// and names a module that follows it, so it ends up as a root, and its recorded (300, 400) is
// taken as its place in the scene.
void TestProjectLifecycle::childBeforeItsParentBecomesARootWhereRecorded() {
    Window t;
    ordered_json doc = ProjectFile::empty_document();
    doc["items"].push_back(record("c00001", "Class", "Orphan", "a00001", 300.0, 400.0));
    doc["items"].push_back(record("a00001", "Module", "m", nullptr, 0.0, 0.0));
    const QString path = t.path("order.oop");
    write_bytes(path, dump(doc));
    QVERIFY(t.w.load_data(path));
    BaseItem* orphan = t.scene()->item_by_id("c00001");
    QVERIFY(orphan);
    QVERIFY(!orphan->parent_base_item());
    QCOMPARE(orphan->pos(), QPointF(300, 400));
    QVERIFY(t.scene()->item_by_id("a00001")->children.isEmpty());
    QCOMPARE(t.scene()->root_items().size(), 2);
    // saved after its former parent (same path length, lower down), it must not be
    // attached to it by the next open
    QVERIFY(t.w.save_data());
    const ordered_json saved = ordered_json::parse(read_bytes(path).toStdString());
    // The save does not keep the order of the input file: the class was record 0 and is now record
    // 1, after the module. With its old parent id still written, the next open would find the
    // module first and attach the class to it, which is why the id must be null.
    QCOMPARE(saved["items"][1]["item_id"].get<std::string>(), std::string("c00001"));
    QVERIFY(saved["items"][1]["parent_id"].is_null());
    t.w.sub_window->close();
    QTRY_VERIFY(!t.w.sub_window);
    QVERIFY(t.w.load_data(path));
    QVERIFY(!t.scene()->item_by_id("c00001")->parent_base_item());
}

// The connection ends at "ffffff", which no record has. The load still succeeds with both items,
// and the next save writes an empty list: the key stays, and the dangling entry is gone.
void TestProjectLifecycle::connectionToAMissingItemIsDroppedAndNotWrittenBack() {
    Window t;
    ordered_json doc = ProjectFile::empty_document();
    doc["items"].push_back(record("a00001", "Module", "m", nullptr, 0.0, 0.0));
    doc["items"].push_back(record("b00001", "Function", "f", "a00001", 0.0, 0.0));
    doc["connections_list"].push_back({{"connection_id", "k1"}, {"from", "b00001"}, {"to", "ffffff"}});
    const QString path = t.path("links.oop");
    write_bytes(path, dump(doc));
    QVERIFY(t.w.load_data(path));
    QVERIFY(t.scene()->connections().isEmpty());
    QVERIFY(t.w.save_data());
    const ordered_json saved = ordered_json::parse(read_bytes(path).toStdString());
    QVERIFY(saved["connections_list"].is_array());
    QVERIFY(saved["connections_list"].empty());
    QCOMPARE(saved["items"].size(), size_t(2));
}

// An empty file counts as a new design and not as broken JSON, so it opens without a box. Text
// that starts a design and breaks off is an error instead, as the rows for failures show.
void TestProjectLifecycle::zeroByteFileOpensAsAnEmptyDesign() {
    Window t;
    const QString path = t.path("blank.oop");
    write_bytes(path, QByteArray());
    QVERIFY(t.w.load_data(path));
    QVERIFY(t.w.sub_window);
    QCOMPARE(t.w.sub_window->windowTitle(), QString("blank"));
    QVERIFY(t.scene()->code_items().isEmpty());
    QVERIFY(t.boxes.boxes.isEmpty());
}

// Sends the message of the explorer dock over the bus and does not call the window directly. The
// two files differ only in the id of their single module, so finding a00001 or b00001 in the scene
// tells which one is open.
void TestProjectLifecycle::fileChosenInTheExplorerReplacesTheOpenProject() {
    Window t;
    const QString first = t.path("first.oop"), second = t.path("second.oop");
    ordered_json doc = ProjectFile::empty_document();
    doc["items"].push_back(record("a00001", "Module", "one", nullptr, 0.0, 0.0));
    write_bytes(first, dump(doc));
    doc["items"][0]["item_id"] = "b00001";
    write_bytes(second, dump(doc));
    QVERIFY(t.w.load_data(first));
    // a changed project is asked about once; Cancel keeps it
    t.scene()->item_by_id("a00001")->comment = "changed";
    t.boxes.plan_button(QMessageBox::Cancel);
    get_bus().send("FileExplorerDock", "oop_file_opened", second);
    // The bus request may be acted on a little later, so the test gives a wrong open or a second
    // question time to appear before it checks that there was one box and that the first project
    // is still there.
    QTest::qWait(250);
    QCOMPARE(t.boxes.boxes.size(), 1);
    QCOMPARE(t.w.oop_file_path, first);
    QVERIFY(t.scene()->item_by_id("a00001"));

    // the dock sends the path as plain text
    t.boxes.clear();
    t.boxes.plan_button(QMessageBox::Discard);
    get_bus().send("FileExplorerDock", "oop_file_opened", second);
    // While one project replaces the other there may be no sub-window or scene for a moment. The
    // conditions are tested from left to right, so a poll that falls into this gap is false and
    // does not use a null scene.
    QTRY_VERIFY(t.w.sub_window && t.scene() && t.scene()->item_by_id("b00001"));
    QCOMPARE(t.w.oop_file_path, second);
    QCOMPARE(t.w.sub_window->windowTitle(), QString("second"));
    QCOMPARE(t.boxes.boxes.size(), 1);
    QCOMPARE(t.boxes.boxes[0].title, QString("Save Project"));
}

void TestProjectLifecycle::refusedCloseAbandonsTheNextOpenOrNewDesign_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("open") << "load";
    QTest::newRow("new") << "new_oop_action";
}

// Triggers Open or New on a changed project and answers Cancel. The one recorded box is the save
// question: with "load", a file dialog would have made it two, so the command stops before
// choosing a file.
void TestProjectLifecycle::refusedCloseAbandonsTheNextOpenOrNewDesign() {
    QFETCH(QString, command);
    Window t;
    t.w.new_project();
    BaseItem* m = t.root("Module", "one", QPointF(0, 0));
    t.boxes.plan(t.path("c.oop"));
    QVERIFY(t.w.save_data());
    QPointer<DesignScene> before = t.scene();
    m->comment = "changed";
    t.boxes.clear();
    t.boxes.plan_button(QMessageBox::Cancel);
    t.w.commands->action(command)->trigger();
    QCOMPARE(t.boxes.boxes.size(), 1);
    // closing it later by hand does not bring back the abandoned request
    t.boxes.plan_button(QMessageBox::Discard);
    t.w.sub_window->close();
    QTRY_VERIFY(!t.w.sub_window);
    // Waits for something that must not happen. If the cancelled request were still remembered,
    // the later close would carry it out, and a new sub-window or a third box would show up in
    // this time.
    QTest::qWait(300);
    QCOMPARE(t.boxes.boxes.size(), 2);
    QVERIFY(!t.w.sub_window);
}

// Choosing Save must not lose work when the save itself fails. The close is then refused, both for
// the sub-window and for the main window, and the item keeps its unsaved comment.
void TestProjectLifecycle::failedSaveOnClosingKeepsTheProjectOpen() {
    Window t;
    QDir(t.dir.path()).mkdir("sub");
    const QString path = t.path("sub/p.oop");
    t.w.new_project();
    BaseItem* m = t.root("Module", "one", QPointF(0, 0));
    t.boxes.plan(path);
    QVERIFY(t.w.save_data());
    m->comment = "unsaved work";
    // The project is first saved normally, so it is bound to a file, and then its folder is
    // removed. The save on closing therefore asks for no name and fails at writing, which gives
    // exactly two boxes: the question and the error.
    QVERIFY(QDir(t.path("sub")).removeRecursively());
    t.boxes.clear();

    t.boxes.plan_button(QMessageBox::Save);
    QVERIFY(!t.w.sub_window->close());
    QCOMPARE(t.boxes.boxes.size(), 2);
    QCOMPARE(t.boxes.boxes[1].kind, QString("critical"));
    QVERIFY(t.boxes.boxes[1].text.startsWith("Could not save file:\n"));
    t.boxes.plan_button(QMessageBox::Save);
    QVERIFY(!t.w.close());
    QVERIFY(t.w.sub_window);
    QCOMPARE(m->comment, QString("unsaved work"));
}

// A design loaded from an empty file has a path but no earlier content. Adding one item must be
// enough for the question, and Save then writes to the known path, so no file dialog is added to
// the single box.
void TestProjectLifecycle::closingTheMainWindowAsksAfterItemsWereAddedToAnEmptyFile() {
    Window t;
    const QString path = t.path("blank.oop");
    write_bytes(path, QByteArray());
    QVERIFY(t.w.load_data(path));
    t.root("Module", "added", QPointF(0, 0));
    t.boxes.plan_button(QMessageBox::Save);
    QVERIFY(t.w.close());
    QCOMPARE(t.boxes.boxes.size(), 1);
    QCOMPARE(t.boxes.boxes[0].text,
             QString("Do you want to save the changes to \"%1\" before closing?").arg("blank"));
    QVERIFY(read_bytes(path).contains("\"added\""));
    // the cache folder made beside the file is gone with the window
    QVERIFY(!QFileInfo::exists(t.path("__oopcache__")));
}

// Each project leaves its cache folder when it closes, however it ends (another project
// opened, the project closed); a design without a file makes none, not even in the
// folder the program started from.
void TestProjectLifecycle::everyClosedProjectLeavesItsCacheFolder() {
    Window t; // the current folder is the test's folder
    t.w.new_project();
    QVERIFY(t.scene());
    QVERIFY(!QFileInfo::exists(t.path("__oopcache__")));
    for (const QString& name : {"a", "b"}) {
        QVERIFY(QDir(t.dir.path()).mkdir(name));
        write_bytes(t.path(name + "/" + name + ".oop"), QByteArray());
    }
    // Opening a file over an unused new design raises no question. The cache folder is made beside
    // the opened file, so a/ has one now, and it must be gone as soon as b.oop has replaced the
    // project.
    QVERIFY(t.w.load_data(t.path("a/a.oop")));
    QVERIFY(QFileInfo(t.path("a/__oopcache__/.instances")).isDir());
    QVERIFY(t.w.load_data(t.path("b/b.oop")));
    QVERIFY(!QFileInfo::exists(t.path("a/__oopcache__")));
    QVERIFY(QFileInfo(t.path("b/__oopcache__/.instances")).isDir());
    QVERIFY(t.w.close_project());
    QVERIFY(!QFileInfo::exists(t.path("b/__oopcache__")));
    t.w.new_project();
    t.boxes.plan_button(QMessageBox::Discard); // a design never saved is offered at exit
    QVERIFY(t.w.close());
    // Hidden entries are listed as well, since a leftover with a dot in front of its name would
    // otherwise go unseen. Only the two folders the test made may remain.
    QCOMPARE(QDir(t.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"a", "b"}));
}

// ---------------------------------------------------------------- failures

void TestProjectLifecycle::failuresShowTheirBox_data() {
    // An empty kind marks the row in which no box may follow the file dialog: cancelling a save is
    // a choice of the user and not an error, though the save still returns false.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    // "%1" stands for the path used; a trailing "…" means "starts with"
    QTest::addColumn<QString>("text");
    QTest::newRow("open: missing file") << "missing"
                                        << "warning"
                                        << "Error"
                                        << "File not found:\n%1";
    QTest::newRow("open: invalid json") << "invalid"
                                        << "critical"
                                        << "Error"
                                        << "Invalid file format!";
    QTest::newRow("open: not an object") << "array"
                                         << "critical"
                                         << "Error"
                                         << "Invalid file format!";
    QTest::newRow("save: write fails") << "unwritable"
                                       << "critical"
                                       << "Error" << QString::fromUtf8("Could not save file:\n\u2026");
    QTest::newRow("save: dialog cancelled") << "cancelled"
                                            << ""
                                            << ""
                                            << "";
}

void TestProjectLifecycle::failuresShowTheirBox() {
    QFETCH(QString, situation);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, text);
    Window t;
    QString path = t.path("p.oop");
    // Starts as true so that the check for false further down can only pass when the load or the
    // save really returned it.
    bool result = true;
    if (situation == "missing") {
        result = t.w.load_data(path);
        QVERIFY(!t.w.sub_window);
    } else if (situation == "invalid" || situation == "array") {
        write_bytes(path, situation == "invalid" ? QByteArray("{\"items\": [") : QByteArray("[1, 2]"));
        result = t.w.load_data(path);
        QVERIFY(!t.w.sub_window);
    } else {
        t.w.new_project();
        t.root("Module", "m", QPointF(0, 0));
        path = situation == "unwritable" ? t.path("no/such/folder/p.oop") : QString();
        t.boxes.plan(path);
        result = t.w.save_data();
        QVERIFY(t.w.sub_window);
        // A path counts as the project's own once it has been chosen, even when writing to it
        // fails. Only the cancelled dialog leaves the project without a file.
        QCOMPARE(t.w.oop_file_path.isEmpty(), situation == "cancelled");
    }
    QVERIFY(!result);
    QList<ScriptedDialogs::Box> boxes;
    // The planned save dialog is recorded like any other box. It is left out here so that only
    // messages to the user are counted.
    for (const auto& b : t.boxes.boxes)
        if (b.kind != "save_file")
            boxes << b;
    if (kind.isEmpty()) {
        QVERIFY(boxes.isEmpty());
        return;
    }
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].kind, kind);
    QCOMPARE(boxes[0].title, title);
    // Filled in here because the path is known only once the temporary folder exists. The ellipsis
    // is then cut off, and the shown text must be longer than what is left, so a message without a
    // reason after the line break fails.
    text.replace("%1", path);
    if (text.endsWith(QChar(0x2026))) {
        text.chop(1);
        QVERIFY2(boxes[0].text.startsWith(text) && boxes[0].text.size() > text.size(),
                 qPrintable(boxes[0].text));
    } else {
        QCOMPARE(boxes[0].text, text);
    }
}

// ---------------------------------------------------------------- closing

void TestProjectLifecycle::closingTheSubWindowAsksOnlyAfterAChange_data() {
    // The last row is the exception to the rule of asking after a change: a design whose items
    // have all been deleted closes without a question, although its file still holds them.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("asks");
    QTest::newRow("no change") << "none" << false;
    QTest::newRow("item field") << "field" << true;
    QTest::newRow("position") << "position" << true;
    QTest::newRow("connection") << "connection" << true;
    QTest::newRow("all items deleted") << "delete all" << false;
}

// All rows start from the same saved design of two modules with one function each, so the change
// named by the row is the only difference from the file. The list of boxes is cleared after the
// setup, which leaves only those of the close to be counted.
void TestProjectLifecycle::closingTheSubWindowAsksOnlyAfterAChange() {
    QFETCH(QString, change);
    QFETCH(bool, asks);
    Window t;
    t.w.new_project();
    BaseItem* m1 = t.root("Module", "one", QPointF(0, 0));
    BaseItem* f1 = t.child(m1, "Function", "f");
    BaseItem* m2 = t.root("Module", "two", QPointF(400, 0));
    BaseItem* f2 = t.child(m2, "Function", "g");
    t.boxes.plan(t.path("c.oop"));
    QVERIFY(t.w.save_data());
    t.boxes.clear();

    if (change == "field") {
        f1->comment = "changed";
    } else if (change == "position") {
        m2->setPos(420, 0);
    } else if (change == "connection") {
        auto* link = new ConnectionItem(f1->right_node(), f2->left_node());
        t.scene()->addItem(link);
    } else if (change == "delete all") {
        t.scene()->clearSelection();
        m1->setSelected(true);
        m2->setSelected(true);
        // Answers the confirmation that deleting raises. The box is cleared from the list
        // afterwards, so that the empty list expected at the end speaks for the close alone.
        t.boxes.plan_button(QMessageBox::Yes);
        t.scene()->delete_items_with_undo();
        QVERIFY(t.scene()->code_items().isEmpty());
        t.boxes.clear();
    }
    // Planned for every row, also for those that should not ask. If a question does appear there,
    // the window still closes and the test fails on the list of boxes, not on a wait that runs
    // out.
    t.boxes.plan_button(QMessageBox::Discard);
    t.w.sub_window->close();
    QTRY_VERIFY(!t.w.sub_window);
    if (!asks) {
        QVERIFY(t.boxes.boxes.isEmpty());
        return;
    }
    QCOMPARE(t.boxes.boxes.size(), 1);
    QCOMPARE(t.boxes.boxes[0].kind, QString("question"));
    QCOMPARE(t.boxes.boxes[0].title, QString("Save Project"));
    QCOMPARE(t.boxes.boxes[0].text,
             QString("Do you want to save the changes to \"%1\" before closing?").arg("c.oop"));
}

// Cancel has to stop the close of the sub-window and of the main window alike, and the project
// must then still be able to close normally. The three attempts run on one window, so state left
// over from a refused close would disturb the next.
void TestProjectLifecycle::cancelKeepsTheSubWindowOpen() {
    Window t;
    t.w.new_project();
    BaseItem* m = t.root("Module", "one", QPointF(0, 0));
    t.boxes.plan(t.path("c.oop"));
    QVERIFY(t.w.save_data());
    m->title = "renamed";
    t.boxes.clear();

    t.boxes.plan_button(QMessageBox::Cancel);
    QVERIFY(!t.w.sub_window->close());
    // Lets pending events run before looking again, so a sub-window that refused to close but was
    // already marked for deletion would be noticed.
    QTest::qWait(20);
    QVERIFY(t.w.sub_window);
    QVERIFY(t.scene()->item_by_id(m->item_id()));
    // and the main window stays open too
    t.boxes.plan_button(QMessageBox::Cancel);
    QVERIFY(!t.w.close());
    QVERIFY(t.w.sub_window);
    QCOMPARE(t.boxes.boxes.size(), 2);
    QCOMPARE(t.boxes.boxes[1].title, QString("Save Project"));

    // Yes saves on the way out
    t.boxes.plan_button(QMessageBox::Save);
    t.w.sub_window->close();
    QTRY_VERIFY(!t.w.sub_window);
    QVERIFY(read_bytes(t.path("c.oop")).contains("\"renamed\""));
}

// A design that was never saved gets its own wording, with "is not saved" in place of "save the
// changes", since there is no file to compare it with. The window is shown first so that the later
// check of its visibility means something.
void TestProjectLifecycle::closingTheMainWindowWithAnUnsavedNewDesignAsks() {
    Window t;
    t.w.show();
    t.w.new_project();
    t.root("Module", "one", QPointF(0, 0));
    t.boxes.plan_button(QMessageBox::Cancel);
    QVERIFY(!t.w.close());
    QCOMPARE(t.boxes.last().kind, QString("question"));
    QCOMPARE(t.boxes.last().title, QString("Save Project"));
    QCOMPARE(t.boxes.last().text,
             QString("\"New Project\" is not saved. Do you want to save it before closing?"));
    QVERIFY(t.w.sub_window);

    // Yes with a cancelled save dialog keeps the window open as well
    t.boxes.plan_button(QMessageBox::Save);
    // A null string stands for a cancelled file dialog. The user wanted to save but gave no name,
    // so closing now would lose the design, and the close is refused just as with Cancel.
    t.boxes.plan(QString());
    QVERIFY(!t.w.close());
    QVERIFY(t.w.isVisible());

    t.boxes.plan_button(QMessageBox::Discard);
    QVERIFY(t.w.close());
}

// ---------------------------------------------------------------- bad input

namespace {
QByteArray wrong_types_file() {
    // a known kind whose every other field has a type of its own choosing
    ordered_json r = ordered_json::object();
    r["item_id"] = 42;
    r["created_at"] = ordered_json::array();
    r["author"] = false;
    r["item_lock"] = "yes";
    // This one field is valid so that the record is not turned away for its kind and the loader
    // goes on to read the others. The row that uses this file expects a warning and an opened
    // design, so each wrong value has to be replaced or ignored.
    r["item_type"] = "Module";
    r["title"] = ordered_json::object();
    r["revision"] = 2;
    r["item_tag"] = nullptr;
    r["docstring"] = 1.5;
    r["code"] = ordered_json::array({1, 2});
    r["todo_list"] = "none";
    r["parent_id"] = 7;
    r["path"] = true;
    r["item_suppress"] = 1;
    r["item_modifire"] = ordered_json::array();
    r["line"] = "12";
    r["module_id"] = 3;
    r["g_flag"] = "true";
    r["r_flag"] = ordered_json::object();
    r["is_folded"] = 0;
    r["x"] = "10";
    r["y"] = ordered_json::array({1});
    r["color"] = 255;
    r["comment"] = false;
    r["icon_text"] = 9;
    ordered_json doc = ordered_json::object();
    doc["items"] = ordered_json::array({r});
    // The list holds an object with four fields of wrong type or value, and then a bare number, so
    // both reading a connection and the check that an entry is an object at all are tested.
    doc["connections_list"] = ordered_json::array(
        {{{"from", 1}, {"to", ordered_json::array()}, {"line_width", "thick"}, {"line_style", 99}}, 3});
    return dump(doc);
}

QByteArray doc_with(const ordered_json& items, const ordered_json& connections = ordered_json::array()) {
    ordered_json doc = ordered_json::object();
    doc["items"] = items;
    doc["connections_list"] = connections;
    return dump(doc);
}
} // namespace

void TestProjectLifecycle::badFilesAreReportedAndTheWindowStaysUsable_data() {
    // Two outcomes are told apart. Damage the loader can work around gives "Load Warning" and
    // load_data returns true. Records it cannot use, or text that is not valid JSON, give a
    // critical box and false. The 50 MB row has neither box, because size alone is no fault.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("opened");

    QTest::newRow("wrong value types in every field") << wrong_types_file() << "warning"
                                                      << "Load Warning" << true;
    QTest::newRow("records that are not objects")
        << doc_with(ordered_json::array({record("a00001", "Module", "m", nullptr, 0, 0), 5, "text", nullptr}))
        << "critical"
        << "Load Error" << false;
    QTest::newRow("lists of the wrong type")
        << QByteArray(R"({"items": {"a": 1}, "connections_list": "x"})") << "critical"
        << "Load Error" << false;
    QTest::newRow("unknown kinds") << doc_with(ordered_json::array(
                                          {record("a00001", "Module", "m", nullptr, 0, 0),
                                           record("b00001", "Spaceship", "s", "a00001", 0, 0)}))
                                   << "critical"
                                   << "Load Error" << false;
    {
        // Many problems of one kind, to test that the report stays short. The ids run from b00000
        // to b003e7, as 999 is 3e7 in hexadecimal, and each is padded to six characters like the
        // others.
        ordered_json many = ordered_json::array({record("a00001", "Module", "m", nullptr, 0, 0)});
        for (int i = 0; i < 1000; ++i)
            many.push_back(record(QString("b%1").arg(i, 5, 16, QChar('0')).toLatin1().constData(), "Spaceship",
                                  "s", "a00001", 0, 0));
        QTest::newRow("a thousand unknown kinds") << doc_with(many) << "critical"
                                                  << "Load Error" << false;
    }
    // Two modules share the id a00001 and a class names it as its parent, so the loader has to
    // settle which record keeps the id. After that every item must be saved in a form that reopens
    // without a warning.
    QTest::newRow("duplicate identifiers")
        << doc_with(ordered_json::array({record("a00001", "Module", "m", nullptr, 0, 0),
                                         record("a00001", "Module", "n", nullptr, 300, 0),
                                         record("b00001", "Class", "C", "a00001", 0, 0)}))
        << "warning"
        << "Load Warning" << true;
    // A and B name each other as parent, and C names itself. Following parent ids without a stop
    // would never end here.
    QTest::newRow("parent cycle") << doc_with(ordered_json::array(
                                         {record("a00001", "Class", "A", "b00001", 0, 0),
                                          record("b00001", "Class", "B", "a00001", 0, 0),
                                          record("c00001", "Class", "C", "c00001", 0, 0)}))
                                  << "warning"
                                  << "Load Warning" << true;
    {
        // a chain of twenty thousand parents, each level lengthening every path below it
        ordered_json chain = ordered_json::array({record("000001", "Module", "m", nullptr, 0, 0)});
        // Each record names the one before it: item 2 is "000002" with parent "000001", and the
        // last, item 20001, is "004e21". Parents come before their children, so the order of the
        // records is no reason to break the chain, and only a limit on depth can.
        for (int i = 2; i < 20002; ++i)
            chain.push_back(record(QString("%1").arg(i, 6, 16, QChar('0')).toLatin1().constData(), "Abstract",
                                   "c", QString("%1").arg(i - 1, 6, 16, QChar('0')).toStdString(), 0, 0));
        QTest::newRow("parent chain twenty thousand deep") << doc_with(chain) << "warning"
                                                           << "Load Warning" << true;
    }
    // The text is well-formed and its item list is valid, but an unknown key holds a hundred
    // thousand nested arrays. Code that calls itself once per level could run out of stack here,
    // so the file must be refused with an ordinary error.
    QTest::newRow("deeply nested arrays")
        << QByteArray(R"({"items": [], "deep": )") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"
        << "critical"
        << "Error" << false;
    {
        ordered_json big = record("a00001", "Module", "m", nullptr, 0, 0);
        big["code"] = std::string(50 * 1024 * 1024, 'x');
        QTest::newRow("50 MB code string") << doc_with(ordered_json::array({big})) << ""
                                           << "" << true;
    }
    QTest::newRow("invalid utf-8")
        << QByteArray("{\"items\": [{\"item_type\": \"Module\", \"title\": \"\xff\xfe\xc3\"}]}") << "critical"
        << "Error" << false;
    {
        const QByteArray whole =
            doc_with(ordered_json::array({record("a00001", "Module", "m", nullptr, 0, 0)}));
        QTest::newRow("truncated file") << whole.left(whole.size() / 2) << "critical"
                                        << "Error" << false;
    }
    // The length is given because a constructor that looks for the end of the text would stop at
    // the first nul. The JSON takes 13 bytes and the nuls 3, so 16 keeps them all.
    QTest::newRow("valid text then nul bytes") << QByteArray("{\"items\": []}\0\0\0", 16) << "critical"
                                               << "Error" << false;
}

// After a bad file three things are checked in turn: the right box was shown, what was loaded can
// be saved and opened again without a complaint, and a new design still works. The middle part is
// skipped when the failed load left no sub-window.
void TestProjectLifecycle::badFilesAreReportedAndTheWindowStaysUsable() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(bool, opened);
    Window t;
    const QString path = t.path("bad.oop");
    write_bytes(path, bytes);
    const bool result = t.w.load_data(path);
    QCOMPARE(result, opened);
    if (kind.isEmpty()) {
        QVERIFY(t.boxes.boxes.isEmpty());
    } else {
        QCOMPARE(t.boxes.boxes.size(), 1);
        QCOMPARE(t.boxes.boxes[0].kind, kind);
        QCOMPARE(t.boxes.boxes[0].title, title);
        // however many problems there are, the box fits on the screen
        QVERIFY(t.boxes.boxes[0].text.count('\n') < 30);
    }
    if (t.w.sub_window) {
        // no tree is deeper than a design can sensibly be
        for (BaseItem* item : t.scene()->code_items())
            QVERIFY2(item->path.size() <= 7 * 65 + 1, qPrintable(item->item_id()));
        // what came back can be saved again and the file opens cleanly afterwards; after a
        // load error the bad file is left alone and the save asks for a new one
        QString saved = path;
        // The load failed and yet left a design open. It must not be bound to the bad file, or a
        // plain save would overwrite data that someone might still repair. The save therefore asks
        // for a name, and the bad file is compared byte for byte afterwards.
        if (!result) {
            const QByteArray untouched = read_bytes(path);
            QVERIFY(t.w.oop_file_path.isEmpty());
            saved = t.path("recovered.oop");
            t.boxes.plan(saved);
            QVERIFY(t.w.save_data());
            QCOMPARE(read_bytes(path), untouched);
        } else {
            QVERIFY(t.w.save_data());
        }
        t.w.sub_window->close();
        QTRY_VERIFY(!t.w.sub_window);
        t.boxes.clear();
        // The list was cleared just before, so any box now comes from reopening the saved file. A
        // box would mean that the save wrote out part of the damage.
        QVERIFY(t.w.load_data(saved));
        QVERIFY2(t.boxes.boxes.isEmpty(), qPrintable(t.boxes.last().title + ": " + t.boxes.last().text));
        t.w.sub_window->close();
        QTRY_VERIFY(!t.w.sub_window);
    }
    // still usable: a new design takes an item and saves
    t.boxes.clear();
    t.w.new_project();
    QVERIFY(t.scene());
    t.root("Module", "fresh", QPointF(0, 0));
    t.boxes.plan(t.path("fresh.oop"));
    QVERIFY(t.w.save_as_data());
}

// The test functions further down are still found, as the generated code needs only their
// declarations in the class. A new test must be declared there as a private slot, or it will not
// run.
QTEST_MAIN(TestProjectLifecycle)
#include "tst_project_lifecycle.moc"

namespace {
// Writes a module "mod" (a00001) with one function "helper" (a00002) that returns 1.
ordered_json write_module_with_helper(const QString& file) {
    // The document is returned as well as written, so a test can change it and write it again the
    // way another program would. The module has no code of its own, which lets a later reload be
    // recognised by the code it brings.
    ordered_json doc = ProjectFile::empty_document();
    doc["items"].push_back(record("a00001", "Module", "mod", nullptr, 0.0, 0.0));
    doc["items"].push_back(record("a00002", "Function", "helper", "a00001", 0.0, 60.0));
    doc["items"][1]["code"] = "def helper():\n    return 1\n";
    write_bytes(file, dump(doc));
    return doc;
}
} // namespace

void TestProjectLifecycle::reloadFromDiskKeepsTypedEditorText_data() {
    QTest::addColumn<QString>("on_disk"); // what another program left in the file
    QTest::addColumn<QString>("warning"); // the box after the reload, if any
    QTest::newRow("item still there: its editor opens again with the typed text") << "changed" << QString();
    QTest::newRow("item gone: the loss is told") << "without helper"
                                                 << "Unsaved Code Not Kept";
    QTest::newRow("unreadable file: nothing is let go") << "broken"
                                                        << "Error";
}

// Text typed in an open editor is not yet part of the item, so a reload from disk could drop it
// silently. The test types into the editor of "helper", changes the file from outside and checks
// where the text went in each of the three cases.
void TestProjectLifecycle::reloadFromDiskKeepsTypedEditorText() {
    QFETCH(QString, on_disk);
    QFETCH(QString, warning);
    Window t;
    const QString file = t.path("p.oop");
    ordered_json doc = write_module_with_helper(file);
    QVERIFY(t.w.load_data(file));
    t.w.show();
    t.scene()->item_by_id("a00002")->item_code_editor();
    auto* editor = qobject_cast<CodeEditorWindow*>(t.scene()->code_editors.value("a00002").data());
    QVERIFY(editor);
    editor->editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->editor, "# typed");
    const QString typed = editor->editor->toPlainText();

    QTest::qWait(20);
    if (on_disk == "broken") {
        write_bytes(file, "{\"items\": [");
    } else {
        // The module gets new code, which shows afterwards whether the reload took place. Record 1
        // is the helper, so erasing it removes the item whose editor is open.
        doc["items"][0]["code"] = "import os\n";
        if (on_disk == "without helper")
            doc["items"].erase(1);
        write_bytes(file, dump(doc));
    }
    // Both answers are planned, but the second is needed only when the helper is gone. In the
    // other rows no box offers that choice.
    t.boxes.plan("Reload");
    t.boxes.plan("Copy Code");
    QGuiApplication::clipboard()->clear();
    t.w.check_project_on_disk();
    QCOMPARE(t.boxes.boxes.value(0).title, QString("Project Changed on Disk"));
    QCOMPARE(t.boxes.boxes.size(), warning.isEmpty() ? 1 : 2);
    QCOMPARE(t.boxes.last().title, warning.isEmpty() ? QString("Project Changed on Disk") : warning);
    QVERIFY(t.scene());
    if (on_disk == "without helper") {
        QVERIFY(t.boxes.last().text.contains("helper"));
        QCOMPARE(t.boxes.last().choices, (QStringList{"Copy Code", "Discard"}));
        // The clipboard was emptied before the reload, so this text can only come from Copy Code.
        // The title of the item is put in front as a comment line: "# helper", then the function
        // with "# typed" at its end.
        QCOMPARE(QGuiApplication::clipboard()->text(), "# helper\n" + typed);
        QVERIFY(t.scene()->code_editors.isEmpty());
        return;
    }
    // With the unreadable file the old design stays, and its module still has no code. Otherwise
    // "import os" has come in from the file.
    QCOMPARE(t.scene()->item_by_id("a00001")->code, on_disk == "broken" ? QString() : QString("import os\n"));
    // Looked up again because the reload may have replaced the window. The editor must also still
    // count as changed, since its text is in neither the item nor the file.
    editor = qobject_cast<CodeEditorWindow*>(t.scene()->code_editors.value("a00002").data());
    QVERIFY(editor);
    QCOMPARE(editor->editor->toPlainText(), typed);
    QVERIFY(editor->is_changed());
    // The editor still holds unsaved text, so closing it raises a question. It is answered here so
    // that this happens while the test is still running.
    t.boxes.plan_button(QMessageBox::Discard);
    t.scene()->close_all_editors();
}

// ---------------------------------------------------------------- open and new at once

namespace {
// A module with a class of three methods, in the program's own file form.
QByteArray design_file(const char* prefix) {
    // The prefix becomes the start of all five ids, so two files of the same shape can be told
    // apart: "a0" gives a00001 to a00005. The methods m0, m1 and m2 stand at y 120, 180 and 240.
    // The same prefix gives the same bytes each time, which lets a test call this again to check
    // that a file was not touched.
    ordered_json doc = ProjectFile::empty_document();
    const std::string p = prefix;
    doc["items"].push_back(record((p + "0001").c_str(), "Module", "mod", nullptr, 0.0, 0.0));
    doc["items"].push_back(record((p + "0002").c_str(), "Class", "Shape", p + "0001", 0.0, 60.0));
    for (int i = 0; i < 3; ++i)
        doc["items"].push_back(record((p + "000" + std::to_string(3 + i)).c_str(), "Method",
                                      ("m" + std::to_string(i)).c_str(), p + "0002", 0.0, 120.0 + 60 * i));
    return dump(doc);
}

// Sorted, so that the comparison does not depend on the order in which the scene returns its
// items.
QStringList ids_of(DesignScene* s) {
    QStringList ids;
    for (BaseItem* item : s->code_items())
        ids << item->item_id();
    ids.sort();
    return ids;
}
} // namespace

void TestProjectLifecycle::openFromTheMenuSettlesTheOpenProjectFirst_data() {
    // An answer of 0 means that no save question is expected, so none is planned. The two rows
    // with a cancelled file dialog matter most: the open project has to survive them, even after
    // Discard was chosen for its changes.
    QTest::addColumn<QString>("open");   // "none", "clean", "changed"
    QTest::addColumn<int>("answer");     // to the save question, when asked
    QTest::addColumn<bool>("choose");    // the file dialog gives a file
    QTest::addColumn<bool>("same_file"); // the open project's own file is chosen again
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("old_saved"); // the open project's file took its change
    QTest::newRow("none open") << "none" << 0 << true << false << true << false;
    QTest::newRow("none open, dialog cancelled") << "none" << 0 << false << false << false << false;
    QTest::newRow("clean project") << "clean" << 0 << true << false << true << false;
    QTest::newRow("changed, save") << "changed" << int(QMessageBox::Save) << true << false << true << true;
    QTest::newRow("changed, discard")
        << "changed" << int(QMessageBox::Discard) << true << false << true << false;
    QTest::newRow("changed, cancel") << "changed" << int(QMessageBox::Cancel) << true << false << false
                                     << false;
    QTest::newRow("changed, discard, dialog cancelled")
        << "changed" << int(QMessageBox::Discard) << false << false << false << false;
    QTest::newRow("own file again, discard")
        << "changed" << int(QMessageBox::Discard) << true << true << true << false;
    QTest::newRow("own file again, clean") << "clean" << 0 << true << true << true << false;
}

// The order under test is question, file dialog, load. The old project is let go only when a file
// has been chosen, so every way of backing out before that leaves the scene as it was.
void TestProjectLifecycle::openFromTheMenuSettlesTheOpenProjectFirst() {
    QFETCH(QString, open);
    QFETCH(int, answer);
    QFETCH(bool, choose);
    QFETCH(bool, same_file);
    QFETCH(bool, opens);
    QFETCH(bool, old_saved);
    Window t;
    const QString old_file = t.path("old.oop"), new_file = t.path("new.oop");
    write_bytes(old_file, design_file("a0"));
    write_bytes(new_file, design_file("b0"));
    const QByteArray old_bytes = read_bytes(old_file);
    if (open != "none") {
        QVERIFY(t.w.load_data(old_file));
        if (open == "changed")
            t.scene()->item_by_id("a00002")->comment = "changed";
    }
    QPointer<DesignScene> before = t.scene();
    const QString chosen = same_file ? old_file : new_file;
    if (answer)
        t.boxes.plan_button(QMessageBox::StandardButton(answer));
    t.boxes.plan(choose ? chosen : QString());
    // the user clicks Open twice more while the dialog shows: both are refused
    int repeats = 0;
    // Runs while the box is on show. The two commands are triggered only for the first file
    // dialog, or a window that wrongly accepted them would open dialogs without end. If one were
    // accepted, the count of repeats would be 2 and not 1.
    t.boxes.on_box = [&](const ScriptedDialogs::Box& box) {
        if (box.kind == "open_file" && repeats++ == 0) {
            t.w.commands->action("load_m")->trigger();
            t.w.commands->action("load")->trigger();
        }
    };
    t.w.commands->action("load_m")->trigger();
    // The function refers to local variables of this test by reference, so it is taken out as soon
    // as the command has returned.
    t.boxes.on_box = nullptr;

    // the question names the project and offers Save, Discard and Cancel
    const bool asked = open == "changed";
    // The question counts when the project was changed, and the file dialog counts unless the
    // question was cancelled. That gives 1 for a clean project, 2 for changed and saved, and 1 for
    // changed and cancelled.
    QCOMPARE(t.boxes.boxes.size(), (asked ? 1 : 0) + (answer == int(QMessageBox::Cancel) ? 0 : 1));
    if (asked) {
        QCOMPARE(t.boxes.boxes[0].title, QString("Save Project"));
        QCOMPARE(t.boxes.boxes[0].text,
                 QString("Do you want to save the changes to \"old\" before closing?"));
    }
    if (answer != int(QMessageBox::Cancel))
        QCOMPARE(t.boxes.boxes.last().kind, QString("open_file"));
    QCOMPARE(repeats, answer == int(QMessageBox::Cancel) ? 0 : 1);

    QCOMPARE(read_bytes(new_file), design_file("b0"));
    QCOMPARE(read_bytes(old_file) != old_bytes, old_saved);
    if (old_saved)
        QVERIFY(read_bytes(old_file).contains("\"changed\""));
    // The old sub-window must not stay behind in the work area next to the new one.
    QCOMPARE(t.w.mdi_area->subWindowList().size(), t.w.sub_window ? 1 : 0);
    if (!opens) {
        // the open project stays as it was, change included
        QCOMPARE(t.scene(), before.data());
        if (before)
            QCOMPARE(t.scene()->item_by_id("a00002")->comment, QString(open == "changed" ? "changed" : ""));
        return;
    }
    QVERIFY(t.scene());
    QVERIFY(t.scene() != before.data());
    const QString p = same_file ? "a0" : "b0";
    QCOMPARE(ids_of(t.scene()), QStringList({p + "0001", p + "0002", p + "0003", p + "0004", p + "0005"}));
    QCOMPARE(t.w.oop_file_path, chosen);
    // Matters when the project's own file is chosen again after Discard: the comment "changed"
    // must be gone, so the file was really read again and the open scene was not simply kept.
    QCOMPARE(t.scene()->item_by_id(p + "0002")->comment, QString());
    // what was loaded is what is saved: nothing changed, nothing duplicated
    QVERIFY(t.w.save_data());
    QCOMPARE(ProjectFile::parse(read_bytes(chosen)).data.items.size(), size_t(5));
}

void TestProjectLifecycle::newFileFromTheMenuActsAtOnce_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("creates");
    QTest::newRow("save") << int(QMessageBox::Save) << true;
    QTest::newRow("discard") << int(QMessageBox::Discard) << true;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
}

// Everything is checked straight after the trigger without waiting for events, so the old project
// has to be closed and the new one made within the command itself. With Cancel the same scene must
// still be in place.
void TestProjectLifecycle::newFileFromTheMenuActsAtOnce() {
    QFETCH(int, answer);
    QFETCH(bool, creates);
    Window t;
    const QString file = t.path("old.oop");
    write_bytes(file, design_file("a0"));
    QVERIFY(t.w.load_data(file));
    t.scene()->item_by_id("a00003")->comment = "changed";
    QPointer<DesignScene> before = t.scene();
    t.boxes.plan_button(QMessageBox::StandardButton(answer));
    t.w.commands->action("new_oop_action_m")->trigger();
    QCOMPARE(t.boxes.boxes.size(), 1);
    QCOMPARE(read_bytes(file).contains("\"changed\""), answer == int(QMessageBox::Save));
    if (!creates) {
        QCOMPARE(t.scene(), before.data());
        return;
    }
    // the new design is there at once, empty, without a file
    QVERIFY(t.scene() && t.scene() != before.data());
    QVERIFY(t.scene()->code_items().isEmpty());
    QVERIFY(t.w.oop_file_path.isEmpty());
    QCOMPARE(t.w.sub_window->windowTitle(), QString("New Project"));
    QCOMPARE(t.w.mdi_area->subWindowList().size(), 1);
}

// Follows the mark for unsaved changes through load, edit, save and close. In Qt the text [*] in a
// title is a placeholder that shows as an asterisk only while the window counts as modified. It is
// part of the title while a project is open and gone once it is closed.
void TestProjectLifecycle::windowTitleMarksUnsavedChanges() {
    Window t;
    const QString file = t.path("old.oop");
    write_bytes(file, design_file("a0"));
    QVERIFY(t.w.load_data(file));
    QVERIFY(t.w.windowTitle().startsWith("Quorvin[*]"));
    QVERIFY(!t.w.isWindowModified());
    BaseItem* shape = t.scene()->item_by_id("a00002");
    shape->comment = "changed";
    // an edit on the canvas makes the window look again once the user pauses
    QTest::mouseRelease(t.w.canvas->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(t.w.isWindowModified());
    QVERIFY(t.w.save_data());
    QVERIFY(!t.w.isWindowModified());
    t.boxes.plan_button(QMessageBox::Discard);
    QVERIFY(t.w.close_project());
    QCOMPARE(t.w.windowTitle(), QString("Quorvin"));
}

// ---------------------------------------------------------------- editors

void TestProjectLifecycle::modifiedEditorIsPartOfTheUnsavedWork_data() {
    // Every answer is tried for both ways of closing, which makes six rows. The way of closing is
    // put into the row name, so a failure shows which of the two it was.
    QTest::addColumn<bool>("exit"); // the main window closes, else the project's sub-window
    QTest::addColumn<int>("answer");
    for (bool exit : {false, true}) {
        const char* how = exit ? "exit" : "close";
        QTest::addRow("%s, save", how) << exit << int(QMessageBox::Save);
        QTest::addRow("%s, discard", how) << exit << int(QMessageBox::Discard);
        QTest::addRow("%s, cancel", how) << exit << int(QMessageBox::Cancel);
    }
}

// The item itself is unchanged; only the text in its editor is. The project must still count as
// unsaved, and one question must cover both, so that the user is not asked again by the editor.
void TestProjectLifecycle::modifiedEditorIsPartOfTheUnsavedWork() {
    QFETCH(bool, exit);
    QFETCH(int, answer);
    Window t;
    const QString file = t.path("p.oop");
    write_module_with_helper(file);
    QVERIFY(t.w.load_data(file));
    t.w.show();
    const QByteArray before = read_bytes(file);
    t.scene()->item_code_editor({"a00002", "helper", "Function", "def helper():\n    return 1\n", false, 0});
    // A QPointer becomes null when its object is deleted. This lets the test see at the end that
    // the editor has gone with its project, without touching a deleted window.
    QPointer<CodeEditorWindow> editor =
        qobject_cast<CodeEditorWindow*>(t.scene()->code_editors.value("a00002"));
    QVERIFY(editor);
    QTest::keyClick(editor->editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor->editor, "# edited");
    QVERIFY(editor->is_changed());

    t.boxes.plan_button(QMessageBox::StandardButton(answer));
    const bool closed = exit ? t.w.close() : t.w.sub_window->close();
    // asked once, for the project and the editor together
    QCOMPARE(t.boxes.boxes.size(), 1);
    QCOMPARE(t.boxes.boxes[0].title, QString("Save Project"));
    QCOMPARE(t.boxes.boxes[0].text,
             QString::fromUtf8("Do you want to save the changes to \"p\" before closing?\n\n"
                               "Unsaved code in the editors of:\n  \u2022 helper"));
    if (answer == int(QMessageBox::Cancel)) {
        QVERIFY(!closed);
        QVERIFY(t.w.sub_window);
        QVERIFY(editor && editor->isVisible() && editor->is_changed());
        // A refused close must not have started to clear up: the cache folder is still there, the
        // editor still holds its text and the file is as it was before.
        QVERIFY(QFileInfo(t.path("__oopcache__")).isDir());
        QCOMPARE(read_bytes(file), before);
        return;
    }
    QVERIFY(closed);
    QVERIFY(!t.w.sub_window);
    // no editor outlives its project, and none asked on its own
    QTRY_VERIFY(!editor);
    // Counted a second time after the editor was destroyed, because a question of its own could
    // only have come up while it was closing.
    QCOMPARE(t.boxes.boxes.size(), 1);
    if (answer == int(QMessageBox::Save))
        QVERIFY(read_bytes(file).contains("# edited"));
    else
        QCOMPARE(read_bytes(file), before);
}

// ---------------------------------------------------------------- scaffolded project

void TestProjectLifecycle::newProjectIsBoundToItsFile_data() {
    QTest::addColumn<QString>("before"); // what is open when the new project is made
    QTest::newRow("nothing open") << "none";
    QTest::newRow("a changed project open") << "changed";
}

// Fills in the dialog for a new project and checks that the design it opens already belongs to the
// file it made. The name "shop" is used for both the folder and the file, so the result is
// shop/shop.oop.
void TestProjectLifecycle::newProjectIsBoundToItsFile() {
    QFETCH(QString, before);
    Window t;
    t.w.show();
    // Keyboard shortcuts work only in an active window, and the test ends with the save shortcut.
    QVERIFY(QTest::qWaitForWindowActive(&t.w));
    t.boxes.plan(t.dir.path());
    if (before == "changed") {
        t.w.new_project();
        t.root("Module", "old", QPointF(0, 0));
        t.boxes.plan_button(QMessageBox::Ok); // "Success"
        t.boxes.plan_button(QMessageBox::Discard);
    }
    t.w.commands->action("new_proj_menu_action")->trigger();
    QVERIFY(t.w.define_new_project);
    t.w.define_new_project->project_name_input->setText("shop");
    t.w.define_new_project->author_input->setText("me");
    t.w.define_new_project->create_btn->click();

    const QString file = t.path("shop/shop.oop");
    QVERIFY(QFileInfo(file).isFile());
    QCOMPARE(t.w.oop_file_path, file);
    QCOMPARE(t.w.sub_window->windowTitle(), QString("shop"));
    // the work area adds the maximised project's title to the window's
    QCOMPARE(t.w.windowTitle(), QString("Quorvin[*] - [shop]"));
    QCOMPARE(t.w.mdi_area->subWindowList().size(), 1);
    QVERIFY(t.scene()->code_items().isEmpty());

    t.root("Module", "shop", QPointF(0, 0));
    // Creating the project has already shown boxes of its own, and their number differs between
    // the rows. The save is therefore checked against the count just before it: a project without
    // a file would add a save dialog.
    const int boxes = t.boxes.boxes.size();
    QTest::keySequence(&t.w, QKeySequence::Save);
    // written without asking for a name
    QCOMPARE(t.boxes.boxes.size(), boxes);
    QVERIFY(read_bytes(file).contains("\"shop\""));
    QCOMPARE(t.w.oop_file_path, file);
}

// ---------------------------------------------------------------- sibling order

void TestProjectLifecycle::siblingOrderUnderAFoldedParentSurvivesSaveAndReopen_data() {
    // x starts out under another class and is expected at the end of K after a paste or a move.
    // The other two rows change the order among a, b and c without adding an item.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("order"); // K's children afterwards
    QTest::newRow("paste") << "paste" << QStringList{"a", "b", "c", "x"};
    QTest::newRow("move") << "move" << QStringList{"a", "b", "c", "x"};
    QTest::newRow("undo") << "undo" << QStringList{"a", "b", "c"};
    QTest::newRow("move up, then fold") << "move up" << QStringList{"b", "a", "c"};
}

// K's children are hidden while it is folded, so their order cannot be read from what is on show.
// It is checked twice with the same list: in the open design, and again after the file was saved,
// closed and loaded.
void TestProjectLifecycle::siblingOrderUnderAFoldedParentSurvivesSaveAndReopen() {
    QFETCH(QString, change);
    QFETCH(QStringList, order);
    Window t;
    t.w.new_project();
    BaseItem* m = t.root("Module", "m", QPointF(0, 0));
    BaseItem* k = t.child(m, "Class", "K");
    t.child(k, "Method", "a");
    BaseItem* b = t.child(k, "Method", "b");
    t.child(k, "Method", "c");
    BaseItem* l = t.child(m, "Class", "L");
    BaseItem* x = t.child(l, "Method", "x");
    DesignScene* s = t.scene();
    if (change == "undo") {
        // Deletes b, folds K, then undoes both and folds it again. The deletion and the fold have
        // to be separate steps for the two undo calls to take back one each. b must return to its
        // old place between a and c and not to the end.
        s->clearSelection();
        b->setSelected(true);
        t.boxes.plan_button(QMessageBox::Yes);
        s->delete_items_with_undo();
        t.w.history()->checkpoint(); // the user's next action starts a new step
        k->fold();
        t.w.undo_delete(); // the fold
        t.w.undo_delete(); // the deletion
        k->fold();
    } else if (change == "move up") {
        s->clearSelection();
        b->setSelected(true);
        // Moves b above a while K is still open, and folds it only afterwards. The fold must not
        // put the children back into the order in which they were made.
        s->move_item_up();
        k->fold();
    } else {
        k->fold();
        if (change == "paste") {
            s->item_copy(x);
            QVERIFY(s->item_paste(k));
        } else {
            // Sets the two ends of the move directly, in place of dragging x onto K with the
            // mouse, and then runs the move itself.
            t.w.canvas->source_item = x;
            t.w.canvas->target_item = k;
            t.w.canvas->execute_move();
        }
    }
    auto titles = [](const BaseItem* parent) {
        QStringList out;
        for (const BaseItem* c : parent->children)
            out << c->title;
        return out;
    };
    QCOMPARE(titles(k), order);
    t.boxes.plan(t.path("order.oop"));
    QVERIFY(t.w.save_data());
    // The id is copied while K still exists. Closing the project destroys the scene with its
    // items, so k must not be used after that, and the reopened class is found by this id.
    const QString k_id = k->item_id();
    QVERIFY(t.w.close_project());
    QVERIFY(t.w.load_data(t.path("order.oop")));
    BaseItem* back = t.scene()->item_by_id(k_id);
    QVERIFY(back && back->is_folded);
    QCOMPARE(titles(back), order);
}
