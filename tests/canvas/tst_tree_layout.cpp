/*
 * Checks where the boxes of a nested design land, the vertical figures resting on a header height
 * of 42, a gap of 5 and an indent of 25 per level. Each test builds its own example tree, so a
 * fold in one cannot leak into another.
 */
#include "LayoutExample.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/NodeItem.h"

#include <QTest>

namespace {
using Example = LayoutExample;
} // namespace

class TestTreeLayout : public QObject {
    Q_OBJECT
private slots:
    void exampleLaysOutAsAnIndentedList();
    void foldingClosesTheGapAndUnfoldingRestoresIt();
    void foldOfNonFoldableChangesNothing();
    void unfoldingModuleKeepsSeparatelyFoldedClass();
};

void TestTreeLayout::exampleLaysOutAsAnIndentedList() {
    Example e;
    QCOMPARE(e.a->pos(), QPointF(25, 47));
    QCOMPARE(e.m1->pos(), QPointF(25, 47));
    QCOMPARE(e.m2->pos(), QPointF(25, 94));
    QCOMPARE(e.m1->scenePos(), QPointF(50, 94));
    QCOMPARE(e.m2->scenePos(), QPointF(50, 141));
    QCOMPARE(e.a->get_total_height(), 136.0);
    // b starts below the whole subtree of a, which is 42 + 2 * 47 = 136 high: 47 + 136 + 5 = 188.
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
    // Only a's header counts now, so b moves up to 47 + 42 + 5 = 94.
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
    e.a->fold();
    e.module->fold();
    QVERIFY(!e.a->isVisible());
    e.module->unfold();
    QVERIFY(e.a->isVisible());
    QVERIFY(e.a->is_folded);
    // Asked relative to a, so the answer comes from a's own fold and not from an ancestor being
    // hidden.
    QVERIFY(!e.m1->isVisibleTo(e.a));
    QCOMPARE(e.b->pos(), QPointF(25, 94));
}

QTEST_MAIN(TestTreeLayout)
#include "tst_tree_layout.moc"
