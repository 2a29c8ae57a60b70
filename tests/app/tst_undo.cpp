/*
 * Drives a real main window through Qt Test to pin down how deletions, code edits and new items
 * are undone and redone. The Window fixture opens a project with one module, and answers to
 * message boxes are queued in it before the call that shows them. Two records are checked against
 * each other: the undo manager, which holds deletion records, and the history, a stack of steps
 * that also covers additions and edits. Steps that remove an item, or change its code, while its
 * editor is open are tested for what becomes of the typed text. Windows close through the event
 * loop, so their disappearance is polled for, not checked at once.
 */
#include "ScriptedDialogs.h"

#include "app/DesignHistory.h"
#include "app/MainCommands.h"
#include "app/MainWindow.h"
#include "app/UndoManager.h"
#include "canvas/BaseItem.h"
#include "canvas/CanvasView.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "editor/CodeEditorWindow.h"
#include "editor/PyCodeEditor.h"

#include <QAction>
#include <QDir>
#include <QMdiSubWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QUndoStack>

namespace {
// A main window with an open design in a temporary current folder (the cache folder of a
// design without a file goes there).
struct Window {
    // Declared before the main window, so it is destroyed after it: members go in reverse order,
    // and the folder must outlast everything that may still write there.
    QTemporaryDir dir;
    // Read while the members are initialised, before the constructor body changes the current
    // folder, so the destructor knows where to return.
    QString old_current = QDir::currentPath();
    ScriptedDialogs boxes;
    MainWindow w;
    // Not owned here: the scene takes the item over in addItem(). The pointer is useless once the
    // project is closed, so a test that reopens one must set it again before calling add().
    BaseItem* module = nullptr;

    Window() {
        QDir::setCurrent(dir.path());
        w.new_project();
        module = new BaseItem("Module", nullptr, "m");
        module->set_item_id(scene()->new_unique_id());
        // A module carries its own id as module_id, and the items put under it by add() carry the
        // same one.
        module->module_id = module->item_id();
        scene()->addItem(module);
        module->update_path_recursive();
        w.history()->reset(); // the design starts here, as if it had been opened
    }
    ~Window() {
        boxes.clear();
        // Both guards are needed because a test may end with its design window already closed.
        if (scene())
            scene()->close_all_editors();
        // This body runs before w is destroyed, so by then the design window's events no longer
        // pass through the main window's filter.
        if (w.sub_window)
            w.sub_window->removeEventFilter(&w);
        // Has to happen before dir is destroyed, since some platforms refuse to remove a folder
        // that is a process's current one.
        QDir::setCurrent(old_current);
    }
    DesignScene* scene() const { return w.scene(); }
    CanvasView* view() const { return w.canvas; }
    // Puts the item into the tree directly and does not call the history. A test that needs the
    // addition as a step of its own calls checkpoint() afterwards; one that wants it out of the
    // way calls reset().
    BaseItem* add(const QString& kind, const QString& title, const QString& code = QString()) {
        auto* item = new BaseItem(kind, module, title);
        item->set_item_id(scene()->new_unique_id());
        item->module_id = module->item_id();
        item->icon_text = ItemKinds::badge(kind);
        item->code = code;
        module->add_child(item);
        item->update_path_recursive();
        return item;
    }
    // Deletion works on the selection, so it is cleared first to make sure that only this item
    // goes. The Yes must be queued beforehand, because the confirmation appears inside the call.
    // Keep the id, not the pointer, if the item is needed after an undo.
    void delete_item(BaseItem* item) {
        scene()->clearSelection();
        item->setSelected(true);
        boxes.plan_button(QMessageBox::Yes);
        scene()->delete_items_with_undo();
    }
    // item_code_editor() returns nothing used here; the window is found through the scene's map of
    // editors, keyed by item id. The result is null if no editor of this type is registered, which
    // callers check with QVERIFY where it matters.
    CodeEditorWindow* open_editor(BaseItem* item) {
        item->item_code_editor();
        return qobject_cast<CodeEditorWindow*>(scene()->code_editors.value(item->item_id()).data());
    }
    // Real keys at the end of the editor's second line.
    static void type_on_line_two(CodeEditorWindow* editor, const QString& keys) {
        // Blocks count from 0, so 1 is the second line. With "    return 1" there, typing "0"
        // gives "    return 10". An empty string types nothing and leaves the editor as it was.
        QTextCursor at(editor->editor->document()->findBlockByNumber(1));
        editor->editor->setTextCursor(at);
        QTest::keyClick(editor->editor, Qt::Key_End);
        QTest::keyClicks(editor->editor, keys);
    }
    // The key goes to the viewport as a user's would, so the tests that use it show the window and
    // wait for it first.
    void ctrl_z() { QTest::keyClick(view()->viewport(), Qt::Key_Z, Qt::ControlModifier); }
    // There are two status bars: do_undo() reports "Undo cancelled" and "Nothing to undo" here,
    // while completed steps are reported in the project's own bar.
    QString window_status() const { return w.statusBar()->currentMessage(); }
    // Empty when there is no project bar, so a comparison fails with a readable message and does
    // not crash.
    QString project_status() const { return w.status_bar ? w.status_bar->currentMessage() : QString(); }
};
} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. Each test, and each row of it, builds a fresh Window, so no history or
// editor carries over.
class TestUndo : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test and points the standard paths at test locations, which keeps
    // the user's own settings and data out of reach.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void deletionRecordsKeepFiftyWhileTheHistoryUndoesEvery();
    void cancelledUndoLeavesTheRecordOnTop();
    void undoWithoutAStackOrRecordOnlyReports();
    void undoCommandUndoesOneDeletionPerUseAfterReopening();
    void codeHistoryWalksBackThroughSavedVersions();
    void ctrlZUndoesTheNewestChangeWhateverIsSelected();
    void ctrlZAfterCreatingUnderTheSelectedClassRemovesTheNewItem();
    void deletingAnItemSettlesItsModifiedEditorFirst_data();
    void deletingAnItemSettlesItsModifiedEditorFirst();
    void undoPutsItemsBackInPlaceWithTheirConnections_data();
    void undoPutsItemsBackInPlaceWithTheirConnections();
    void stepThatTakesAnItemAwaySettlesItsModifiedEditorFirst_data();
    void stepThatTakesAnItemAwaySettlesItsModifiedEditorFirst();
    void codeSavedWhileSettlingSurvivesWalkingTheHistory();
    void stepThatReplacesCodeUnderAnOpenEditorRebasesIt_data();
    void stepThatReplacesCodeUnderAnOpenEditorRebasesIt();
};

// Deletes one item more than the manager keeps records for. After 51 deletions the record of f0
// has been dropped, so 50 undos empty the manager and bring back f1 to f50, while f0 needs one
// further step that only the history still has.
void TestUndo::deletionRecordsKeepFiftyWhileTheHistoryUndoesEvery() {
    Window t;
    QStringList ids;
    for (int i = 0; i < 51; ++i)
        ids << t.add("Function", QString("f%1").arg(i))->item_id();
    for (const QString& id : ids)
        t.delete_item(t.scene()->item_by_id(id));
    QVERIFY(t.module->children.isEmpty());
    QCOMPARE(t.w.undo_manager->size(), 50);
    for (int i = 0; i < 50; ++i)
        t.w.undo_delete();
    QVERIFY(!t.w.undo_manager->can_undo());
    QCOMPARE(t.module->children.size(), 50);
    QVERIFY(!t.scene()->item_by_id(ids.front()));
    for (int i = 1; i < 51; ++i)
        QVERIFY2(t.scene()->item_by_id(ids[i]), qPrintable(ids[i]));
    // the history keeps 200 steps: the first deletion comes back too, then the additions go
    t.w.undo_delete();
    QVERIFY(t.scene()->item_by_id(ids.front()));
    QCOMPARE(t.module->children.size(), 51);
}

// Deletes a, then b, so b's record is on top. Answering No must leave both records and keep b
// deleted; answering Yes then restores b alone and leaves one record, for a.
void TestUndo::cancelledUndoLeavesTheRecordOnTop() {
    Window t;
    BaseItem* a = t.add("Function", "a");
    BaseItem* b = t.add("Function", "b");
    const QString a_id = a->item_id(), b_id = b->item_id();
    t.delete_item(a);
    t.delete_item(b);
    t.boxes.clear();

    t.boxes.plan_button(QMessageBox::No);
    t.w.do_undo();
    QCOMPARE(t.boxes.last().title, QString("Confirm Undo"));
    QVERIFY(t.boxes.last().text.contains("<b>Operation:</b> Delete 1 items"));
    QVERIFY(t.boxes.last().text.contains(
        QString::fromUtf8("\u26a0\ufe0f This will restore the previous state.")));
    QCOMPARE(t.window_status(), QString("Undo cancelled"));
    QCOMPARE(t.w.undo_manager->size(), 2);
    QVERIFY(!t.scene()->item_by_id(b_id));

    t.boxes.plan_button(QMessageBox::Yes);
    t.w.do_undo();
    QVERIFY(t.scene()->item_by_id(b_id));
    QVERIFY(!t.scene()->item_by_id(a_id));
    QCOMPARE(t.project_status(), QString::fromUtf8("\u2705 Undo: Delete 1 items"));
    QCOMPARE(t.w.undo_manager->size(), 1);
}

// Covers two different reasons for having nothing to undo: an open design whose manager is empty,
// and no design at all, where the manager itself is null. Neither may fail, and the first must not
// show a box.
void TestUndo::undoWithoutAStackOrRecordOnlyReports() {
    Window t;
    t.w.do_undo();
    QCOMPARE(t.window_status(), QString("Nothing to undo"));
    QVERIFY(t.boxes.boxes.isEmpty());
    t.boxes.plan_button(QMessageBox::Discard);
    t.w.sub_window->close();
    // The closed window disappears only once events are processed, so this polls. The manager is
    // checked after that.
    QTRY_VERIFY(!t.w.sub_window);
    QVERIFY(!t.w.undo_manager);
    t.w.do_undo();
    QCOMPARE(t.window_status(), QString("No undo manager"));
}

// Checks that the command is not still wired to the first project as well. One trigger must undo
// one of the two deletions, leaving 1 child and 1 record; if it ran twice it would leave 2
// children and none.
void TestUndo::undoCommandUndoesOneDeletionPerUseAfterReopening() {
    Window t;
    t.boxes.plan_button(QMessageBox::Discard);
    t.w.sub_window->close();
    QTRY_VERIFY(!t.w.sub_window);
    t.w.new_project();
    // The earlier module belonged to the closed project, and add() uses t.module as parent, so a
    // new one has to be in place first.
    t.module = new BaseItem("Module", nullptr, "m");
    t.module->set_item_id(t.scene()->new_unique_id());
    t.module->module_id = t.module->item_id();
    t.scene()->addItem(t.module);
    BaseItem* a = t.add("Function", "a");
    BaseItem* b = t.add("Function", "b");
    t.delete_item(a);
    t.delete_item(b);
    QAction* undo = t.w.commands->action("undo_action_m");
    QVERIFY(undo && undo->isEnabled());
    undo->trigger();
    QCOMPARE(t.module->children.size(), 1);
    QCOMPARE(t.w.undo_manager->size(), 1);
}

// Follows the list of versions kept for one item: opening the editor records the starting code,
// saving changed code appends a version, and undoing drops the last one and puts the one before it
// back into both item and editor.
void TestUndo::codeHistoryWalksBackThroughSavedVersions() {
    Window t;
    const QString a_code = "def work():\n    return 'A'\n";
    const QString b_code = "def work():\n    return 'B'\n";
    BaseItem* item = t.add("Function", "work", a_code);
    const QString id = item->item_id();
    item->item_code_editor();
    auto* editor = qobject_cast<CodeEditorWindow*>(t.scene()->code_editors.value(id).data());
    QVERIFY(editor);
    // Opening is enough to record the first version; without it the first save would have nothing
    // to go back to.
    QCOMPARE(t.scene()->code_history.versions(id), QStringList{a_code});

    editor->editor->setPlainText(b_code);
    editor->save_code();
    QCOMPARE(item->code, b_code);
    QCOMPARE(t.scene()->code_history.versions(id), (QStringList{a_code, b_code}));
    editor->save_code(); // unchanged: no new version
    QCOMPARE(t.scene()->code_history.versions(id).size(), 2);

    t.boxes.plan_button(QMessageBox::Yes);
    QVERIFY(t.scene()->undo_code_change(id));
    QCOMPARE(t.boxes.last().title, QString("Confirm Undo Code"));
    QVERIFY(t.boxes.last().text.contains("<b>Current version:</b> 2"));
    QVERIFY(t.boxes.last().text.contains("<b>Will restore to:</b> Version 1"));
    QCOMPARE(item->code, a_code);
    QCOMPARE(editor->editor->toPlainText(), a_code); // the clean editor would save B back
    QVERIFY(!editor->is_changed());
    QCOMPARE(t.scene()->code_history.versions(id), QStringList{a_code});
    QCOMPARE(t.project_status(), QString("Code restored to previous version for: work"));
    t.boxes.clear();
    // With a single version left there is nothing earlier, so the call returns false and reports
    // it without asking.
    QVERIFY(!t.scene()->undo_code_change(id));
    QCOMPARE(t.project_status(), QString("No previous version to restore"));
    QVERIFY(t.boxes.boxes.isEmpty());
    // the history outlives the editor window
    editor->close();
    QTRY_VERIFY(!t.scene()->code_editors.contains(id));
    QCOMPARE(t.scene()->code_history.versions(id), QStringList{a_code});
}

void TestUndo::ctrlZUndoesTheNewestChangeWhateverIsSelected() {
    Window t;
    t.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.w));
    BaseItem* doomed = t.add("Function", "doomed");
    const QString code = "def kept():\n    return 1\n";
    BaseItem* item = t.add("Function", "kept", code);
    const QString doomed_id = doomed->item_id();
    // Forgets the two additions, so that the deletion and the code edit are the only steps Ctrl+Z
    // can reach.
    t.w.history()->reset();
    t.delete_item(doomed);
    t.w.history()->checkpoint(); // as after the event that deleted
    CodeEditorWindow* editor = t.open_editor(item);
    // Turns "return 1" into "return 10".
    Window::type_on_line_two(editor, "0");
    editor->save_code();
    editor->close();
    QCOMPARE(item->code, QString("def kept():\n    return 10\n"));
    t.boxes.clear();

    // the newest change is the selected item's code: that is what goes, without a question
    t.scene()->clearSelection();
    item->setSelected(true);
    t.ctrl_z();
    QVERIFY2(t.boxes.boxes.isEmpty(), qPrintable(t.boxes.last().title + t.boxes.last().text));
    QCOMPARE(item->code, code);
    QVERIFY(!t.scene()->item_by_id(doomed_id));
    QCOMPARE(t.project_status(), QString::fromUtf8("\u2705 Undo: Edit code of kept"));

    // still selected, the next newest is the deletion: asked, with going on as the default
    t.ctrl_z();
    QCOMPARE(t.boxes.last().title, QString("Confirm Undo"));
    QCOMPARE(t.boxes.last().default_button, int(QMessageBox::Yes));
    QVERIFY(t.scene()->item_by_id(doomed_id));
    // Undoing the deletion through the history has to use up its record in the manager too, or the
    // same deletion could be undone a second time.
    QCOMPARE(t.w.undo_manager->size(), 0);
}

void TestUndo::ctrlZAfterCreatingUnderTheSelectedClassRemovesTheNewItem() {
    Window t;
    t.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.w));
    BaseItem* cls = t.add("Class", "Shop", "class Shop:\n    pass\n");
    // Keeps the class itself out of the history, so the method created next is the only step and
    // undo must leave the class standing.
    t.w.history()->reset();
    t.scene()->clearSelection();
    cls->setSelected(true);
    t.w.commands->action("method")->trigger();
    QCOMPARE(cls->children.size(), 1);
    QVERIFY(cls->isSelected()); // the creation keeps its target selected
    t.w.canvas->setFocus();

    t.ctrl_z();
    QVERIFY(cls->children.isEmpty());
    QVERIFY(t.scene()->item_by_id(cls->item_id()));
    QVERIFY(t.project_status().startsWith(QString::fromUtf8("\u2705 Undo: ")));
    // and redo brings it back
    QTest::keyClick(t.view()->viewport(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(cls->children.size(), 1);
}

// The moc output is included after the class because a Q_OBJECT class defined in a .cpp needs its
// generated code in the same file. It depends on the class declaration alone, so slots may be
// defined further down.
QTEST_MAIN(TestUndo)
#include "tst_undo.moc"

void TestUndo::deletingAnItemSettlesItsModifiedEditorFirst_data() {
    // Standard buttons travel as int and are cast back in the test, which saves registering the
    // enum as a metatype.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("code_after_undo");
    const QString saved = "def work():\n    return 1\n";
    const QString typed = "def work():\n    return 2\n";
    // The last value is not read for this row, because the test returns before it gets to the
    // undo.
    QTest::newRow("cancel keeps item and editor") << int(QMessageBox::Cancel) << false << saved;
    QTest::newRow("save: undo brings the typed code back") << int(QMessageBox::Save) << true << typed;
    QTest::newRow("discard: undo brings the saved code back") << int(QMessageBox::Discard) << true << saved;
}

void TestUndo::deletingAnItemSettlesItsModifiedEditorFirst() {
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    QFETCH(QString, code_after_undo);
    Window t;
    BaseItem* item = t.add("Function", "work", "def work():\n    return 1\n");
    const QString id = item->item_id();
    item->item_code_editor();
    // A QPointer turns null when the window is destroyed, which tells a closed editor from one
    // that is merely hidden.
    QPointer<CodeEditorWindow> editor =
        qobject_cast<CodeEditorWindow*>(t.scene()->code_editors.value(id).data());
    QVERIFY(editor);
    // Changes the editor's text only; the item still holds "return 1" until something saves.
    editor->editor->setPlainText("def work():\n    return 2\n");

    t.scene()->clearSelection();
    item->setSelected(true);
    // Answers are taken in the order they are queued: first the confirmation of the deletion, then
    // the question about the modified editor.
    t.boxes.plan_button(QMessageBox::Yes);
    t.boxes.plan_button(QMessageBox::StandardButton(answer));
    t.scene()->delete_items_with_undo();
    QCOMPARE(t.boxes.last().title, QString("Unsaved Changes"));
    QCOMPARE(!t.scene()->item_by_id(id), deleted);
    // Cancelling the editor's question has to call off the whole deletion, even though the
    // deletion itself was confirmed.
    if (!deleted) {
        QVERIFY(editor && editor->isVisible());
        QVERIFY(t.scene()->code_editors.contains(id));
        QCOMPARE(t.project_status(), QString("Delete cancelled"));
        return;
    }
    QTRY_VERIFY(!editor);
    QVERIFY(!t.scene()->code_editors.contains(id));
    t.boxes.plan_button(QMessageBox::Yes);
    t.w.undo_delete();
    BaseItem* back = t.scene()->item_by_id(id);
    QVERIFY(back);
    // For Save, the typed code must reach the item before the deletion is recorded; recorded any
    // earlier, the undo would bring back "return 1".
    QCOMPARE(back->code, code_after_undo);
}

void TestUndo::undoPutsItemsBackInPlaceWithTheirConnections_data() {
    QTest::addColumn<QStringList>("deleted"); // in selection order
    QTest::newRow("base class, first child") << QStringList{"Base"};
    QTest::newRow("middle child") << QStringList{"Derived"};
    QTest::newRow("two siblings selected last first") << QStringList{"tail", "Base"};
    // The selection order is child 1, 2, 0, and no sibling stays behind to be placed next to, so
    // the original order must come from what was recorded.
    QTest::newRow("all three") << QStringList{"Derived", "tail", "Base"};
}

// Builds a module with the children Base, Derived and tail, in that order, plus a line from Base
// to a function in a second module. After deletion and undo, the order, the records and the line
// must all match, and the generated Python must still run.
void TestUndo::undoPutsItemsBackInPlaceWithTheirConnections() {
    QFETCH(QStringList, deleted);
    Window t;
    t.module->code = "import sys\n";
    BaseItem* base = t.add("Class", "Base", "class Base:\n    def hello(self):\n        return 1\n");
    t.add("Class", "Derived", "class Derived(Base):\n    pass\n");
    t.add("Function", "tail", "def tail():\n    return Derived().hello()\n");
    auto* other = new BaseItem("Module", nullptr, "other");
    other->set_item_id(t.scene()->new_unique_id());
    other->module_id = other->item_id();
    other->code = "import os\n";
    other->setPos(500, 0);
    t.scene()->addItem(other);
    other->update_path_recursive();
    auto* use = new BaseItem("Function", other, "use");
    use->set_item_id(t.scene()->new_unique_id());
    use->module_id = other->item_id();
    use->code = "def use():\n    return 2\n";
    other->add_child(use);
    use->update_path_recursive();
    t.scene()->addItem(new ConnectionItem(base->right_node(), use->left_node()));
    // Lines are compared by their dumped data and not by pointer, since a restored line need not
    // be the same object. The lambda reads the scene anew on each call.
    auto link_ends = [&t] {
        QStringList ends;
        for (ConnectionItem* c : t.scene()->connections())
            ends << QString::fromStdString(c->get_connection_data().dump());
        return ends;
    };
    const QStringList links_before = link_ends();
    auto records = [&t] {
        QStringList out;
        for (BaseItem* c : t.module->children)
            out << QString::fromStdString(c->get_item_data().dump());
        return out;
    };
    const QStringList before = records();

    t.scene()->clearSelection();
    // The outer loop goes over the row's titles, so items are selected in the row's order and not
    // in the order of the children.
    for (const QString& title : deleted)
        for (BaseItem* c : t.module->children)
            if (c->title == title)
                c->setSelected(true);
    t.boxes.plan_button(QMessageBox::Yes);
    t.scene()->delete_items_with_undo();
    QCOMPARE(t.module->children.size(), 3 - deleted.size());
    // The only line starts at Base, so it must be gone exactly when Base was among the deleted
    // items.
    QCOMPARE(t.scene()->connections().isEmpty(), deleted.contains("Base"));
    // A single trigger must bring back everything, even with three items deleted, because one
    // deletion is one step.
    t.w.commands->action("undo_action_m")->trigger();

    // same records in the same order (positions included), and the line to the other module
    QCOMPARE(records(), before);
    QCOMPARE(link_ends(), links_before);

    // the merged module defines the base class before its subclass again
    t.boxes.plan(t.dir.filePath("p.oop"));
    t.w.send_code_for_merging(true);
    const QString module_file = t.dir.filePath("src/m.py");
    QVERIFY2(QFileInfo::exists(module_file), qPrintable(module_file));
    QProcess python;
    // With -c, Python looks for modules in the working folder, which is how "import m" finds the
    // merged file.
    python.setWorkingDirectory(t.dir.filePath("src"));
    // Importing runs the file from top to bottom, so a Derived placed before Base raises a
    // NameError and gives a non-zero exit code. The assert goes on to call through tail, Derived
    // and the inherited hello().
    python.start("python3", {"-c", "import m; assert m.tail() == 1"});
    // Also fails if python3 cannot be started, so the test needs it on the path.
    QVERIFY(python.waitForFinished(30000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
}

void TestUndo::stepThatTakesAnItemAwaySettlesItsModifiedEditorFirst_data() {
    QTest::addColumn<bool>("redo"); // redo of a deletion, else undo of an addition
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("code_back");
    const QString saved = "def work():\n    return 1\n";
    const QString typed = "def work():\n    return 10\n";
    // Gives six rows: both directions with each of the three answers.
    for (bool redo : {false, true}) {
        const char* step = redo ? "redo delete" : "undo add";
        QTest::addRow("%s, save: the item comes back with the typed code", step)
            << redo << int(QMessageBox::Save) << typed;
        QTest::addRow("%s, discard: it comes back with the saved code", step)
            << redo << int(QMessageBox::Discard) << saved;
        QTest::addRow("%s, cancel: the step is not made", step) << redo << int(QMessageBox::Cancel) << saved;
    }
}

// Undoing an addition and redoing a deletion both make items vanish, so both must ask about
// unsaved text before the step is made.
void TestUndo::stepThatTakesAnItemAwaySettlesItsModifiedEditorFirst() {
    QFETCH(bool, redo);
    QFETCH(int, answer);
    QFETCH(QString, code_back);
    Window t;
    BaseItem* item = t.add("Function", "work", "def work():\n    return 1\n");
    BaseItem* idle = t.add("Function", "idle", "def idle():\n    pass\n");
    const QString id = item->item_id(), idle_id = idle->item_id();
    t.w.history()->checkpoint(); // "Add 2 items"
    // To have a deletion to redo, it is made and undone once. The items are then looked up again
    // by id, because the earlier pointers may no longer stand for the items in the scene.
    if (redo) {
        t.scene()->clearSelection();
        item->setSelected(true);
        idle->setSelected(true);
        t.boxes.plan_button(QMessageBox::Yes);
        t.scene()->delete_items_with_undo();
        t.w.undo_delete();
        item = t.scene()->item_by_id(id);
        idle = t.scene()->item_by_id(idle_id);
        QVERIFY(item && idle);
    }
    // the clean editor of the other item the step takes away closes without asking
    QPointer<CodeEditorWindow> idle_editor = t.open_editor(idle);
    QPointer<CodeEditorWindow> editor = t.open_editor(item);
    QVERIFY(editor && idle_editor);
    Window::type_on_line_two(editor, "0");
    QVERIFY(editor->is_changed());
    // Remembered to show that a cancelled step leaves the history where it was, and not merely the
    // item in place.
    const int index = t.w.history()->stack()->index();

    // One answer is enough for two open editors, since only the modified one asks.
    t.boxes.plan_button(QMessageBox::StandardButton(answer));
    redo ? t.w.commands->action("redo_action_m")->trigger()
         : t.w.commands->action("undo_action_m")->trigger();
    QCOMPARE(t.boxes.boxes.size(), redo ? 2 : 1); // the deletion's question, then the editor's
    QCOMPARE(t.boxes.last().title, QString("Unsaved Changes"));
    if (answer == QMessageBox::Cancel) {
        QVERIFY(t.scene()->item_by_id(id));
        QVERIFY(editor && editor->isVisible() && editor->is_changed());
        QCOMPARE(t.w.history()->stack()->index(), index);
        QCOMPARE(t.project_status(), redo ? QString("Redo cancelled") : QString("Undo cancelled"));
        return;
    }
    QVERIFY(!t.scene()->item_by_id(id) && !t.scene()->item_by_id(idle_id));
    QTRY_VERIFY(!editor && !idle_editor);
    QVERIFY(t.scene()->code_editors.isEmpty());
    // Goes the opposite way to the step under test: undo for a redone deletion, redo for an undone
    // addition.
    redo ? t.w.undo_delete() : t.w.redo();
    BaseItem* back = t.scene()->item_by_id(id);
    QVERIFY(back);
    QCOMPARE(back->code, code_back);
}

// The returned value tells the versions apart: 1 when added, 12 after the saved edit, 1 again
// after undo, then 13 typed and saved while the addition is being undone. That late save must
// replace 1 in the history on both sides of the steps around it.
void TestUndo::codeSavedWhileSettlingSurvivesWalkingTheHistory() {
    Window t;
    BaseItem* item = t.add("Function", "work", "def work():\n    return 1\n");
    const QString id = item->item_id();
    t.w.history()->checkpoint(); // "Add work"
    // Sets the state that the window's modified mark is measured against.
    t.w.history()->mark_saved(); // the file holds "return 1"
    QPointer<CodeEditorWindow> editor = t.open_editor(item);
    Window::type_on_line_two(editor, "2");
    editor->save_code(); // "Edit code of work": return 12
    t.w.history()->checkpoint();
    t.w.undo_delete(); // back to return 1; the clean editor follows
    QCOMPARE(editor->editor->toPlainText(), QString("def work():\n    return 1\n"));
    Window::type_on_line_two(editor, "3");
    t.boxes.plan_button(QMessageBox::Save);
    t.w.undo_delete(); // takes work away: its typed "return 13" is saved first
    QVERIFY(!t.scene()->item_by_id(id));

    const QString kept = "def work():\n    return 13\n";
    t.w.redo();
    QCOMPARE(t.scene()->item_by_id(id)->code, kept);
    // The history is back at the very step that was marked as saved, yet the code is now 13, so
    // the position alone must not decide that the design is unmodified.
    QVERIFY2(t.w.isWindowModified(), "the file holds return 1, not the saved editor text");
    // The edit step keeps its own result, 12, whatever the code before it has become.
    t.w.redo();
    QCOMPARE(t.scene()->item_by_id(id)->code, QString("def work():\n    return 12\n"));
    // Undoing the edit must return to 13: a step still holding the old starting code would bring
    // back 1 and lose the saved text.
    t.w.undo_delete();
    QCOMPARE(t.scene()->item_by_id(id)->code, kept);
}

void TestUndo::stepThatReplacesCodeUnderAnOpenEditorRebasesIt_data() {
    QTest::addColumn<QString>("typed_before_undo");
    QTest::addColumn<QString>("shown_after_undo");
    QTest::addColumn<QString>("code_after_save");
    // The item goes from 12 back to 1 and the clean editor follows, so typing 9 gives 19. An
    // editor still showing the old text would save 129 instead.
    QTest::newRow("clean editor shows the restored code and edits it")
        << QString() << "def work():\n    return 1\n"
        << "def work():\n    return 19\n";
    // The saved 12 becomes 125 by typing. The undo sets the item to 1 but leaves the editor's text
    // alone, so a further 9 gives 1259, and saving writes that to the item.
    QTest::newRow("typed text stays and saving puts it in place") << "5"
                                                                  << "def work():\n    return 125\n"
                                                                  << "def work():\n    return 1259\n";
}

void TestUndo::stepThatReplacesCodeUnderAnOpenEditorRebasesIt() {
    QFETCH(QString, typed_before_undo);
    QFETCH(QString, shown_after_undo);
    QFETCH(QString, code_after_save);
    Window t;
    BaseItem* item = t.add("Function", "work", "def work():\n    return 1\n");
    t.w.history()->checkpoint();
    QPointer<CodeEditorWindow> editor = t.open_editor(item);
    Window::type_on_line_two(editor, "2");
    editor->save_code();
    t.w.history()->checkpoint(); // "Edit code of work"
    Window::type_on_line_two(editor, typed_before_undo);

    t.w.undo_delete();
    // No question is asked even with typed text, since the item stays and its editor can keep the
    // text.
    QVERIFY(t.boxes.boxes.isEmpty());
    QCOMPARE(item->code, QString("def work():\n    return 1\n"));
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->editor->toPlainText(), shown_after_undo);
    // Measured against the restored code: the clean editor must still count as unchanged, the
    // typed one as changed.
    QCOMPARE(editor->is_changed(), !typed_before_undo.isEmpty());
    // The helper sets the cursor again, so it does not matter where the undo left it.
    Window::type_on_line_two(editor, "9");
    editor->save_code();
    QCOMPARE(item->code, code_after_save);
}
