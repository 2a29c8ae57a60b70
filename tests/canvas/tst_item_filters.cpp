#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"

#include <QTest>

namespace {
struct Design {
    DesignScene scene;
    QStringList status;
    BaseItem *module, *shape, *area, *circle;
    Design() {
        // The callback keeps this, so a Design must stay where it was built.
        scene.set_status_callback([this](const QString& s) { status << s; });
        module = add(nullptr, "Module", "geometry");
        shape = add(module, "Class", "Shape");
        area = add(shape, "Method", "area");
        circle = add(module, "Class", "Circle");
    }
    BaseItem* add(BaseItem* parent, const QString& kind, const QString& title) {
        auto* item = new BaseItem(kind, parent, title);
        item->set_item_id(scene.new_unique_id());
        if (parent)
            parent->add_child(item);
        else
            scene.addItem(item);
        return item;
    }
};
} // namespace

class TestItemFilters : public QObject {
    Q_OBJECT
private slots:
    void titleSearchMarksMatchesAndOpensTheirFolds();
    void flagAndTodoFiltersToggle();
};

void TestItemFilters::titleSearchMarksMatchesAndOpensTheirFolds() {
    Design d;
    // The hit lies two levels down, so both folded ancestors have to open, though neither is
    // marked as a match.
    d.shape->fold();
    d.module->fold();
    QCOMPARE(d.scene.filter_items_by_title("AREA"), 1);
    QCOMPARE(d.status.last(), QString("Found 1 matching items out of 4"));
    QVERIFY(d.area->is_matched);
    QVERIFY(!d.circle->is_matched && !d.module->is_matched);
    QVERIFY(!d.shape->is_folded && !d.module->is_folded);
    const int before = int(d.status.size());
    // A blank search lifts the filter: 4 is the whole tree, module included.
    QCOMPARE(d.scene.filter_items_by_title("  "), 4);
    QVERIFY(d.circle->is_matched);
    QCOMPARE(int(d.status.size()), before); // clearing says nothing
}

void TestItemFilters::flagAndTodoFiltersToggle() {
    Design d;
    d.circle->r_flag = true;
    d.area->todo_list = nlohmann::ordered_json::parse(R"([["x", "High", "Open"]])");
    QCOMPARE(d.scene.toggle_red_flag_filter(), 1);
    QCOMPARE(d.status.last(), QString("Showing 1 Red Flag items out of 4"));
    QVERIFY(!d.area->is_matched);
    d.scene.toggle_red_flag_filter();
    QCOMPARE(d.status.last(), QString("Showing all items"));
    QVERIFY(d.area->is_matched);
    QCOMPARE(d.scene.toggle_todo_filter(), 1);
    QCOMPARE(d.status.last(), QString("Showing 1 items with Todo List out of 4"));
    QVERIFY(!d.circle->is_matched);
}

QTEST_MAIN(TestItemFilters)
#include "tst_item_filters.moc"
