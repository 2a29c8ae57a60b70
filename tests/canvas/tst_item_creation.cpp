/*
 * Drives item creation on the design scene and checks what it leaves behind: the returned pointer,
 * the status text, the parent's list of children and the positions. Tests that need a scene build
 * their own, either through the fixture, which selects items directly and collects status texts,
 * or through a CanvasView when mouse placement or escape matters. A child is created under the
 * selected item, so selection comes before the creation call. Later tests save items and
 * connections as JSON records and restore them, and follow the scene's traffic to dialogs and the
 * message bus, which is one object shared by the process.
 */
#include "SceneFixture.h"
#include "ScriptedDialogs.h"

#include "canvas/BaseItem.h"
#include "canvas/CanvasView.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DatumItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "canvas/NodeItem.h"

#include "core/Bus.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using nlohmann::ordered_json;

namespace {
using Fixture = SceneFixture;
} // namespace

class TestItemCreation : public QObject {
    Q_OBJECT
private slots:
    // Test mode points QStandardPaths at separate test directories, so settings written during the
    // run stay apart from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void creationUnderEveryParentKind_data();
    void creationUnderEveryParentKind();
    void refusalsForMissingLockedOrSuppressedTarget_data();
    void refusalsForMissingLockedOrSuppressedTarget();
    void newChildCarriesIdentityTemplateAndBecomesLast();
    void secondEntryPointIsSilentlyNotCreated();
    void connectionSelectedCountsAsNoSelection();
    void placementSnapsToTheGridTiesToEven_data();
    void placementSnapsToTheGridTiesToEven();
    void secondModuleWhilePlacingIsRefusedAndEscapeCancels();
    void siblingReordering();
    void gridLinesStartAtOrBeforeTheEdge_data();
    void gridLinesStartAtOrBeforeTheEdge();
    void templatesAreWrittenExactly();
    void restoreItemAppliesDecorationsAndRefusesBadRecords();
    void restoreConnectionNeedsBothItems();
    void syncAppendsConnectionRecords();
    void messageDialogGoesThroughDialogs();
    void editorClosingIsPassedOnUnderTheScenesName();
};

// Crosses the non-root kinds with all kinds as parent. The expected text and outcome come from
// ItemKinds itself, so these rows prove only that the scene follows its tables; a wrong entry in a
// table is caught by the spelled-out rows further down.
void TestItemCreation::creationUnderEveryParentKind_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent_kind");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("created");
    for (const QString& kind : ItemKinds::all_kinds()) {
        // Root kinds take no parent: they are placed with a click, which the placement tests
        // cover.
        if (ItemKinds::is_root(kind))
            continue;
        const ItemKinds::CreationTexts t = ItemKinds::creation_texts(kind);
        for (const QString& parent : ItemKinds::all_kinds()) {
            // creation_parents decides the outcome. The success text has a placeholder for the
            // parent's title, filled here with "P", while the refusal text is used unchanged.
            const bool ok = ItemKinds::creation_parents(kind).contains(parent);
            QTest::newRow(qPrintable(kind + " under " + parent))
                << kind << parent << (ok ? t.success.arg("P") : t.wrong_parent) << ok;
        }
    }
    // the fixed wordings, spelled out once more so a typo in the table shows
    QTest::newRow("class text") << "Class" << "Module" << "Added Class under: P" << true;
    QTest::newRow("nested text") << "Nested Class" << "Class" << "Added Nested Class Under: P" << true;
    QTest::newRow("method text") << "Method" << "Class" << "Added Instance Method Under: P" << true;
    QTest::newRow("property text") << "Property" << "Mixin" << "Added Property Under: P" << true;
    // creation_parents accepts this pair although allowed_under answers false for it in
    // templatesAreWrittenExactly. The two rules are separate, and so is the case of an entry point
    // under a test module; changing one must not be expected to change the other.
    QTest::newRow("method under enum") << "Method" << "Enum" << "Added Instance Method Under: P" << true;
    QTest::newRow("entry under test module") << "Entry Point" << "Test Module" << "Added Entry Point under: P" << true;
    // The blank at the end belongs to the expected text, since QCOMPARE compares whole strings.
    QTest::newRow("mixin trailing blank") << "Mixin" << "Method" << "Please select a valid Class " << false;
    QTest::newRow("class wrong") << "Class" << "Class" << "Please Select a Valid Module" << false;
    QTest::newRow("dataclass wrong") << "Dataclass" << "Enum" << "Please select a valid Class" << false;
    QTest::newRow("function wrong") << "Generator" << "Class" << "Please Select a Valid Module" << false;
    QTest::newRow("property wrong") << "Property" << "Enum" << "Please Select a Valid Class" << false;
    QTest::newRow("nested wrong") << "Nested Class" << "Abstract" << "Please Select a Valid Class" << false;
}

// The parent is a root titled "P", which is the name the success texts must show. A refusal has to
// leave the list of children empty, not merely return null.
void TestItemCreation::creationUnderEveryParentKind() {
    QFETCH(QString, kind);
    QFETCH(QString, parent_kind);
    QFETCH(QString, expected);
    QFETCH(bool, created);
    Fixture f;
    BaseItem* parent = f.root(parent_kind, "P");
    f.select(parent);
    BaseItem* item = f.scene.create_item_of_kind(kind);
    QCOMPARE(f.status.last(), expected);
    QCOMPARE(item != nullptr, created);
    QCOMPARE(parent->children.size(), created ? 1 : 0);
    // Selection stays on the parent after a creation as well as after a refusal. Repeated calls
    // therefore add siblings rather than nesting each new item in the one before.
    QVERIFY(parent->isSelected());
}

// The refusal texts differ between kinds in wording and capitals, and are compared letter for
// letter.
void TestItemCreation::refusalsForMissingLockedOrSuppressedTarget_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("expected");
    QTest::newRow("class none") << "Class" << "none" << "Please Select an Item First";
    QTest::newRow("class locked") << "Class" << "locked" << "Item is Locked";
    QTest::newRow("class suppressed") << "Class" << "suppressed" << "Item is Suppressed";
    QTest::newRow("entry none") << "Entry Point" << "none" << "Please select an item first";
    QTest::newRow("entry locked") << "Entry Point" << "locked" << "Item is Lock";
    QTest::newRow("entry suppressed") << "Entry Point" << "suppressed" << "Item is Suppress";
    QTest::newRow("dataclass locked") << "Dataclass" << "locked" << "Item is Lock";
    QTest::newRow("dataclass suppressed") << "Dataclass" << "suppressed" << "Item is Suppress";
    QTest::newRow("nested locked") << "Nested Class" << "locked" << "Item is Lockeded";
    QTest::newRow("method suppressed") << "Method" << "suppressed" << "Item is Suppressed";
    QTest::newRow("function none") << "Function" << "none" << "Please select an item first";
    // a locked target is refused before its kind is looked at
    QTest::newRow("method locked module") << "Method" << "locked" << "Item is Locked";
}

void TestItemCreation::refusalsForMissingLockedOrSuppressedTarget() {
    QFETCH(QString, kind);
    QFETCH(QString, state);
    QFETCH(QString, expected);
    Fixture f;
    BaseItem* module = f.root("Module");
    // With "none" the module exists but is not selected, and both flags below stay false, so the
    // missing selection is the only ground for refusal.
    if (state != "none")
        f.select(module);
    // The flags are written after the selection, so the scene has to read them when the creation
    // is asked for, not when the item was selected.
    module->item_lock = state == "locked";
    module->item_suppress = state == "suppressed";
    QVERIFY(!f.scene.create_item_of_kind(kind));
    QCOMPARE(f.status.last(), expected);
    QVERIFY(module->children.isEmpty());
}

void TestItemCreation::newChildCarriesIdentityTemplateAndBecomesLast() {
    Fixture f;
    BaseItem* module = f.root("Module", "shapes");
    f.select(module);
    BaseItem* first = f.scene.add_class();
    BaseItem* cls = f.scene.add_class();
    // Both classes land under the module after a single select, in the order of the calls: a new
    // child goes to the end of the list.
    QCOMPARE(module->children, (QList<BaseItem*>{first, cls}));
    QCOMPARE(cls->title, QString("Untitle"));
    QCOMPARE(cls->icon_text, QString("C"));
    QCOMPARE(cls->code, QString("# class Untitle :\n"));
    QCOMPARE(cls->module_id, module->item_id());
    // A path lists the identifiers below the root. The module's own identifier is left out and
    // kept in module_id instead, so a class has "/cls" and its method "/cls/method".
    QCOMPARE(cls->path, "/" + cls->item_id());
    // Identifiers are exactly six lowercase hexadecimal digits.
    QVERIFY(QRegularExpression("^[0-9a-f]{6}$").match(cls->item_id()).hasMatch());
    QVERIFY(cls->item_id() != first->item_id());
    QVERIFY(!cls->created_at.isEmpty());
    f.select(cls);
    BaseItem* method = f.scene.add_instance_method();
    QCOMPARE(method->path, "/" + cls->item_id() + "/" + method->item_id());
    QCOMPARE(method->icon_text, QString("m"));
    // Positions are relative to the parent: children are indented by 25 and stand 47 apart. The
    // method is the first child of its class, at 47, although the class itself is the second child
    // of the module, at 2 * 47 = 94.
    QCOMPARE(method->pos(), QPointF(25, 47));
    QCOMPARE(cls->pos(), QPointF(25, 94));
    // under a folded class the new child is shown: the class opens
    cls->fold();
    // The class is still the selected item, so the static method goes into it while it is folded.
    BaseItem* second = f.scene.add_static_method();
    QVERIFY(!cls->is_folded);
    QVERIFY(second->isVisible());
}

void TestItemCreation::secondEntryPointIsSilentlyNotCreated() {
    Fixture f;
    BaseItem* module = f.root("Module");
    f.select(module);
    BaseItem* ep = f.scene.add_entry_point();
    QVERIFY(ep);
    QCOMPARE(ep->title, QString("Module Entry Point"));
    // Emptied so that the check after the second call sees only what that call reported. Unlike
    // the other refusals, this one returns null without a status text.
    f.status.clear();
    QVERIFY(!f.scene.add_entry_point());
    QVERIFY(f.status.isEmpty());
    QCOMPARE(module->children.size(), 1);
}

void TestItemCreation::connectionSelectedCountsAsNoSelection() {
    Fixture f;
    BaseItem* a = f.root("Module");
    BaseItem* b = f.root("Module");
    BaseItem* ca = f.child(a, "Class", "A");
    BaseItem* cb = f.child(b, "Class", "B");
    auto* c = new ConnectionItem(ca->right_node(), cb->left_node());
    f.scene.addItem(c);
    // Leaves the connection as the only selected item. The scene must look for a selected code
    // item, not just for a selection that isn't empty.
    f.scene.clearSelection();
    c->setSelected(true);
    QVERIFY(!f.scene.add_instance_method());
    QCOMPARE(f.status.last(), QString("Please select an item first"));
}

// Coordinates are rounded to the nearest multiple of 30, and a tie goes to the even multiple. 44 /
// 30 is 1.47, giving 30, and 46 / 30 is 1.53, giving 60. 45 / 30 = 1.5 and 75 / 30 = 2.5 both go
// to 2, so both give 60; rounding halves away from zero would turn 75 into 90. Likewise -1.5 goes
// to -2, giving -60, and -0.5 goes to 0.
void TestItemCreation::placementSnapsToTheGridTiesToEven_data() {
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<QPointF>("expected");
    QTest::newRow("44,46") << QPoint(44, 46) << QPointF(30, 60);
    QTest::newRow("45,75 ties to even") << QPoint(45, 75) << QPointF(60, 60);
    QTest::newRow("negative tie") << QPoint(-45, -15) << QPointF(-60, 0);
}

void TestItemCreation::placementSnapsToTheGridTiesToEven() {
    QFETCH(QPoint, click);
    QFETCH(QPointF, expected);
    QStringList status;
    CanvasView view([&](const QString& s) { status << s; });
    view.resize(800, 600);
    view.show();
    // The view must be on screen at its final size before scene points are turned into viewport
    // pixels, or the mouse events could land elsewhere.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    DesignScene* scene = view.design_scene();
    BaseItem* module = scene->add_module();
    QCOMPARE(status.last(), QString("Click to place new module"));
    QVERIFY(scene->is_placing);
    const QPoint at = view.mapFromScene(QPointF(click));
    // Viewport positions are whole pixels. If the point didn't survive the round trip, a tie such
    // as 45 would reach the scene as a slightly different number and the row would no longer test
    // ties.
    QCOMPARE(view.mapToScene(at), QPointF(click));
    QTest::mouseMove(view.viewport(), at);
    // The module follows the mouse already snapped, before the click. The click then ends the
    // placement and clears placing_item without shifting the module.
    QCOMPARE(module->pos(), expected);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QVERIFY(!scene->is_placing);
    QVERIFY(!scene->placing_item);
    QCOMPARE(module->pos(), expected);
    // later moves leave the placed module alone
    QTest::mouseMove(view.viewport(), at + QPoint(90, 90));
    QCOMPARE(module->pos(), expected);
    // A module is the root of its own tree: its path is a bare "/" and module_id is its own
    // identifier, which its children then carry as theirs.
    QCOMPARE(module->path, QString("/"));
    QCOMPARE(module->module_id, module->item_id());
    QCOMPARE(module->icon_text, QString("M"));
}

// Only one module can be in placement at a time, whichever of the two module kinds started it.
// Each kind refuses with its own wording. Escape also takes the unplaced module out of the scene,
// so no code item remains.
void TestItemCreation::secondModuleWhilePlacingIsRefusedAndEscapeCancels() {
    QStringList status;
    CanvasView view([&](const QString& s) { status << s; });
    DesignScene* scene = view.design_scene();
    QVERIFY(scene->add_test_module());
    QCOMPARE(status.last(), QString("Click to place new Test Module"));
    QVERIFY(!scene->add_module());
    QCOMPARE(status.last(), QString("Please Finish Placing the Current Module First"));
    QVERIFY(!scene->add_test_module());
    QCOMPARE(status.last(), QString("Please finish placing current module first"));
    view.handle_escape();
    QCOMPARE(status.last(), QString("Placement cancelled"));
    QVERIFY(scene->code_items().isEmpty());
    QVERIFY(!scene->is_placing);
}

// A move swaps the selected item with its neighbour in the parent's list and lays the rows out
// again, so order and position are checked together. At either end the list stays as it is and
// only the status text changes.
void TestItemCreation::siblingReordering() {
    Fixture f;
    BaseItem* module = f.root("Module");
    BaseItem* a = f.child(module, "Class", "A");
    BaseItem* b = f.child(module, "Class", "B");
    f.scene.move_item_up();
    QCOMPARE(f.status.last(), QString("Please select an item first"));
    f.select(module);
    f.scene.move_item_up();
    QCOMPARE(f.status.last(), QString("Cannot move root item"));
    f.scene.move_item_down();
    QCOMPARE(f.status.last(), QString("Cannot Move Root Item"));
    f.select(a);
    f.scene.move_item_up();
    QCOMPARE(f.status.last(), QString("Cannot move up (already at top)"));
    QCOMPARE(module->children, (QList<BaseItem*>{a, b}));
    f.scene.move_item_down();
    QCOMPARE(f.status.last(), QString("Moved A down"));
    QCOMPARE(module->children, (QList<BaseItem*>{b, a}));
    // A is now the second child, so it stands at 2 * 47 = 94; moving it back up returns it to 47.
    QCOMPARE(a->pos(), QPointF(25, 94));
    f.scene.move_item_down();
    QCOMPARE(f.status.last(), QString("Cannot move down (already at bottom)"));
    f.scene.move_item_up();
    QCOMPARE(f.status.last(), QString("Moved A up"));
    QCOMPARE(a->pos(), QPointF(25, 47));
    // below the root too
    BaseItem* m1 = f.child(a, "Method", "m1");
    BaseItem* m2 = f.child(a, "Method", "m2");
    f.select(m2);
    f.scene.move_item_up();
    QCOMPARE(a->children, (QList<BaseItem*>{m2, m1}));
    QCOMPARE(m2->pos(), QPointF(25, 47));
    QCOMPARE(m1->pos(), QPointF(25, 94));
}

// The expected values fit cutting the edge to a whole number first and then going down to a
// multiple of the grid. -45 goes down to -60, while -60 is already a multiple and stays. -0.5 is
// cut to 0 and -30.7 to -30, so there the start lies less than one unit after the edge. A grid of
// 0 counts as 1, which avoids dividing by zero.
void TestItemCreation::gridLinesStartAtOrBeforeTheEdge_data() {
    QTest::addColumn<double>("edge");
    QTest::addColumn<int>("grid");
    QTest::addColumn<qlonglong>("start");
    QTest::newRow("-45") << -45.0 << 30 << qlonglong(-60);
    QTest::newRow("-60 exact") << -60.0 << 30 << qlonglong(-60);
    QTest::newRow("45") << 45.0 << 30 << qlonglong(30);
    QTest::newRow("-0.5 truncates to 0") << -0.5 << 30 << qlonglong(0);
    QTest::newRow("-30.7") << -30.7 << 30 << qlonglong(-30);
    QTest::newRow("grid 0 taken as 1") << -7.0 << 0 << qlonglong(-7);
}

void TestItemCreation::gridLinesStartAtOrBeforeTheEdge() {
    QFETCH(double, edge);
    QFETCH(int, grid);
    QFETCH(qlonglong, start);
    QCOMPARE(DesignScene::grid_start(edge, grid), start);
}

void TestItemCreation::templatesAreWrittenExactly() {
    // spot checks of the trickier templates: escapes, blank lines, the one without a final break
    QCOMPARE(ItemKinds::default_code("Entry Point"), QString("#if __name__ == \"__main__\" :\n#    pass\n"));
    QVERIFY(ItemKinds::default_code("Descriptor").endsWith("#     delattr(obj, self.private_name))\n\n"));
    QVERIFY(ItemKinds::default_code("Decorator").endsWith("# add(3, 5)  # Calling add returned 8"));
    QVERIFY(ItemKinds::default_code("Abstract").contains("#         '''Show general guide'''\n"));
    QVERIFY(ItemKinds::default_code("Async Function").contains("\n\n## Usage\n"));
    // A kind added to all_kinds needs both a template and a badge; the message names the one that
    // lacks either.
    for (const QString& kind : ItemKinds::all_kinds()) {
        QVERIFY2(!ItemKinds::default_code(kind).isEmpty(), qPrintable(kind));
        QVERIFY2(!ItemKinds::badge(kind).isEmpty(), qPrintable(kind));
    }
    QVERIFY(ItemKinds::allowed_under("Method", "Class"));
    QVERIFY(!ItemKinds::allowed_under("Method", "Enum"));
    QVERIFY(!ItemKinds::allowed_under("Entry Point", "Test Module"));
    QVERIFY(DesignScene::OOP_RULE().value("Module").isEmpty());
}

// Records are taken from one scene and restored into a second one, where their identifiers are
// still free. The lock, third icon and fold are set before the class is saved, so the record must
// carry them.
void TestItemCreation::restoreItemAppliesDecorationsAndRefusesBadRecords() {
    Fixture f;
    BaseItem* module = f.root("Module");
    BaseItem* cls = f.child(module, "Class", "Shape");
    cls->item_lock = true;
    cls->set_third_icon("private");
    cls->is_folded = true;
    ordered_json mod_record = module->get_item_data();
    ordered_json cls_record = cls->get_item_data();
    ordered_json method_record = f.child(cls, "Method", "area")->get_item_data();

    Fixture g;
    // The module goes first: the class is restored without a parent pointer and finds its parent
    // by looking up the "parent_id" of its record among the items already in the scene.
    BaseItem* m2 = g.scene.restore_item(mod_record, nullptr, false);
    QVERIFY(m2);
    BaseItem* c2 = g.scene.restore_item(cls_record, nullptr, false); // parent found by "parent_id"
    QVERIFY(c2);
    QCOMPARE(c2->parent_base_item(), m2);
    // The lock is restored with its effects, not just as a flag: the item can't be dragged and
    // shows the lock icon.
    QVERIFY(!c2->flags().testFlag(QGraphicsItem::ItemIsMovable));
    QCOMPARE(c2->second_icon_file(), QString("lock.svg"));
    QCOMPARE(c2->third_icon_file(), QString("private.svg"));
    QVERIFY(c2->is_folded);
    BaseItem* me2 = g.scene.restore_item(method_record, c2, true);
    QVERIFY(me2);
    QVERIFY(!me2->isVisible()); // under a folded class
    { ordered_json now = c2->get_item_data(); for (auto& [k, v] : cls_record.items()) QVERIFY2(now[k] == v, k.c_str()); }

    // refusals: not an object, unknown kind, child without parent, module under an item,
    // and a duplicate identifier gets a fresh one
    QVERIFY(!g.scene.restore_item(ordered_json::array()));
    ordered_json bad = cls_record;
    bad["item_type"] = "Widget";
    QVERIFY(!g.scene.restore_item(bad));
    // a record whose parent is gone comes back as a root; a module always stands at the root
    bad = cls_record;
    bad["parent_id"] = "zzzzzz";
    BaseItem* orphan = g.scene.restore_item(bad);
    QVERIFY(orphan && !orphan->parent_base_item());
    BaseItem* module_again = g.scene.restore_item(mod_record, c2);
    QVERIFY(module_again && !module_again->parent_base_item());
    // The first restored class still holds this identifier, so the copy gets a new one, and
    // looking up the old identifier must still lead to the first class.
    BaseItem* dup = g.scene.restore_item(cls_record, m2);
    QVERIFY(dup);
    QVERIFY(dup->item_id() != c2->item_id());
    QCOMPARE(g.scene.item_by_id(c2->item_id()), c2);
}

void TestItemCreation::restoreConnectionNeedsBothItems() {
    Fixture f;
    BaseItem* a = f.child(f.root("Module"), "Class", "A");
    BaseItem* b = f.child(f.root("Module"), "Class", "B");
    // The record leaves out colour and width, so the defaults #282828 and 2 are expected below.
    // Line style is stored as the number of the Qt::PenStyle, where 2 is DashLine.
    ordered_json r = {{"connection_id", "conn_abcdef"}, {"from", a->item_id().toStdString()},
                      {"from_port", "right"},          {"to", b->item_id().toStdString()},
                      {"to_port", "left"},             {"line_style", 2}};
    ConnectionItem* c = f.scene.restore_connection(r);
    QVERIFY(c);
    QCOMPARE(c->start_node, a->right_node());
    QCOMPARE(c->end_node, b->left_node());
    QCOMPARE(c->line_style, Qt::DashLine);
    QCOMPARE(c->line_color, QColor("#282828"));
    QCOMPARE(c->line_width, 2);
    QCOMPARE(c->connection_id, QString("conn_abcdef"));
    r.erase("line_style");
    // An end that names no item in the scene makes the whole restore return null, rather than a
    // connection with one loose end.
    r["to"] = "nobody";
    QVERIFY(!f.scene.restore_connection(r));
    r["to"] = b->item_id().toStdString();
    // A value of the wrong type is treated like a missing one: the width falls back to 2 and the
    // connection is still made. The style, erased above, falls back to a solid line.
    r["line_width"] = "wide";
    ConnectionItem* d = f.scene.restore_connection(r);
    QCOMPARE(d->line_style, Qt::SolidLine);
    QCOMPARE(d->line_width, 2);
}

void TestItemCreation::syncAppendsConnectionRecords() {
    Fixture f;
    BaseItem* a = f.child(f.root("Module"), "Class", "A");
    BaseItem* b = f.child(f.root("Module"), "Class", "B");
    // drawn from A's left port to B's right port, saved as right -> left
    auto* c = new ConnectionItem(a->left_node(), nullptr, "left");
    f.scene.addItem(c);
    // This connection never gets an end node, so sync must leave it out; that is why one record is
    // expected from two connections.
    auto* open = new ConnectionItem(b->left_node(), nullptr);
    f.scene.addItem(open);
    // Completes the first connection. Its record keeps A as "from" but names the ports right and
    // left, whichever sides the line was drawn between.
    c->set_end_node(b->right_node(), "right");
    f.scene.sync_dict_from_scene();
    const ordered_json& links = f.scene.project_dict["connections_list"];
    QCOMPARE(links.size(), size_t(1));
    // ordered_json keeps keys in insertion order, so comparing the lists fixes the order in which
    // the fields are written as well as their names.
    QStringList keys;
    for (auto it = links[0].begin(); it != links[0].end(); ++it)
        keys << QString::fromStdString(it.key());
    QCOMPARE(keys, (QStringList{"connection_id", "from", "from_port", "to", "to_port", "line_color", "line_width",
                                "line_style", "straight_len"}));
    QCOMPARE(links[0]["from"].get<std::string>(), a->item_id().toStdString());
    QCOMPARE(links[0]["from_port"].get<std::string>(), std::string("right"));
    QCOMPARE(links[0]["to_port"].get<std::string>(), std::string("left"));
    QCOMPARE(links[0]["line_color"].get<std::string>(), std::string("#282828"));
    QCOMPARE(links[0]["line_style"].get<int>(), 1);
    // Two modules and two classes; connections are not counted among the items.
    QCOMPARE(f.scene.project_dict["items"].size(), size_t(4));
}

void TestItemCreation::messageDialogGoesThroughDialogs() {
    ScriptedDialogs d;
    Fixture f;
    // The answer has to be planned before the dialog is asked for. Yes makes the question return
    // true and No makes it false.
    d.plan_button(QMessageBox::Yes);
    QVERIFY(f.scene.show_message_dialog("T", "Sure?", "question"));
    d.plan_button(QMessageBox::No);
    QVERIFY(!f.scene.show_message_dialog("T", "Sure?", "question"));
    // An error is shown as a critical box and returns true without a planned button. The details
    // are joined into the box's text. A type the scene doesn't know, such as "other" below, ends
    // up as an information box.
    QVERIFY(f.scene.show_message_dialog("Oops", "Bad", "error", "details"));
    QCOMPARE(d.last().kind, QString("critical"));
    QCOMPARE(d.last().title, QString("Oops"));
    QVERIFY(d.last().text.contains("details"));
    f.scene.show_message_dialog("W", "w", "warning");
    QCOMPARE(d.last().kind, QString("warning"));
    f.scene.show_message_dialog("I", "i", "other");
    QCOMPARE(d.last().kind, QString("information"));
}

void TestItemCreation::editorClosingIsPassedOnUnderTheScenesName() {
    Fixture f;
    // The spy is connected after the fixture's scene, so the scene handles the outer message first
    // and sends its own from within. That inner message therefore reaches the spy first, at index
    // 0, and the outer one second. Creating the spy before the fixture would turn the order round.
    QSignalSpy spy(&get_bus(), &Bus::data);
    get_bus().send("CodeEditorWindow", "remove_code_operations", QString("abc123"));
    QCOMPARE(spy.size(), 2);
    const BusMessage inner = spy[0][0].value<BusMessage>(); // delivered inside the outer one
    QCOMPARE(inner.channel, QString("DesignScene"));
    QCOMPARE(inner.command, QString("remove_code_operations"));
    QCOMPARE(inner.payload.toString(), QString("abc123"));
}

// The class is declared in a .cpp file, so its generated moc code has to be included here, after
// the declaration, for the Q_OBJECT class to link.
QTEST_MAIN(TestItemCreation)
#include "tst_item_creation.moc"
