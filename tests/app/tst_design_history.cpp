/*
 * Drives a real main window through design edits and checks what the undo history, the undo and
 * redo actions, the unsaved mark and the close question make of them. A test builds a fresh
 * Design, whose constructor ends with a history reset, so the stack starts empty. It then edits
 * the scene, directly or through change(), and usually calls checkpoint() to turn the difference
 * into a step; where that call is left out, the window has to notice by itself. records() gives
 * the stored form of the scene, so comparing two of its strings shows whether undo and redo
 * restore a design exactly. Questions are answered through boxes, and an answer has to be planned
 * before the call that asks.
 */
#include "ScriptedDialogs.h"

#include "app/DesignHistory.h"
#include "app/MainCommands.h"
#include "app/MainWindow.h"
#include "canvas/BaseItem.h"
#include "canvas/CanvasView.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemClipboard.h"
#include "canvas/ItemKinds.h"
#include "canvas/NodeItem.h"
#include "core/Bus.h"

#include <QAction>
#include <QDir>
#include <QMdiSubWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTest>
#include <QUndoStack>

using nlohmann::ordered_json;

namespace {
// An open design: module m (class K with methods a and b, function f) and module n
// (class L), with a connection from a to L.
struct Design {
    // Members are destroyed in reverse order, so w goes first, while the scripted answers and the
    // temporary folder still exist. Keep dir and boxes declared before w.
    QTemporaryDir dir;
    // Read before the constructor body switches to dir, so the destructor can go back to where the
    // process started.
    QString old_current = QDir::currentPath();
    ScriptedDialogs boxes;
    MainWindow w;
    // The objects the constructor built. After a deletion or a reopening the tests look items up
    // again by id or by place, because these pointers need not name the live items any more.
    BaseItem *m = nullptr, *n = nullptr, *k = nullptr, *a = nullptr, *b = nullptr, *f = nullptr, *l = nullptr;

    // The project has to exist before root() and child(), which add to its scene, and a parent has
    // to be made before its children, which take its module_id.
    Design() {
        QDir::setCurrent(dir.path());
        ItemClipboard::set_file_path_for_tests(dir.filePath("clip.json"));
        w.new_project();
        m = root("m", QPointF(0, 0));
        n = root("n", QPointF(600, 0));
        k = child(m, "Class", "K", "class K:\n    pass\n");
        a = child(k, "Method", "a", "def a(self):\n    return 1\n");
        b = child(k, "Method", "b", "def b(self):\n    return 2\n");
        f = child(m, "Function", "f", "def f():\n    pass\n");
        l = child(n, "Class", "L", "class L:\n    pass\n");
        scene()->addItem(new ConnectionItem(a->right_node(), l->left_node()));
        // Makes the finished design the base of the history. Without it, building the items could
        // count as a change and the step counts in the tests would be off.
        w.history()->reset();
    }
    ~Design() {
        boxes.clear();
        ItemClipboard::set_file_path_for_tests(QString());
        // With the filter gone, events the subwindow gets while the window is torn down no longer
        // pass through w's event filter.
        if (w.sub_window)
            w.sub_window->removeEventFilter(&w);
        // Leaves the temporary folder before dir's own destructor removes it, which runs only
        // after this body.
        QDir::setCurrent(old_current);
    }
    DesignScene* scene() const { return w.scene(); }
    // Saves the design as `file`, closes it and opens that file again.
    bool save_and_reopen(const QString& file) {
        // The file name is planned first because save_data() asks for it before it returns.
        boxes.plan(file);
        if (!w.save_data())
            return false;
        boxes.plan_button(QMessageBox::Discard);
        // The file is loaded only if closing succeeded. The items are then built anew, so pointers
        // taken earlier must not be used afterwards.
        return w.close_project() && w.load_data(file);
    }
    BaseItem* root(const QString& title, QPointF at) {
        auto* item = new BaseItem("Module", nullptr, title);
        item->set_item_id(scene()->new_unique_id());
        // A module is its own module, while child() copies the id from its parent. Method a thus
        // gets the id of m by way of K.
        item->module_id = item->item_id();
        item->icon_text = ItemKinds::badge("Module");
        item->setPos(at);
        scene()->addItem(item);
        item->update_path_recursive();
        return item;
    }
    BaseItem* child(BaseItem* parent, const QString& kind, const QString& title, const QString& code) {
        auto* item = new BaseItem(kind, parent, title);
        item->set_item_id(scene()->new_unique_id());
        item->module_id = parent->module_id;
        item->icon_text = ItemKinds::badge(kind);
        item->code = code;
        parent->add_child(item);
        item->update_path_recursive();
        return item;
    }
    // The design's records as saving writes them.
    std::string records() const {
        // Brings project_dict up to date with the live scene; without this the string would show
        // the design as it was at the last sync.
        scene()->sync_dict_from_scene();
        // Only items and connections are taken, so other project data cannot make two designs look
        // different. The ordered type keeps keys as inserted, so a changed key order counts as a
        // difference too.
        ordered_json doc = ordered_json::object();
        doc["items"] = scene()->project_dict["items"];
        doc["connections_list"] = scene()->project_dict["connections_list"];
        return doc.dump(4);
    }
    void select_only(BaseItem* item) {
        // The scene's commands work on the selection, so an item left selected would be changed
        // along with the intended one.
        scene()->clearSelection();
        item->setSelected(true);
    }
};

// Makes one edit named by a test row and leaves the checkpoint to the caller. An unknown name does
// nothing, which the undo test reports as a change that changed nothing.
void change(Design& d, const QString& kind) {
    DesignScene* s = d.scene();
    if (kind == "create") {
        d.select_only(d.k);
        s->add_instance_method();
    } else if (kind == "create module") {
        s->add_module();
        s->finalize_placement();
    } else if (kind == "delete") {
        d.select_only(d.k);
        // Planned before the deletion, which asks for confirmation while it runs.
        d.boxes.plan_button(QMessageBox::Yes);
        s->delete_items_with_undo();
    } else if (kind == "move") {
        d.n->setPos(900, 300);
    } else if (kind == "reparent") {
        // Moves b out of K and into L, a class of the other module, so the edit crosses modules.
        d.w.canvas->source_item = d.b;
        d.w.canvas->target_item = d.l;
        d.w.canvas->execute_move();
    } else if (kind == "reorder") {
        d.select_only(d.b);
        // b is the second child of K, so moving it up swaps it with a. Both records change, hence
        // the expected text "Move 2 items".
        s->move_item_up();
    } else if (kind == "paste") {
        s->item_copy(d.k);
        s->item_paste(d.n);
    } else if (kind == "cut") {
        s->item_cut(d.k);
    } else if (kind == "fold") {
        d.k->fold();
    } else if (kind == "lock") {
        // The lock reaches the methods as well: K, a and b make the three items of "Lock 3 items".
        d.k->toggle_lock(true);
    } else if (kind == "suppress") {
        d.f->toggle_suppress(true);
    } else if (kind == "modifier") {
        d.a->set_third_icon("private");
    } else if (kind == "inspector") {
        // Takes the bus route instead of calling the item: the item's id comes first, then a map
        // of the fields to set.
        get_bus().send(
            "InspectorDock", "refresh_item_data",
            QVariantList{d.f->item_id(), QVariantMap{{"item_tag", "io"}, {"comment", "reads files"}}});
    } else if (kind == "editor code") {
        get_bus().send("CodeEditorWindow", "returned-code",
                       QVariantList{d.b->item_id(), QString("def b(self):\n    return 3\n")});
    } else if (kind == "connect") {
        s->addItem(new ConnectionItem(d.f->right_node(), d.l->left_node()));
    } else if (kind == "disconnect") {
        // Relies on the connection from a to L that Design makes; first() needs a list that is not
        // empty.
        s->remove_connection(s->connections().first());
    }
}
} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data. The rows share
// no state, since a new Design is built for each.
class TestDesignHistory : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests and points the standard paths at test locations, so the user's
    // own settings and data stay out of it.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void everyChangeUndoesAndRedoesToTheSameRecords_data();
    void everyChangeUndoesAndRedoesToTheSameRecords();
    void arrangingModulesIsOneStep();
    void itemsThatStayKeepTheirObjects();
    void editMenuNamesTheChangeAndRedoFollows();
    void historyHoldsTwoHundredSteps();
    void keysOnTheCanvasBecomeOneStepEach();
    void unsavedMarkFollowsTheSavedDesign_data();
    void unsavedMarkFollowsTheSavedDesign();
    void closingAnOpenedDesignAsksOnlyWhileItDiffers();
    void changeThatChangesNothingLeavesNoMark();
    void markAndCloseQuestionAgree_data();
    void markAndCloseQuestionAgree();
    void foldsOpenedBySearchAreNoStep();
    void openedDesignIsTheBaseAndTheSavedPoint();
};

// The text column is the exact undo text, so a row checks how a step is worded and counted as well
// as what it restores.
void TestDesignHistory::everyChangeUndoesAndRedoesToTheSameRecords_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("create") << "create"
                            << "Add Untitle";
    QTest::newRow("create module") << "create module"
                                   << "Add Untitle";
    QTest::newRow("delete") << "delete"
                            << "Delete 1 items";
    QTest::newRow("move") << "move"
                          << "Move n";
    QTest::newRow("re-parent") << "reparent"
                               << "Move b";
    QTest::newRow("reorder") << "reorder"
                             << "Move 2 items";
    QTest::newRow("paste") << "paste"
                           << "Add K";
    QTest::newRow("cut") << "cut"
                         << "Remove K";
    QTest::newRow("fold") << "fold"
                          << "Fold K";
    QTest::newRow("lock") << "lock"
                          << "Lock 3 items";
    QTest::newRow("suppress") << "suppress"
                              << "Suppress f";
    QTest::newRow("modifier") << "modifier"
                              << "Change modifier of a";
    QTest::newRow("inspector apply") << "inspector"
                                     << "Edit f";
    QTest::newRow("code from an editor") << "editor code"
                                         << "Edit code of b";
    QTest::newRow("connect") << "connect"
                             << "Add connection";
    QTest::newRow("disconnect") << "disconnect"
                                << "Delete connection";
}

// Walks undo, redo and undo again, comparing the whole records after each move. The second undo
// shows that a redone step can still be taken back.
void TestDesignHistory::everyChangeUndoesAndRedoesToTheSameRecords() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    Design d;
    const std::string before = d.records();
    change(d, kind);
    d.w.history()->checkpoint();
    const std::string after = d.records();
    QVERIFY2(after != before, "the change changed nothing");
    QUndoStack* stack = d.w.history()->stack();
    // However many records the edit touched, it has to end up as a single step.
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->undoText(), text);

    QVERIFY(d.w.history()->undo());
    QCOMPARE(d.records(), before);
    QVERIFY(d.w.history()->redo());
    QCOMPARE(d.records(), after);
    QVERIFY(d.w.history()->undo());
    QCOMPARE(d.records(), before);
    QCOMPARE(stack->count(), 1); // undo and redo are no steps of their own
}

// View › Arrange Modules moves every module at once: one step takes them all back.
void TestDesignHistory::arrangingModulesIsOneStep() {
    Design d;
    d.n->setPos(40, 900);
    d.m->setPos(700, 300);
    // Takes the new positions as the base, so the two setPos calls above are no step and undo must
    // return to them.
    d.w.history()->reset();
    const std::string before = d.records();
    d.w.commands->action("arrange_modules_action_m")->trigger();
    d.w.history()->checkpoint();
    // Both modules must really have moved; otherwise a single step would prove nothing about
    // grouping.
    QVERIFY(d.m->pos() != QPointF(700, 300) && d.n->pos() != QPointF(40, 900));
    QUndoStack* stack = d.w.history()->stack();
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->undoText(), QString("Move 2 items"));
    QVERIFY(d.w.history()->undo());
    QCOMPARE(d.records(), before);
    QCOMPARE(d.m->pos(), QPointF(700, 300));
}

void TestDesignHistory::itemsThatStayKeepTheirObjects() {
    Design d;
    d.select_only(d.a);
    d.boxes.plan_button(QMessageBox::Yes);
    d.scene()->delete_items_with_undo();
    // No checkpoint comes between the deletion and this undo, so the deletion has to be undoable
    // straight away.
    d.w.history()->undo();
    // the module, its class and the other method are the very same objects
    QCOMPARE(d.scene()->item_by_id(d.k->item_id()), d.k);
    // a must return to its old index 0, ahead of b. It is known by its title, as the deleted item
    // need not come back as the same object.
    QCOMPARE(d.k->children.size(), 2);
    QCOMPARE(d.k->children.at(1), d.b);
    QCOMPARE(d.k->children.at(0)->title, QString("a"));
    QCOMPARE(d.scene()->connections().size(), 1); // the connection came back with a
}

void TestDesignHistory::editMenuNamesTheChangeAndRedoFollows() {
    Design d;
    QAction* undo = d.w.commands->action("undo_action_m");
    QAction* redo = d.w.commands->action("redo_action_m");
    QVERIFY(redo->shortcuts().contains(QKeySequence("Ctrl+Shift+Z")));
    QVERIFY(redo->shortcuts().contains(QKeySequence("Ctrl+Y")));
    QCOMPARE(undo->text(), QString("&Undo"));
    QVERIFY(!redo->isEnabled());
    // Folds the class directly; the menu text is expected to follow only after the checkpoint
    // below.
    d.k->fold();
    d.w.history()->checkpoint();
    QCOMPARE(undo->text(), QString("&Undo Fold K"));
    undo->trigger();
    QVERIFY(!d.k->is_folded);
    QCOMPARE(redo->text(), QString("&Redo Fold K"));
    QVERIFY(redo->isEnabled());
    redo->trigger();
    QVERIFY(d.k->is_folded);
    // closing the project drops the history with it
    d.boxes.plan_button(QMessageBox::Discard);
    QVERIFY(d.w.close_project());
    QCOMPARE(undo->text(), QString("&Undo"));
}

// The positions run 30, 60, ... 6150 over 205 steps. With 200 kept, the steps to 30, 60, 90, 120
// and 150 are gone, so full undo stops at x = 150 and full redo returns to 6150.
void TestDesignHistory::historyHoldsTwoHundredSteps() {
    Design d;
    for (int i = 0; i < 205; ++i) {
        // Each position differs from the one before, so each checkpoint finds a change to record.
        d.n->setPos(30 * (i + 1), 0);
        d.w.history()->checkpoint();
    }
    QCOMPARE(d.w.history()->stack()->count(), DesignHistory::max_steps);
    int undone = 0;
    // undo() returns false when no step is left, which ends the loop; the redo loop below works
    // alike.
    while (d.w.history()->undo())
        ++undone;
    QCOMPARE(undone, 200);
    QCOMPARE(d.n->pos(), QPointF(150, 0)); // the five oldest moves are beyond reach
    int redone = 0;
    while (d.w.history()->redo())
        ++redone;
    QCOMPARE(redone, 200);
    QCOMPARE(d.n->pos(), QPointF(30 * 205, 0));
}

void TestDesignHistory::keysOnTheCanvasBecomeOneStepEach() {
    Design d;
    d.w.show();
    // The key presses go to the canvas viewport, so the window is on screen before they are sent.
    QVERIFY(QTest::qWaitForWindowExposed(&d.w));
    d.select_only(d.k);
    QUndoStack* stack = d.w.history()->stack();
    QTest::keyClick(d.w.canvas->viewport(), Qt::Key_F2); // fold
    QTest::keyClick(d.w.canvas->viewport(), Qt::Key_F2); // the press takes the fold as its own step
    // No checkpoint is called here. The second step comes once the event loop has run, so the
    // count is polled.
    QTRY_COMPARE(stack->count(), 2);
    QCOMPARE(stack->text(0), QString("Fold K"));
    QCOMPARE(stack->text(1), QString("Unfold K"));
}

void TestDesignHistory::unsavedMarkFollowsTheSavedDesign_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"move", "fold", "delete", "editor code", "inspector", "connect", "reparent"})
        QTest::newRow(kind) << QString(kind);
}

// Follows the saved point as it moves: first it lies before the change, then a second save puts it
// after the change, and at last a new edit cuts it off.
void TestDesignHistory::unsavedMarkFollowsTheSavedDesign() {
    QFETCH(QString, kind);
    Design d;
    DesignHistory* history = d.w.history();
    // the mark tells the truth: the digest of the design against that of the saved file
    auto changed = [&d] { return d.w.calculate_project_hash() != d.w.project_hash_code; };
    d.boxes.plan(d.dir.filePath("saved.oop"));
    QVERIFY(d.w.save_data());
    QVERIFY(!d.w.isWindowModified());
    change(d, kind);
    history->checkpoint();
    QVERIFY(d.w.isWindowModified());
    QVERIFY(history->undo()); // back to the saved design
    QVERIFY(!d.w.isWindowModified());
    QVERIFY(!changed());
    QVERIFY(history->redo());
    QVERIFY(d.w.isWindowModified());
    QVERIFY(changed());

    // saved with the change: now the design before it is the unsaved one
    QVERIFY(d.w.save_data());
    QVERIFY(!d.w.isWindowModified());
    QVERIFY(history->undo());
    QVERIFY(d.w.isWindowModified());
    QVERIFY(changed());
    QVERIFY(history->redo());
    QVERIFY(!d.w.isWindowModified());
    // a new change after an undo drops the saved step from reach
    QVERIFY(history->undo());
    // No row deletes f, so the pointer is still good. The comment makes sure that the record
    // differs, whatever becomes of the position.
    d.f->setPos(d.f->pos() + QPointF(0, 1));
    d.f->comment = "new";
    history->checkpoint();
    // The saved design lay on the redo side, which the new step has replaced. Undo therefore leads
    // to the design before the change, which is not the one in the file.
    QVERIFY(!history->redo());
    QVERIFY(history->undo());
    QVERIFY(d.w.isWindowModified());
}

void TestDesignHistory::changeThatChangesNothingLeavesNoMark() {
    Design d;
    d.boxes.plan(d.dir.filePath("saved.oop"));
    QVERIFY(d.w.save_data());
    // an Apply with the values the item has: marked at once, cleared once the design is compared
    get_bus().send("InspectorDock", "refresh_item_data",
                   QVariantList{d.f->item_id(), QVariantMap{{"comment", d.f->comment}}});
    QVERIFY(d.w.isWindowModified());
    // Polled, because the mark is cleared later from the event loop and not by a checkpoint in
    // this test.
    QTRY_VERIFY(!d.w.isWindowModified());
    QCOMPARE(d.w.history()->stack()->count(), 0);
}

// The "*" and the close question give one answer: a change made back by hand or undone
// is neither marked nor asked about, one made just now is both.
void TestDesignHistory::markAndCloseQuestionAgree_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("unsaved");
    QTest::newRow("nothing") << "" << false;
    QTest::newRow("moved") << "move" << true;
    QTest::newRow("moved back by hand") << "move back" << false;
    QTest::newRow("undone") << "undo" << false;
    QTest::newRow("moved without a pause") << "fresh" << true;
}

void TestDesignHistory::markAndCloseQuestionAgree() {
    QFETCH(QString, edit);
    QFETCH(bool, unsaved);
    Design d;
    d.boxes.plan(d.dir.filePath("saved.oop"));
    QVERIFY(d.w.save_data());
    const QPointF at = d.n->pos();
    d.n->setPos(edit.isEmpty() ? at : at + QPointF(40, 0));
    // The "fresh" row has no checkpoint, so close_project() itself must find the move that the
    // history has not yet recorded.
    if (edit != "fresh")
        d.w.history()->checkpoint();
    if (edit == "move back") {
        d.n->setPos(at);
        d.w.history()->checkpoint();
    } else if (edit == "undo") {
        QVERIFY(d.w.history()->undo());
    }
    if (edit != "fresh") {
        // the window looks again once the user pauses
        QTest::mouseRelease(d.w.canvas->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(d.w.isWindowModified(), unsaved);
    }
    // Starts the count of boxes from zero, so that only the close question can show up in it.
    d.boxes.clear();
    // Cancel is planned for every row. A saved design must close without using it, while an
    // unsaved one stays open because of it, so closed is the opposite of unsaved.
    d.boxes.plan_button(QMessageBox::Cancel);
    const bool closed = d.w.close_project();
    QCOMPARE(d.boxes.boxes.size(), unsaved ? 1 : 0);
    QCOMPARE(closed, !unsaved);
    if (unsaved)
        QVERIFY(d.w.isWindowModified());
}

void TestDesignHistory::foldsOpenedBySearchAreNoStep() {
    Design d;
    d.boxes.plan(d.dir.filePath("saved.oop"));
    // Folded before saving, so the file holds K folded and the search below makes the scene differ
    // from it.
    d.k->fold();
    QVERIFY(d.w.save_data());
    // Counted here rather than taken as zero, since the fold above may already be a step.
    const int steps = d.w.history()->stack()->count();
    d.n->setPos(d.n->pos() + QPointF(40, 0)); // a change of the user's before searching
    d.w.search_input->setText(d.a->title);
    QVERIFY(!d.k->is_folded); // opened to show the hit
    d.w.history()->checkpoint();
    // Exactly one step more, named after the move: the pending move is kept and the unfolding adds
    // nothing to it.
    QCOMPARE(d.w.history()->stack()->count(), steps + 1);
    QCOMPARE(d.w.history()->stack()->undoText(), "Move " + d.n->title);
    d.w.history()->undo();
    // K is still open although the file has it folded, so a fold opened by the search must not
    // count as an unsaved change.
    QTRY_VERIFY(!d.w.isWindowModified());
    QVERIFY(!d.k->is_folded);
}

void TestDesignHistory::openedDesignIsTheBaseAndTheSavedPoint() {
    Design d;
    d.l->code = "class L(K):\n    pass\n"; // opening marks K as a parent class
    const QString file = d.dir.filePath("opened.oop");
    // Ids are copied before reopening, because they stay the same in the file while the item
    // objects do not.
    const QString k = d.k->item_id(), n = d.n->item_id();
    QVERIFY(d.save_and_reopen(file));
    QCOMPARE(d.scene()->item_by_id(k)->item_modifire, QString("parent"));
    // Opening has just altered K's modifier, so this checkpoint would record a step if the base
    // had been taken before that.
    d.w.history()->checkpoint();
    QCOMPARE(d.w.history()->stack()->count(), 0); // opening is no step
    QVERIFY(!d.w.isWindowModified());
    BaseItem* module = d.scene()->item_by_id(n);
    module->setPos(module->pos() + QPointF(90, 0));
    d.w.history()->checkpoint();
    QVERIFY(d.w.isWindowModified());
    QVERIFY(d.w.history()->undo());
    QVERIFY(!d.w.isWindowModified());
}

void TestDesignHistory::closingAnOpenedDesignAsksOnlyWhileItDiffers() {
    Design d;
    d.k->fold(); // hidden children keep a stale y: their order in the file comes from K
    const QString file = d.dir.filePath("opened.oop");
    const QString k = d.k->item_id(), n = d.n->item_id();
    QVERIFY(d.save_and_reopen(file));
    DesignHistory* history = d.w.history();
    // the picture taken at opening gives the digest the writer gives the scene
    QCOMPARE(history->saved_digest(), d.w.calculate_project_hash());
    // a question answered with Cancel keeps the design open
    auto asks_on_close = [&d] {
        d.boxes.clear();
        d.boxes.plan_button(QMessageBox::Cancel);
        return !d.w.close_project() && d.boxes.last().title == "Save Project";
    };
    BaseItem* cls = d.scene()->item_by_id(k);
    BaseItem* module = d.scene()->item_by_id(n);
    const QPointF at = module->pos();
    cls->title = "Renamed";
    history->checkpoint();
    QVERIFY(asks_on_close());
    // The title is right again but the module has moved, so the design still differs from the file
    // and must still be asked about.
    cls->title = "K";
    module->setPos(at + QPointF(0, 40));
    history->checkpoint();
    QVERIFY(asks_on_close());
    // everything put back by hand: steps on the stack, and the design of the file again
    module->setPos(at);
    history->checkpoint();
    // Three steps: the rename, the rename back together with the move, and the move back. The
    // stack is not empty, yet the design equals the file, so the size of the stack cannot decide
    // the question.
    QCOMPARE(history->stack()->count(), 3);
    d.boxes.clear();
    // No answer is planned, as the close has to go through without a question.
    QVERIFY(d.w.close_project());
    QVERIFY(d.boxes.boxes.isEmpty());
}

// Supplies main() with an application object. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDesignHistory)
#include "tst_design_history.moc"
