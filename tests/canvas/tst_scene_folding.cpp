// The folding commands of a scene: the selection, every item, the class level, and the
// folds that open above an item that is to be seen.
#include "LayoutExample.h"

#include <QTest>

// Each test builds its own LayoutExample, folds or selects items in it, and then checks the last
// status message, the fold, selection and visibility flags, or the position of b. That position
// shows whether the layout followed the folding: b sits at y 94 once both classes are folded and
// at y 188 when everything is open.
class TestSceneFolding : public QObject {
    Q_OBJECT
private slots:
    void sceneFoldCommands_data();
    void sceneFoldCommands();
    void foldToClassLevelUnfoldsModulesAndCountsClasses();
    void foldingDeselectsHiddenItems();
    void unfoldParentsOpensEveryAncestor();
};

// Every row starts from a freshly built example that is fully open, which is why unfold_all
// reports 0. Methods such as m1 cannot be folded, so the 3 that fold_all reports leaves them out.
// An empty name in the first column selects nothing.
void TestSceneFolding::sceneFoldCommands_data() {
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fold class") << "a"
                                << "fold_selected"
                                << "Folded 1 item(s)";
    QTest::newRow("fold method") << "m1"
                                 << "fold_selected"
                                 << "No foldable items selected";
    QTest::newRow("unfold unfolded") << "a"
                                     << "unfold_selected"
                                     << "No folded items selected";
    QTest::newRow("toggle nothing") << ""
                                    << "toggle_fold_selected"
                                    << "Select an item first";
    QTest::newRow("toggle method") << "m1"
                                   << "toggle_fold_selected"
                                   << "No foldable items selected";
    QTest::newRow("toggle class") << "a"
                                  << "toggle_fold_selected"
                                  << "Toggled 1 item(s)";
    QTest::newRow("fold all") << ""
                              << "fold_all"
                              << "Folded all (3 item(s))";
    QTest::newRow("unfold all") << ""
                                << "unfold_all"
                                << "Unfolded 0 item(s)";
}

void TestSceneFolding::sceneFoldCommands() {
    QFETCH(QString, select);
    QFETCH(QString, command);
    QFETCH(QString, expected);
    LayoutExample e;
    // A row may select only the names listed here: operator[] on an unknown name would insert a
    // null pointer, which the next statement would dereference.
    QHash<QString, BaseItem*> by_name{{"a", e.a}, {"m1", e.m1}, {"b", e.b}};
    if (!select.isEmpty())
        by_name[select]->setSelected(true);
    // The scene lives in the test's own thread, so the call runs at once and its message is there
    // to compare on return.
    QMetaObject::invokeMethod(&e.scene, [&] {
        if (command == "fold_selected")
            e.scene.fold_selected();
        else if (command == "unfold_selected")
            e.scene.unfold_selected();
        else if (command == "toggle_fold_selected")
            e.scene.toggle_fold_selected();
        else if (command == "fold_all")
            e.scene.fold_all();
        else if (command == "unfold_all")
            e.scene.unfold_all();
    });
    QCOMPARE(e.status.last(), expected);
}

void TestSceneFolding::foldToClassLevelUnfoldsModulesAndCountsClasses() {
    LayoutExample e;
    // Folding the module first makes the command open it again; the message still counts only the
    // two classes.
    e.module->fold();
    e.scene.fold_to_class_level();
    QCOMPARE(e.status.last(), QString("Folded 2 class(es)"));
    QVERIFY(!e.module->is_folded);
    QVERIFY(e.a->is_folded && e.b->is_folded);
    QCOMPARE(e.b->pos(), QPointF(25, 94));
    e.scene.unfold_all();
    // The module is already open by now, so only the two classes are left to unfold.
    QCOMPARE(e.status.last(), QString("Unfolded 2 item(s)"));
    QCOMPARE(e.b->pos(), QPointF(25, 188));
}

void TestSceneFolding::foldingDeselectsHiddenItems() {
    LayoutExample e;
    e.m1->setSelected(true);
    e.a->setSelected(true);
    e.scene.fold_selected();
    QVERIFY(!e.m1->isSelected());
    QVERIFY(e.a->isSelected());
}

void TestSceneFolding::unfoldParentsOpensEveryAncestor() {
    LayoutExample e;
    // Two closed levels lie above m2. Its isVisible() holds only when its ancestors are visible
    // too, so opening just the nearest one would not pass.
    e.a->fold();
    e.module->fold();
    e.scene._unfold_parents(e.m2);
    QVERIFY(!e.a->is_folded && !e.module->is_folded);
    QVERIFY(e.m2->isVisible());
    QCOMPARE(e.b->pos(), QPointF(25, 188));
}

QTEST_MAIN(TestSceneFolding)
#include "tst_scene_folding.moc"
