/*
 * Drives a CanvasView with simulated keys, clicks, wheel turns and drags, then checks the view's
 * fields, item positions, scroll bars and status texts. All tests but the large-design one build a
 * fresh ViewFixture, whose two small module trees give the layout numbers used below. An action is
 * judged by the last text in f.status, by the tree and ports it leaves, or by messages caught on
 * the global bus. Because get_bus() is shared, a spy also records messages from setup steps made
 * after it, so tests create or clear it just before the action they measure.
 */
#include "CanvasFixture.h"
#include "ScriptedDialogs.h"

#include "canvas/BaseItem.h"
#include "canvas/CanvasView.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "canvas/NodeItem.h"
#include "core/Bus.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWheelEvent>


class TestCanvasView : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots and redirects QStandardPaths to test locations, so the
    // user's own settings and data are neither read nor written.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void wheelZoomStaysWithinLimits();
    void zoomToFitShowsEveryItem();
    void zoomStepsWorkAfterFittingALargeDesign();
    void hoverLightsOnlyTheItemUnderThePointer();
    void middleButtonPans();
    void clickOnEmptySpaceTellsTheInspector();
    void moveModeRefusals_data();
    void moveModeRefusals();
    void validMoveUpdatesModuleIdsAndPaths();
    void moveModeKeyTogglesAndConnectionModeEnds();
    void connectionModeRules();
    void deleteKeyRemovesSelectedConnection();
    void clipboardKeysNeedExactlyCtrl_data();
    void clipboardKeysNeedExactlyCtrl();
    void ctrlZAsksTheWindowToUndoWhateverIsSelected();
    void f2FoldsAndTheLayoutClosesTheGap();
    void arrowsScrollByScrollStep();
    void draggingAModuleSnapsToTheGrid();
    void escapeLeavesModesInOrder();
};

// Zoom starts at 1 and each notch multiplies or divides it by 1.15. Eleven notches in give about
// 4.65; a twelfth would give about 5.35, so it is refused whole rather than clamped to the limit.
void TestCanvasView::wheelZoomStaysWithinLimits() {
    ViewFixture f;
    for (int i = 0; i < 11; ++i)
        f.wheel(120);
    QVERIFY(qAbs(f.view.zoom - std::pow(1.15, 11)) < 1e-9);
    const double at_max = f.view.transform().m11();
    f.wheel(120); // 1.15^12 is above 5
    QVERIFY(qAbs(f.view.zoom - std::pow(1.15, 11)) < 1e-9);
    QCOMPARE(f.view.transform().m11(), at_max);
    // Twenty-two notches cancel the eleven above and go eleven below 1, to about 0.215. One more
    // would give about 0.187 and is refused, so the lower limit lies between those two.
    for (int i = 0; i < 22; ++i)
        f.wheel(-120);
    QVERIFY(qAbs(f.view.zoom - std::pow(1.15, -11)) < 1e-9);
    f.wheel(-120);
    QVERIFY(qAbs(f.view.zoom - std::pow(1.15, -11)) < 1e-9);
    QVERIFY(qAbs(f.view.transform().m11() - std::pow(1.15, -11)) < 1e-9);
    // outside the limits after zoom to fit, a step that stays outside is refused
    f.view.zoom = 0.1;
    // Only the zoom field was written, so the transform still has its former scale. Comparing both
    // shows that a refused step touches neither of them.
    const double before = f.view.transform().m11();
    f.wheel(-120);
    QCOMPARE(f.view.zoom, 0.1);
    QCOMPARE(f.view.transform().m11(), before);
    // and a step back towards them is taken
    f.wheel(120);
    // 0.115 is still below the lower limit, yet the step is accepted because it leads towards the
    // allowed range. Without that exception a fitted view could not be zoomed in again.
    QVERIFY(qAbs(f.view.zoom - 0.1 * 1.15) < 1e-9);
}

void TestCanvasView::zoomToFitShowsEveryItem() {
    ViewFixture f;
    f.m2->setPos(3000, 2000);
    f.a->fold(); // hidden items count too
    QTest::keyClick(&f.view, Qt::Key_F);
    QCOMPARE(f.view.zoom, f.view.transform().m11());
    QVERIFY(f.view.zoom < 1);
    // Moving the second module to (3000, 2000) forces a scale below 1. Each item's rectangle is
    // then mapped to viewport pixels and must lie fully inside; a failure prints the title of the
    // item that sticks out.
    const QRect vp = f.view.viewport()->rect();
    for (BaseItem* item : f.scene->code_items()) {
        const QRect r = f.view.mapFromScene(item->sceneBoundingRect()).boundingRect();
        QVERIFY2(vp.contains(r), qPrintable(item->title));
    }
    // an empty canvas centres on the origin
    CanvasView empty{[](const QString&) {}};
    // With no items there is no rectangle to derive a scale from, so the zoom is expected to be
    // exactly 1. The callback passed to the view discards its text.
    empty.resize(400, 300);
    empty.zoom_to_fit();
    QCOMPARE(empty.zoom, 1.0);
}

// As users build them: modules of a hundred items (ten classes of nine methods) side by
// side, in one row that reaches past the scene's own area.
static void large_design(DesignScene& scene, int count) {
    // Counts every item made, and each loop tests it, so exactly count items result even when the
    // last module is cut short. A full module has 1 + 10 + 90 = 101 items, so 20000 gives 198 full
    // modules and one holding a module and a class.
    int made = 0;
    for (int m = 0; made < count; ++m) {
        auto* module = new BaseItem("Module", nullptr, QString("module_%1").arg(m));
        // Ids are six hex digits counted up from 100000, so they are unique and of equal length:
        // the first is 100000 and, for 20000 items, the last is 104e1f.
        module->set_item_id(QString("%1").arg(0x100000 + made++, 6, 16, QChar('0')));
        module->module_id = module->item_id();
        module->setPos(m * 260.0, 0);
        scene.addItem(module);
        for (int c = 0; c < 10 && made < count; ++c) {
            auto* cls = new BaseItem("Class", module, QString("Class%1").arg(c));
            cls->set_item_id(QString("%1").arg(0x100000 + made++, 6, 16, QChar('0')));
            module->add_child(cls, false);
            for (int i = 0; i < 9 && made < count; ++i) {
                auto* method = new BaseItem("Method", cls, QString("method_%1").arg(i));
                method->set_item_id(QString("%1").arg(0x100000 + made++, 6, 16, QChar('0')));
                cls->add_child(method, false);
            }
        }
        // Laid out once after the whole subtree is attached; the add_child calls above pass false,
        // so positions should not be relied on before this call.
        module->_rebuild_tree();
    }
}

void TestCanvasView::zoomStepsWorkAfterFittingALargeDesign() {
    CanvasView view{[](const QString&) {}};
    view.resize(1200, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The 199 modules stand 260 apart, so the last begins at x = 198 * 260 = 51480. Fitting that
    // into a view 1200 pixels wide needs a scale far below zoom_min, which is the case under test.
    large_design(*view.design_scene(), 20000);
    QTest::keyClick(&view, Qt::Key_F);
    const double fit = view.zoom;
    QVERIFY2(fit < view.zoom_min, qPrintable(QString::number(fit)));

    // the items are framed, not the scene with the origin marker beside them
    QRectF items;
    // The expected frame is built from each item's row rectangle, independently of the view's own
    // calculation, so the two can disagree if the view frames something else.
    for (BaseItem* item : view.design_scene()->code_items())
        items |= QRectF(item->scenePos(), QSizeF(BaseItem::ROW_WIDTH, BaseItem::ROW_HEIGHT));
    const QPointF shown = view.mapToScene(view.viewport()->rect().center());
    // The distance is in scene units; multiplying by fit turns it into screen pixels. At a fit of
    // 0.025, for example, the 4 pixels allowed are 160 scene units, which leaves room for
    // whole-pixel scrolling.
    QVERIFY2(QLineF(shown, items.center()).length() * fit < 4,
             qPrintable(QString("%1,%2 for %3,%4").arg(shown.x()).arg(shown.y()).arg(items.center().x())
                            .arg(items.center().y())));

    QTest::keyClick(&view, Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(qAbs(view.zoom - fit * view.zoom_step) < 1e-9);
    QCOMPARE(view.transform().m11(), view.zoom);
    auto wheel = [&view](int dy) {
        const QPoint p = view.viewport()->rect().center();
        QWheelEvent ev(p, view.viewport()->mapToGlobal(p), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &ev);
    };
    wheel(120);
    QVERIFY(view.zoom > fit * view.zoom_step);
    // The key and the wheel have zoomed in two steps, so two steps out return to fit. Both are
    // taken although they end below zoom_min; the third is refused because it would pass the
    // fitted scale.
    wheel(-120);
    wheel(-120);
    QVERIFY(qAbs(view.zoom - fit) < 1e-9); // back to the whole design
    wheel(-120);
    QVERIFY(qAbs(view.zoom - fit) < 1e-9); // and no further out than it
}

void TestCanvasView::hoverLightsOnlyTheItemUnderThePointer() {
    ViewFixture f;
    // Collects every hovered item instead of asking one, so a parent that stays lit beside its
    // child makes the comparison fail. Qt counts a parent as hovered while the pointer is over its
    // child, so the items have to sort this out themselves.
    auto hovered = [&f] {
        QStringList titles;
        for (BaseItem* item : f.scene->code_items())
            if (item->is_hovered())
                titles << item->title;
        return titles;
    };
    QTest::mouseMove(f.view.viewport(), f.centre_of(f.a1));
    QTRY_COMPARE(hovered(), QStringList{"a1"});
    // Goes from a child back to its own parent. Qt sends the parent no new enter event here, since
    // it never left it, so the highlight must return by other means. QTRY_COMPARE waits because
    // hover changes arrive through the event loop.
    QTest::mouseMove(f.view.viewport(), f.centre_of(f.a));
    QTRY_COMPARE(hovered(), QStringList{"A"});
    QTest::mouseMove(f.view.viewport(), f.centre_of(f.a2));
    QTRY_COMPARE(hovered(), QStringList{"a2"});
    QTest::mouseMove(f.view.viewport(), f.centre_of(f.m1));
    QTRY_COMPARE(hovered(), QStringList{"one"});
    QTest::mouseMove(f.view.viewport(), f.at(QPointF(-3000, -3000)));
    QTRY_COMPARE(hovered(), QStringList{});
}

void TestCanvasView::middleButtonPans() {
    ViewFixture f;
    const int h = f.view.horizontalScrollBar()->value();
    const int v = f.view.verticalScrollBar()->value();
    const QPoint start(600, 400);
    QTest::mousePress(f.view.viewport(), Qt::MiddleButton, {}, start);
    QVERIFY(f.view.panning);
    // Built by hand so that the event reports the middle button as held while no button changes.
    // Dragging by (40, 25) pulls the canvas along with the pointer, which lowers the scroll bar
    // values by the same amounts.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(40, 25)), f.view.viewport()->mapToGlobal(QPointF(start + QPoint(40, 25))),
                     Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(f.view.viewport(), &move);
    QCOMPARE(f.view.horizontalScrollBar()->value(), h - 40);
    QCOMPARE(f.view.verticalScrollBar()->value(), v - 25);
    QTest::mouseRelease(f.view.viewport(), Qt::MiddleButton, {}, start + QPoint(40, 25));
    QVERIFY(!f.view.panning);
}

void TestCanvasView::clickOnEmptySpaceTellsTheInspector() {
    ViewFixture f;
    QSignalSpy spy(&get_bus(), &Bus::data);
    f.click(f.centre_of(f.a));
    QVERIFY(f.a->isSelected());
    // Flattens each caught message to "channel:command", in the order sent, so a whole exchange
    // can be compared as one list.
    auto commands = [&] {
        QStringList out;
        for (const auto& args : spy)
            out << args[0].value<BusMessage>().channel + ":" + args[0].value<BusMessage>().command;
        return out;
    };
    QVERIFY(!commands().contains("Canvas:click on empty space"));
    QVERIFY(commands().contains("BaseItem:dock"));
    spy.clear();
    f.click(f.at(QPointF(-1000, 300)));
    QVERIFY(f.scene->selectedItems().isEmpty());
    // An exact comparison: clearing the selection must not put a second message on the bus.
    QCOMPARE(commands(), QStringList{"Canvas:click on empty space"});
}

void TestCanvasView::moveModeRefusals_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("method onto enum") << "a1" << "e"
                                      << "The relationship between the source and destination items does not comply "
                                         "with OOP rules.";
    QTest::newRow("module never moves") << "m1" << "m2"
                                        << "The relationship between the source and destination items does not "
                                           "comply with OOP rules.";
    // Type rules allow an Abstract under an Abstract, so this row and the next get past them and
    // reach the checks for the item itself and for a cycle.
    QTest::newRow("abstract onto itself") << "ab" << "ab" << "Cannot move to itself";
    QTest::newRow("into own descendant") << "ab" << "abc" << "Cannot Move to a Descendant (Would Create a Cycle)";
    QTest::newRow("already there") << "a1" << "a" << "Already a Child of Target";
}

void TestCanvasView::moveModeRefusals() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    ViewFixture f;
    BaseItem* ab = f.child(f.m1, "Abstract", "Ab");
    BaseItem* abc = f.child(ab, "Abstract", "Inner"); // an Abstract may stand under an Abstract
    f.view.centerOn(-300, -100);
    // The data rows exist before any fixture does, so they name items by text, and this table
    // turns the names into the items of the current run.
    QHash<QString, BaseItem*> by{{"a1", f.a1}, {"a", f.a}, {"e", f.e}, {"m1", f.m1}, {"m2", f.m2}, {"ab", ab},
                                 {"abc", abc}};
    const QString before = f.a1->path;
    QTest::keyClick(&f.view, Qt::Key_M);
    QVERIFY(f.view.move_mode);
    QCOMPARE(f.status.last(), QString("Move Mode: Select Source Item, Then Select Target Item..."));
    f.click(f.centre_of(by[source]));
    QCOMPARE(f.status.last(), "Source selected: " + by[source]->title);
    QVERIFY(by[source]->is_highlighted());
    f.click(f.centre_of(by[target]));
    // Looked up with contains because the refusal is reported after it and is by then the last
    // text.
    QVERIFY(f.status.contains("Target selected: " + by[target]->title));
    QCOMPARE(f.status.last(), expected);
    QVERIFY(!f.view.move_mode);
    QVERIFY(!by[source]->is_highlighted());
    // Checked for every row, including those that move something else: a refusal must leave the
    // tree alone and still end move mode and remove the highlight.
    QCOMPARE(f.a1->path, before);
    QCOMPARE(f.a1->parent_base_item(), f.a);
}

void TestCanvasView::validMoveUpdatesModuleIdsAndPaths() {
    ViewFixture f;
    // One link hangs on the class that moves and one on its method, so their different fates show.
    // The checks below read the ports' lists and never touch link_a again, so they hold even if
    // the move destroys it.
    auto* link_a = new ConnectionItem(f.a->right_node(), f.c->left_node());
    f.scene->addItem(link_a);
    auto* link_a1 = new ConnectionItem(f.a1->right_node(), f.c1->left_node());
    f.scene->addItem(link_a1);
    QTest::keyClick(&f.view, Qt::Key_M);
    f.click(f.centre_of(f.a));
    // a left press in move mode never selects
    QVERIFY(!f.a->isSelected());
    f.click(f.centre_of(f.m2));
    QCOMPARE(f.status.last(), QString("Moved 'A' under 'two'"));
    QCOMPARE(f.a->parent_base_item(), f.m2);
    // A moved item is appended after its new siblings, which decides the row it gets in the layout
    // below.
    QCOMPARE(f.m2->children.last(), f.a);
    QVERIFY(!f.m1->children.contains(f.a));
    for (BaseItem* item : {f.a, f.a1, f.a2})
        QCOMPARE(item->module_id, f.m2->item_id());
    // A path starts below the module and joins ids with slashes: "/A" for the class and "/A/a1"
    // for its method, with ids in place of the names. The move therefore has to rewrite the whole
    // subtree, not just A.
    QCOMPARE(f.a->path, "/" + f.a->item_id());
    QCOMPARE(f.a1->path, f.a->path + "/" + f.a1->item_id());
    // the class's own connections go; its method's stay
    QVERIFY(f.a->right_node()->connections.isEmpty());
    QVERIFY(f.c->left_node()->connections.isEmpty());
    QCOMPARE(f.a1->right_node()->connections.size(), 1);
    // both trees are laid out again
    QCOMPARE(f.b->pos(), QPointF(25, 47));
    // Rows are 47 apart and children indented by 25, relative to the parent. In the target module
    // C takes the row at 47 and c1 the one at 94, so the enum is at 141 and A follows at 188. In
    // the old module B rises from 188 to 47, as A and its two methods took three rows.
    QCOMPARE(f.e->pos(), QPointF(25, 141));
    QCOMPARE(f.a->pos(), QPointF(25, 188));
    // a move out of a class closes the gap there too
    QTest::keyClick(&f.view, Qt::Key_M);
    f.click(f.centre_of(f.c1));
    f.click(f.centre_of(f.a));
    QCOMPARE(f.c1->parent_base_item(), f.a);
    QVERIFY(f.c->children.isEmpty());
    // With c1 gone the enum moves up one row, from 141 to 94. c1 is now placed relative to A,
    // behind a1 at 47 and a2 at 94, hence 141.
    QCOMPARE(f.e->pos(), QPointF(25, 94));
    QCOMPARE(f.c1->pos(), QPointF(25, 141));
    QCOMPARE(f.c1->module_id, f.m2->item_id());
    // the record a save writes follows
    QCOMPARE(QString::fromStdString(f.a->get_item_data()["parent_id"].get<std::string>()), f.m2->item_id());
    QVERIFY(!f.view.move_mode);
}

void TestCanvasView::moveModeKeyTogglesAndConnectionModeEnds() {
    ViewFixture f;
    f.view.start_connection_mode();
    QCOMPARE(f.status.last(), QString("Connection Mode: Click Source Port, Then Target Port (Press ESC to Exit)"));
    f.click(f.port(f.a1->right_node()));
    QVERIFY(f.view.current_connection);
    // any modifier: M still toggles
    QTest::keyClick(&f.view, Qt::Key_M, Qt::ShiftModifier);
    QVERIFY(f.view.move_mode);
    QVERIFY(!f.view.connection_mode);
    // The half-drawn connection has to be dropped with the mode, and the source port must not keep
    // it in its list.
    QVERIFY(!f.view.current_connection);
    QVERIFY(f.a1->right_node()->connections.isEmpty());
    QTest::keyClick(&f.view, Qt::Key_M);
    QVERIFY(!f.view.move_mode);
}

void TestCanvasView::connectionModeRules() {
    ViewFixture f;
    f.view.start_connection_mode();
    f.click(f.port(f.m1->right_node()));
    QCOMPARE(f.status.last(), QString("Cannot connect to Module or Test Module"));
    // A refused source leaves no start port behind, and the mode stays on, so the next click can
    // choose another source.
    QVERIFY(!f.view.start_node);

    f.click(f.port(f.a1->right_node()));
    QCOMPARE(f.view.start_node, f.a1->right_node());
    QCOMPARE(f.view.start_node_module, f.m1->item_id());
    ConnectionItem* drawing = f.view.current_connection;
    QVERIFY(drawing && !drawing->end_node);
    // the loose end follows the mouse, snapping to a port nearby
    QTest::mouseMove(f.view.viewport(), f.port(f.c1->left_node()) + QPoint(5, 3));
    // The pointer is (5, 3) away, about 5.8 pixels, yet the loose end is at the exact port centre,
    // so snapping replaces the pointer position instead of adding to it.
    QCOMPARE(*drawing->temp_pos, f.c1->left_node()->scene_center());
    f.click(f.port(f.a1->right_node())); // the same port again: ignored
    QCOMPARE(f.view.current_connection, drawing);

    f.click(f.port(f.c1->left_node()));
    QCOMPARE(f.status.last(), QString("Connection Created"));
    QCOMPARE(drawing->end_node, f.c1->left_node());
    QVERIFY(f.a1->right_node()->has_connection_to(f.c1->left_node()));
    QVERIFY(f.view.connection_mode);
    QVERIFY(!f.view.start_node);

    // the reverse direction already exists
    f.click(f.port(f.c1->left_node()));
    // Duplicates are judged without regard to direction: c1 to a1 is refused because a1 to c1
    // exists. Mode stays on, unlike the refusal further down.
    f.click(f.port(f.a1->right_node()));
    QCOMPARE(f.status.last(), QString("Connection Already Exists Between These Items"));
    QVERIFY(f.view.connection_mode);
    QCOMPARE(f.c1->left_node()->connections.size(), 1);

    // the same module ends connection mode
    f.click(f.port(f.a2->right_node()));
    f.click(f.port(f.b->left_node()));
    QCOMPARE(f.status.last(), QString("Cannot Connect Items From the Same Module"));
    QVERIFY(!f.view.connection_mode);
    QVERIFY(f.a2->right_node()->connections.isEmpty());
    // Copies the scene into project_dict, which is not read before this call. Only the one valid
    // connection may appear there; refused attempts must leave no record.
    f.scene->sync_dict_from_scene();
    QCOMPARE(f.scene->project_dict["connections_list"].size(), size_t(1));
}

void TestCanvasView::deleteKeyRemovesSelectedConnection() {
    ViewFixture f;
    auto* link = new ConnectionItem(f.a->right_node(), f.c->left_node());
    f.scene->addItem(link);
    QTest::keyClick(&f.view, Qt::Key_Delete); // nothing selected: nothing happens
    // Tells a key that was ignored from one that was handled, since handling it would have left a
    // text.
    QVERIFY(f.status.isEmpty());
    link->setSelected(true);
    QTest::keyClick(&f.view, Qt::Key_Delete);
    QCOMPARE(f.status.last(), QString("Connection deleted"));
    QVERIFY(f.a->right_node()->connections.isEmpty());
    QVERIFY(f.c->left_node()->connections.isEmpty());
    QVERIFY(f.scene->connections().isEmpty());
}

void TestCanvasView::clipboardKeysNeedExactlyCtrl_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expected");
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("cut none") << int(Qt::Key_X) << "" << ctrl << "Select an item to cut first!";
    QTest::newRow("cut link") << int(Qt::Key_X) << "link" << ctrl << "Please select a valid BaseItem!";
    QTest::newRow("cut locked") << int(Qt::Key_X) << "locked" << ctrl << "Cannot cut a locked or suppressed item!";
    QTest::newRow("copy none") << int(Qt::Key_C) << "" << ctrl << "Select an item to copy first!";
    QTest::newRow("copy link") << int(Qt::Key_C) << "link" << ctrl << "Please select a valid BaseItem!";
    QTest::newRow("copy suppressed") << int(Qt::Key_C) << "suppressed" << ctrl
                                     << "Cannot copy a locked or suppressed item!";
    QTest::newRow("paste none") << int(Qt::Key_V) << "" << ctrl << "Select a target item to paste under!";
    QTest::newRow("paste link") << int(Qt::Key_V) << "link" << ctrl << "Please select a valid target BaseItem!";
    QTest::newRow("paste locked") << int(Qt::Key_V) << "locked" << ctrl
                                  << "Cannot paste under a locked or suppressed item!";
    QTest::newRow("copy plain item") << int(Qt::Key_C) << "plain" << ctrl << "Item \"A\" copied with all children";
    // Nothing is selected on purpose. If the shortcut fired anyway, it would report "Select an
    // item to copy first!", so an empty status proves that the key was ignored. The next row uses
    // the same trick for cut.
    QTest::newRow("ctrl+shift+c is no copy") << int(Qt::Key_C) << "" << int(Qt::ControlModifier | Qt::ShiftModifier)
                                             << "";
    QTest::newRow("plain x is no cut") << int(Qt::Key_X) << "" << int(Qt::NoModifier) << "";
}

void TestCanvasView::clipboardKeysNeedExactlyCtrl() {
    QFETCH(int, key);
    QFETCH(QString, selection);
    QFETCH(int, modifiers);
    QFETCH(QString, expected);
    ViewFixture f;
    auto* link = new ConnectionItem(f.a->right_node(), f.c->left_node());
    f.scene->addItem(link);
    if (selection == "link")
        link->setSelected(true);
    else if (!selection.isEmpty()) {
        // Both flags are set from the selection name: "locked" and "suppressed" turn on one each,
        // and "plain" leaves both off, so the copy goes through.
        f.a->item_lock = selection == "locked";
        f.a->item_suppress = selection == "suppressed";
        f.a->setSelected(true);
    }
    QTest::keyClick(&f.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // last() must not be called on an empty list, so no status at all is compared as an empty
    // string.
    QCOMPARE(f.status.isEmpty() ? QString() : f.status.last(), expected);
}

void TestCanvasView::ctrlZAsksTheWindowToUndoWhateverIsSelected() {
    ViewFixture f;
    QSignalSpy spy(&get_bus(), &Bus::data);
    QTest::keyClick(&f.view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(spy.size(), 1);
    const BusMessage m = spy[0][0].value<BusMessage>();
    QCOMPARE(m.channel, QString("Canvas"));
    QCOMPARE(m.command, QString("undo"));
    spy.clear();
    f.a->setSelected(true);
    QTest::keyClick(&f.view, Qt::Key_Z, Qt::ControlModifier); // the newest change, whatever is selected
    // Exactly one message again: selecting the item in code adds none to the bus, and the
    // selection does not redirect the undo.
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy[0][0].value<BusMessage>().command, QString("undo"));
}

void TestCanvasView::f2FoldsAndTheLayoutClosesTheGap() {
    ViewFixture f;
    f.click(f.centre_of(f.a));
    QTest::keyClick(&f.view, Qt::Key_F2);
    QCOMPARE(f.status.last(), QString("Toggled 1 item(s)"));
    QVERIFY(f.a->is_folded);
    // Folding hides a1 and a2, two rows of 47, so B rises from 188 to 94. Unfolding has to restore
    // both B and the hidden rows.
    QCOMPARE(f.b->pos(), QPointF(25, 94));
    QVERIFY(!f.a1->isVisible());
    QTest::keyClick(&f.view, Qt::Key_F2);
    QCOMPARE(f.b->pos(), QPointF(25, 188));
    // Scene offsets add up over the nesting: A stands at (25, 47) in the module and a2 at (25, 94)
    // in A, together (50, 141).
    QCOMPARE(f.a2->scenePos(), f.m1->scenePos() + QPointF(50, 141));
}

void TestCanvasView::arrowsScrollByScrollStep() {
    ViewFixture f;
    f.view.scroll_step = 40;
    const int v = f.view.verticalScrollBar()->value();
    const int h = f.view.horizontalScrollBar()->value();
    QTest::keyClick(&f.view, Qt::Key_Down);
    QCOMPARE(f.view.verticalScrollBar()->value(), v + 40);
    QTest::keyClick(&f.view, Qt::Key_Up);
    QTest::keyClick(&f.view, Qt::Key_Up);
    // One step down and two up: 40 - 80 leaves the bar 40 below its first value, so the test
    // covers scrolling past the starting point.
    QCOMPARE(f.view.verticalScrollBar()->value(), v - 40);
    QTest::keyClick(&f.view, Qt::Key_Right);
    QCOMPARE(f.view.horizontalScrollBar()->value(), h + 40);
    QTest::keyClick(&f.view, Qt::Key_Left);
    QCOMPARE(f.view.horizontalScrollBar()->value(), h);
}

void TestCanvasView::draggingAModuleSnapsToTheGrid() {
    ViewFixture f;
    f.m2->setPos(0, 0);
    f.m1->setPos(-600, 0);
    auto* link = new ConnectionItem(f.a->right_node(), f.c->left_node());
    f.scene->addItem(link);
    // A point in the module's row away from its ports, which sit at the side edges. A press on a
    // port would begin a connection instead of a drag.
    const QPointF grab(10, 10);
    QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, f.at(grab));
    QTest::mouseMove(f.view.viewport(), f.at(grab + QPointF(44, 46)));
    QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, f.at(grab + QPointF(44, 46)));
    // Positions snap to the nearest multiple of 30. The offset (44, 46) is just either side of 45,
    // so 44 goes down to 30 and 46 up to 60.
    QCOMPARE(f.m2->pos(), QPointF(30, 60));
    QCOMPARE(link->end_pos, f.c->left_node()->scene_center());
    // a locked module stays and says why in the main status bar
    QSignalSpy spy(&get_bus(), &Bus::data);
    f.m2->item_lock = true;
    const QPointF at = f.m2->pos() + QPointF(10, 10);
    QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, f.at(at));
    QTest::mouseMove(f.view.viewport(), f.at(at + QPointF(90, 90)));
    QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, f.at(at + QPointF(90, 90)));
    QCOMPARE(f.m2->pos(), QPointF(30, 60));
    // The spy was created after the first drag, so its first message comes from the locked one.
    // The text to show is the first entry in the payload list.
    const BusMessage first = spy[0][0].value<BusMessage>();
    QCOMPARE(first.command, QString("statusbar"));
    QCOMPARE(first.payload.toList().value(0).toString(), QString("The item is locked, you must unlock it first."));
}

void TestCanvasView::escapeLeavesModesInOrder() {
    ViewFixture f;
    f.view.start_connection_mode();
    f.view.activate_move_mode(); // ends connection mode
    f.view.start_connection_mode(); // both on now
    f.a->setSelected(true);
    // Starting connection mode does not end move mode, which is how both come to be on. Escape
    // handles modes before the selection, and the move mode text is the last one reported.
    f.view.handle_escape(); // one press ends both, and the selection stays
    QVERIFY(!f.view.connection_mode);
    QVERIFY(!f.view.move_mode);
    QVERIFY(f.a->isSelected());
    QCOMPARE(f.status.last(), QString("Move mode cancelled"));
    f.a->setSelected(true);
    f.a->_set_highlight(true);
    // With no mode left, the same call now clears the selection and the highlight. These are
    // separate states, so both are set first and both checked.
    f.view.handle_escape();
    QVERIFY(f.scene->selectedItems().isEmpty());
    QVERIFY(!f.a->is_highlighted());
}

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is declared in this source and not in a header.
QTEST_MAIN(TestCanvasView)
#include "tst_canvas_view.moc"
