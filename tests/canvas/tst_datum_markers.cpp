// The markers a relation analysis hangs on items: one per item and side, labels joined
// in order, gone with their item or on "Clear Datums".
#include "SceneFixture.h"

#include "canvas/DatumItem.h"

#include <QTest>

class TestDatumMarkers : public QObject {
    Q_OBJECT
private slots:
    void datumLabelsSortAndClear();
    void datumGeometryAndStyles();
};

void TestDatumMarkers::datumLabelsSortAndClear() {
    SceneFixture f;
    BaseItem* module = f.root("Module");
    BaseItem* cls = f.child(module, "Class", "A");
    f.scene.clear_all_datums();
    QCOMPARE(f.status.last(), QString("No datums to clear."));
    // A2 goes in twice and must show once in the joined label. A10 stays in front of A2, where an
    // order by number would give "A2 | A10".
    f.scene._add_or_update_datum(cls, "input", "A10");
    f.scene._add_or_update_datum(cls, "input", "A2");
    f.scene._add_or_update_datum(cls, "input", "A2");
    f.scene._add_or_update_datum(cls, "output", "B1");
    // Four calls leave two markers, because the calls for the same item and side share one.
    QCOMPARE(f.scene.datum_items().size(), 2);
    DatumItem* in = f.scene.datum_of(cls, "input");
    QCOMPARE(in->letter, QString("A10 | A2"));
    QCOMPARE(in->parentItem(), static_cast<QGraphicsItem*>(cls));
    // a marker goes with its item
    BaseItem* other = f.child(module, "Class", "B");
    f.scene._add_or_update_datum(other, "output", "C1");
    // The item is taken out of its parent first and then deleted by hand. The C1 marker must drop
    // out of the scene's list with it, which brings the count from three back to two.
    module->remove_child(other);
    delete other;
    QCOMPARE(f.scene.datum_items().size(), 2);
    f.scene.clear_all_datums();
    QCOMPARE(f.status.last(), QString("All datums cleared."));
    QVERIFY(f.scene.datum_items().isEmpty());
    for (const QGraphicsItem* g : cls->childItems())
        QVERIFY(g->type() != DatumItem::Type);
}

void TestDatumMarkers::datumGeometryAndStyles() {
    SceneFixture f;
    BaseItem* module = f.root("Module");
    f.scene._add_or_update_datum(module, "output", "A1");
    f.scene._add_or_update_datum(module, "input", "B1 | B2");
    DatumItem* out = f.scene.datum_of(module, "output");
    DatumItem* in = f.scene.datum_of(module, "input");
    QCOMPARE(out->badge_rect.left(), 215.0);
    QCOMPARE(out->badge_rect.height(), 22.0);
    // A badge 22 high centred on 21 spans y from 10 to 32.
    QCOMPARE(out->badge_rect.center().y(), 21.0);
    QVERIFY(!out->show_arrow);
    // The input badge ends at x = -12, left of the item's own origin, while the output badge
    // starts at 215. The arrow sits on the input badge's far edge, at the same middle height of
    // 21.
    QCOMPARE(in->badge_rect.right(), -12.0);
    QCOMPARE(in->badge_rect.height(), 20.0);
    QCOMPARE(in->arrow_center, QPointF(in->badge_rect.left(), 21));
    QVERIFY(in->show_arrow && in->arrow_width == 18 && in->arrow_height == 5);
    QCOMPARE(out->color, QColor(0, 150, 200));
    QCOMPARE(out->zValue(), 5.0);
    QVERIFY(in->rect_width > 2 * in->padding);
}

QTEST_MAIN(TestDatumMarkers)
#include "tst_datum_markers.moc"
