/*
 * Checks how canvas items place themselves as an indented list, and what folding does to
 * positions, visibility, selection and status messages. Each test builds a fresh example tree,
 * acts on its items directly or through the scene, and compares the result with fixed coordinates
 * or message texts. Messages sent through the scene's status callback collect in a list, and the
 * tests of scene commands read the last one. Positions are relative to the parent item, so a
 * change inside class A shows up as a new y for its sibling B.
 */
#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/NodeItem.h"

#include <QTest>

namespace {
BaseItem* child(BaseItem* parent, const QString& kind, const QString& title) {
    auto* item = new BaseItem(kind, parent, title);
    parent->add_child(item);
    return item;
}

// The module of the layout example: class A with two methods, then class B.
struct Example {
    DesignScene scene;
    QStringList status;
    BaseItem* module;
    BaseItem *a, *m1, *m2, *b;
    Example() {
        scene.set_status_callback([this](const QString& s) { status << s; });
        module = new BaseItem("Module", nullptr, "mod");
        // The scene takes ownership of the module, and the items below it go with it, so nothing
        // here is deleted by hand.
        scene.addItem(module);
        a = child(module, "Class", "A");
        m1 = child(a, "Method", "m1");
        m2 = child(a, "Method", "m2");
        b = child(module, "Class", "B");
    }
};
} // namespace

class TestTreeLayout : public QObject {
    Q_OBJECT
private slots:
    void exampleLaysOutAsAnIndentedList();
    void foldingClosesTheGapAndUnfoldingRestoresIt();
    void foldOfNonFoldableChangesNothing();
    void unfoldingModuleKeepsSeparatelyFoldedClass();
    void sceneFoldCommands_data();
    void sceneFoldCommands();
    void foldToClassLevelUnfoldsModulesAndCountsClasses();
    void foldingDeselectsHiddenItems();
    void unfoldParentsOpensEveryAncestor();
};

void TestTreeLayout::exampleLaysOutAsAnIndentedList() {
    Example e;
    // A bare item is 42 high and its first child starts 5 below it, so A lands at y = 42 + 5 = 47,
    // indented by 25. Likewise m2 is at 47 + 42 + 5 = 94, A's total height is 94 + 42 = 136, and B
    // follows at 47 + 136 + 5 = 188.
    QCOMPARE(e.a->pos(), QPointF(25, 47));
    QCOMPARE(e.m1->pos(), QPointF(25, 47));
    QCOMPARE(e.m2->pos(), QPointF(25, 94));
    QCOMPARE(e.m1->scenePos(), QPointF(50, 94));
    QCOMPARE(e.m2->scenePos(), QPointF(50, 141));
    QCOMPARE(e.a->get_total_height(), 136.0);
    QCOMPARE(e.b->pos(), QPointF(25, 188));
    BaseItem lone("Module", nullptr);
    QCOMPARE(lone.get_total_height(), 42.0);
    // ports sit on the middle of the edges
    QCOMPARE(e.a->left_node()->pos(), QPointF(-4, 17));
    QCOMPARE(e.a->right_node()->pos(), QPointF(196, 17));
}

void TestTreeLayout::foldingClosesTheGapAndUnfoldingRestoresIt() {
    Example e;
    e.a->fold();
    QVERIFY(e.a->is_folded);
    QVERIFY(!e.m1->isVisible());
    QCOMPARE(e.a->get_total_height(), 42.0);
    // With its methods hidden A counts as 42 instead of 136, so B moves up to 47 + 42 + 5 = 94.
    QCOMPARE(e.b->pos(), QPointF(25, 94));
    e.a->unfold();
    QVERIFY(e.m1->isVisible());
    QCOMPARE(e.b->pos(), QPointF(25, 188));
}

void TestTreeLayout::foldOfNonFoldableChangesNothing() {
    Example e;
    e.m1->fold();
    QVERIFY(!e.m1->is_folded);
    QCOMPARE(e.b->pos(), QPointF(25, 188));
}

void TestTreeLayout::unfoldingModuleKeepsSeparatelyFoldedClass() {
    Example e;
    // A is folded on its own before the module, so opening the module must show A again without
    // opening A.
    e.a->fold();
    e.module->fold();
    QVERIFY(!e.a->isVisible());
    e.module->unfold();
    QVERIFY(e.a->isVisible());
    QVERIFY(e.a->is_folded);
    QVERIFY(!e.m1->isVisibleTo(e.a));
    QCOMPARE(e.b->pos(), QPointF(25, 94));
}

void TestTreeLayout::sceneFoldCommands_data() {
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fold class") << "a" << "fold_selected" << "Folded 1 item(s)";
    QTest::newRow("fold method") << "m1" << "fold_selected" << "No foldable items selected";
    QTest::newRow("unfold unfolded") << "a" << "unfold_selected" << "No folded items selected";
    QTest::newRow("toggle nothing") << "" << "toggle_fold_selected" << "Select an item first";
    QTest::newRow("toggle method") << "m1" << "toggle_fold_selected" << "No foldable items selected";
    QTest::newRow("toggle class") << "a" << "toggle_fold_selected" << "Toggled 1 item(s)";
    // The module and both classes count; the two methods cannot fold, which leaves 3.
    QTest::newRow("fold all") << "" << "fold_all" << "Folded all (3 item(s))";
    QTest::newRow("unfold all") << "" << "unfold_all" << "Unfolded 0 item(s)";
}

void TestTreeLayout::sceneFoldCommands() {
    QFETCH(QString, select);
    QFETCH(QString, command);
    QFETCH(QString, expected);
    Example e;
    QHash<QString, BaseItem*> by_name{{"a", e.a}, {"m1", e.m1}, {"b", e.b}};
    if (!select.isEmpty())
        by_name[select]->setSelected(true);
    // The scene lives in this thread, so the lambda has finished when invokeMethod returns and its
    // message can be compared.
    QMetaObject::invokeMethod(&e.scene, [&] {
        if (command == "fold_selected") e.scene.fold_selected();
        else if (command == "unfold_selected") e.scene.unfold_selected();
        else if (command == "toggle_fold_selected") e.scene.toggle_fold_selected();
        else if (command == "fold_all") e.scene.fold_all();
        else if (command == "unfold_all") e.scene.unfold_all();
    });
    QCOMPARE(e.status.last(), expected);
}

void TestTreeLayout::foldToClassLevelUnfoldsModulesAndCountsClasses() {
    Example e;
    e.module->fold();
    e.scene.fold_to_class_level();
    QCOMPARE(e.status.last(), QString("Folded 2 class(es)"));
    QVERIFY(!e.module->is_folded);
    QVERIFY(e.a->is_folded && e.b->is_folded);
    QCOMPARE(e.b->pos(), QPointF(25, 94));
    // The module was already opened by the previous command, so only the two classes are counted.
    e.scene.unfold_all();
    QCOMPARE(e.status.last(), QString("Unfolded 2 item(s)"));
    QCOMPARE(e.b->pos(), QPointF(25, 188));
}

void TestTreeLayout::foldingDeselectsHiddenItems() {
    Example e;
    // The method cannot fold itself, but folding A hides it, and a hidden item must not stay
    // selected.
    e.m1->setSelected(true);
    e.a->setSelected(true);
    e.scene.fold_selected();
    QVERIFY(!e.m1->isSelected());
    QVERIFY(e.a->isSelected());
}

void TestTreeLayout::unfoldParentsOpensEveryAncestor() {
    Example e;
    e.a->fold();
    e.module->fold();
    e.scene._unfold_parents(e.m2);
    QVERIFY(!e.a->is_folded && !e.module->is_folded);
    QVERIFY(e.m2->isVisible());
    QCOMPARE(e.b->pos(), QPointF(25, 188));
}

QTEST_MAIN(TestTreeLayout)
#include "tst_tree_layout.moc"
