/*
 * Tests connections between item ports: the shape of the path, the painted arrowhead, picking, how
 * the ends follow layout and folding, and removal. Geometry tests use Pair, a bare scene with one
 * class in each of two modules, so port positions follow from the two points given. Tests that
 * need pointer events use ViewFixture and its real view. A connection is listed by the ports at
 * both ends as well as by the scene, so removal checks look at all of these.
 */
#include "CanvasFixture.h"
#include "SceneFixture.h"

#include "canvas/BaseItem.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DesignScene.h"
#include "canvas/NodeItem.h"

#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTest>

namespace {
// The module positions set the port distances. Each class stands at (25, 47) in its module; its
// left port centre is at (0, 21) and its right one at (200, 21) within the class.
struct Pair : SceneFixture {
    BaseItem *ma, *mb, *a, *b;
    Pair(QPointF at_a, QPointF at_b) {
        ma = root(at_a);
        mb = root(at_b);
        a = child(ma, "Class", "A");
        b = child(mb, "Class", "B");
    }
    BaseItem* root(QPointF at) {
        // Qualified because this overload hides the base function of the same name.
        BaseItem* item = SceneFixture::root("Module", "m");
        item->setPos(at);
        return item;
    }
    ConnectionItem* link(NodeItem* from, NodeItem* to) {
        auto* c = new ConnectionItem(from, to);
        scene.addItem(c);
        return c;
    }
};
} // namespace

class TestConnections : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void pathHasStraightEndsAndACurve();
    void arrowheadPointsByTheEndsNotTheLastPiece();
    void connectionsFollowLayoutAndDrag();
    void removingAParentTakesItsSubtreesConnections();
    void portsKeepConnectionsWithoutRepeats();
    void pickedWithinSixPixelsOfTheLine_data();
    void pickedWithinSixPixelsOfTheLine();
    void hoverHighlightsTheLine();
    void foldedEndIsDrawnDashedToTheNearestVisibleAncestor();
    void draggingFromAPortConnects_data();
    void draggingFromAPortConnects();
    void portsAreMadeOnFirstNeedAndLookTheSame();
};

void TestConnections::pathHasStraightEndsAndACurve() {
    // B's left port 300 pixels right of A's right port, same height
    Pair p(QPointF(0, 0), QPointF(500, 0));
    ConnectionItem* c = p.link(p.a->right_node(), p.b->left_node());
    const QPointF s = p.a->right_node()->scene_center();
    const QPointF e = p.b->left_node()->scene_center();
    // A's right port is at x = 25 + 200 = 225 and B's left port at 500 + 25 = 525, both at y = 68.
    QCOMPARE(e - s, QPointF(300, 0));
    QCOMPARE(c->start_pos, s);
    QCOMPARE(c->p1, s + QPointF(25, 0));
    QCOMPARE(c->p2, e - QPointF(25, 0));
    const QPainterPath& path = c->path();
    QCOMPARE(path.elementCount(), 6); // move, line, curve (3 elements), line
    QCOMPARE(QPointF(path.elementAt(1)), c->p1);
    // p1 is at x = 250 and p2 at 500. The control points are half that distance away, 125, so here
    // both fall at x = 375.
    QCOMPARE(QPointF(path.elementAt(2)), c->p1 + QPointF(125, 0)); // d = 125
    QCOMPARE(QPointF(path.elementAt(3)), c->p2 - QPointF(125, 0));
    QCOMPARE(QPointF(path.elementAt(5)), e);
    // the arrowhead tip: 12.5 pixels before B's left edge, pointing right
    const QPointF tip = (c->p2 + c->end_pos) / 2;
    QCOMPARE(tip.x(), p.b->scenePos().x() - 12.5);
}

void TestConnections::arrowheadPointsByTheEndsNotTheLastPiece() {
    Pair p(QPointF(600, 0), QPointF(0, 0)); // B left of A
    ConnectionItem* c = p.link(p.a->right_node(), p.b->left_node());
    QVERIFY(c->end_pos.x() < c->start_pos.x());
    // the curve runs leftwards, so its control points sit on the other side
    QCOMPARE(QPointF(c->path().elementAt(2)).x(), c->p1.x() - std::abs(c->p2.x() - c->p1.x()) / 2);
    // painted: the arrow points left, so pixels lie right of the tip and not left of it
    QImage img(1000, 300, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    const QPointF tip = (c->p2 + c->end_pos) / 2;
    const QPointF origin = tip - QPointF(500, 150);
    // Source and target have the same size, so one scene unit is one pixel, and the chosen origin
    // puts the tip at pixel (500, 150).
    p.scene.render(&painter, QRectF(0, 0, 1000, 300), QRectF(origin, QSizeF(1000, 300)));
    painter.end();
    // Samples 3 pixels above and below the centre line. The line is 2 pixels thick and does not
    // reach that far, so a dark pixel there belongs to the arrowhead.
    auto dark = [&](int dx) { return qGray(img.pixel(500 + dx, 150 - 3)) < 128 || qGray(img.pixel(500 + dx, 150 + 3)) < 128; };
    QVERIFY(dark(7));
    QVERIFY(!dark(-7)); // only the 2-pixel line runs there
}

void TestConnections::connectionsFollowLayoutAndDrag() {
    Pair p(QPointF(0, 0), QPointF(600, 0));
    BaseItem* a2 = p.child(p.ma, "Class", "A2");
    ConnectionItem* c = p.link(a2->right_node(), p.b->left_node());
    const QPointF before = c->start_pos;
    p.child(p.a, "Method", "m"); // A grows, A2 moves down
    // The new method adds one row of 47 above A2. No update is requested by the test: the layout
    // itself has to bring the connection along.
    QCOMPARE(c->start_pos, before + QPointF(0, 47));
    p.ma->setPos(30, 60);
    QCOMPARE(c->start_pos, a2->right_node()->scene_center());
}

void TestConnections::removingAParentTakesItsSubtreesConnections() {
    Pair p(QPointF(0, 0), QPointF(600, 0));
    BaseItem* m = p.child(p.a, "Method", "m");
    p.link(m->right_node(), p.b->left_node());
    p.link(p.b->right_node(), p.a->left_node());
    // Both ends lie in the subtree to be removed, so the removal meets this connection from two
    // ports and must take it out just once.
    p.link(m->right_node(), m->left_node()); // from an item to itself, as a file may hold
    QCOMPARE(p.scene.connections().size(), 3);
    // The three connections cover a subtree item as source, as target and as both. The ports of B,
    // which stays in the scene, must forget theirs too.
    p.ma->remove_child(p.a);
    QVERIFY(p.scene.connections().isEmpty());
    QVERIFY(p.b->left_node()->connections.isEmpty());
    QVERIFY(p.b->right_node()->connections.isEmpty());
    p.scene.sync_dict_from_scene();
    QVERIFY(p.scene.project_dict["connections_list"].empty());
    // A removed child is no longer owned by the tree, so the test deletes it; its own children go
    // with it.
    delete p.a;
    QVERIFY(!p.scene.remove_connection(p.b)); // not a connection
}

void TestConnections::portsKeepConnectionsWithoutRepeats() {
    Pair p(QPointF(0, 0), QPointF(600, 0));
    ConnectionItem* c = p.link(p.a->right_node(), p.b->left_node());
    // The port already lists this connection, so adding it again must leave the count at one.
    // Otherwise a later removal could leave a stale pointer.
    p.a->right_node()->add_connection(c);
    QCOMPARE(p.a->right_node()->connections.size(), 1);
    QVERIFY(p.b->left_node()->has_connection_to(p.a->right_node()));
    QVERIFY(!p.b->left_node()->has_connection_to(p.a->left_node()));
    // These are top-left corners. Ports are 8 wide, so adding 4 gives centres on the item's edges
    // at x = 200 and x = 0.
    QCOMPARE(p.a->right_node()->pos(), QPointF(196, 17));
    QCOMPARE(p.a->left_node()->pos(), QPointF(-4, 17));
    // Below zero, so lines are drawn behind the items, which keep the default of 0 or more unless
    // set otherwise.
    QCOMPARE(c->zValue(), -10.0);
    QVERIFY(c->connection_id.startsWith("conn_") && c->connection_id.size() == 11);
    p.a->remove_all_connections();
    QVERIFY(p.b->left_node()->connections.isEmpty());
}

void TestConnections::pickedWithinSixPixelsOfTheLine_data() {
    QTest::addColumn<qreal>("offset"); // straight up from the middle of the curve's flat part
    QTest::addColumn<bool>("picked");
    QTest::newRow("on the line") << 0.0 << true;
    QTest::newRow("5 px off") << 5.0 << true;
    // 5.9 stays just inside the limit, so the result does not hang on how an exact 6 is rounded.
    QTest::newRow("6 px off") << 5.9 << true;
    QTest::newRow("7 px off") << 7.0 << false;
    QTest::newRow("12 px off") << 12.0 << false;
}

void TestConnections::pickedWithinSixPixelsOfTheLine() {
    QFETCH(qreal, offset);
    QFETCH(bool, picked);
    Pair p(QPointF(0, 0), QPointF(600, 0)); // both classes at the same height: a level line
    ConnectionItem* c = p.link(p.a->right_node(), p.b->left_node());
    // The ports are at (225, 68) and (625, 68), so the middle is (425, 68). On a level line the
    // vertical offset equals the distance from it.
    const QPointF mid = (c->start_pos + c->end_pos) / 2;
    bool found = false;
    for (QGraphicsItem* g : p.scene.items(mid + QPointF(0, -offset)))
        found = found || g == c;
    QCOMPARE(found, picked);
}

void TestConnections::hoverHighlightsTheLine() {
    ViewFixture f;
    auto* c = new ConnectionItem(f.a->right_node(), f.c->left_node());
    f.scene->addItem(c);
    // Taken from the path itself, halfway along, so the point is on the curve whatever its bend.
    // The next move goes 60 pixels down, far beyond the picking distance.
    const QPoint on_line = f.at(c->path().pointAtPercent(0.5));
    QTest::mouseMove(f.view.viewport(), on_line);
    QTRY_VERIFY(c->is_hovered());
    QTest::mouseMove(f.view.viewport(), on_line + QPoint(0, 60));
    QTRY_VERIFY(!c->is_hovered());
}

void TestConnections::foldedEndIsDrawnDashedToTheNearestVisibleAncestor() {
    Pair p(QPointF(0, 0), QPointF(600, 0));
    BaseItem* method = p.child(p.b, "Nested Class", "N");
    BaseItem* inner = p.child(method, "Method", "m");
    ConnectionItem* c = p.link(p.a->right_node(), inner->left_node());
    QCOMPARE(c->end_pos, inner->left_node()->scene_center());
    QVERIFY(!c->ends_at_folded_item());

    p.b->fold(); // hides the method and, with it, the function
    // Read straight after fold(), so folding itself must refresh the connection. The search climbs
    // from the hidden method past the hidden nested class to B, the first visible ancestor.
    QCOMPARE(c->end_pos, p.b->left_node()->scene_center());
    QVERIFY(c->ends_at_folded_item());
    QVERIFY(c->get_connection_data()["to"] == inner->item_id().toStdString()); // the record keeps the real end

    p.b->unfold();
    method->fold(); // the nearest visible one is the nested class now
    QCOMPARE(c->end_pos, method->left_node()->scene_center());
    method->unfold();
    QCOMPARE(c->end_pos, inner->left_node()->scene_center());
    QVERIFY(!c->ends_at_folded_item());
}

void TestConnections::draggingFromAPortConnects_data() {
    QTest::addColumn<QString>("to");     // where the drag ends: "c", "a2" (same module), "empty"
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("status");
    QTest::newRow("to another module") << "c" << true << "Connection Created";
    QTest::newRow("within one module") << "a2" << false << "Cannot Connect Items From the Same Module";
    QTest::newRow("on empty canvas") << "empty" << false << "";
}

void TestConnections::draggingFromAPortConnects() {
    QFETCH(QString, to);
    QFETCH(bool, connected);
    QFETCH(QString, status);
    ViewFixture f;
    QVERIFY(f.exposed);
    // the ports are found where they are drawn, before any of them was made
    auto port_of = [&f](BaseItem* item, bool left) {
        // Computes the port centre without calling left_node() or right_node(), since those would
        // create the ports and defeat the check below that none exists yet.
        return f.at(item->mapToScene(NodeItem::position(left) + QPointF(NodeItem::SIZE, NodeItem::SIZE) / 2));
    };
    const QPoint from = port_of(f.a, false);
    const QPoint end = to == "c"    ? port_of(f.c, true)
                       : to == "a2" ? port_of(f.a2, true)
                                    : f.at(QPointF(1500, 900));
    QVERIFY(!f.a->right_node_if_made() && !f.c->left_node_if_made());
    QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, from);
    // Moves by thirds of the way with the left button held, so the drag passes through points
    // between the ports; the third step lands exactly on the end.
    for (int step = 1; step <= 3; ++step) {
        const QPoint at = from + (end - from) * step / 3;
        QMouseEvent move(QEvent::MouseMove, at, f.view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(f.view.viewport(), &move);
    }
    QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, end);
    QVERIFY(!f.view.port_drag);
    QVERIFY(!f.view.connection_mode);
    QCOMPARE(f.scene->connections().size(), connected ? 1 : 0);
    if (connected) {
        const auto record = f.scene->connections().first()->get_connection_data();
        QVERIFY(record["from"] == f.a->item_id().toStdString());
        QVERIFY(record["to"] == f.c->item_id().toStdString());
    }
    // On an empty list the index is -1, for which value() returns an empty string; that is what
    // the empty-canvas row expects.
    QCOMPARE(f.status.value(f.status.size() - 1), status);
    QVERIFY(f.scene->selectedItems().isEmpty()); // the press on the port did not select the item
}

void TestConnections::portsAreMadeOnFirstNeedAndLookTheSame() {
    Pair p({0, 0}, {400, 0});
    QVERIFY(!p.a->left_node_if_made() && !p.a->right_node_if_made());
    // The margin takes in the ports, which stick out 4 units past the item's edges.
    const QRectF area = p.a->sceneBoundingRect().adjusted(-10, -10, 10, 10);
    auto picture = [&] {
        QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        p.scene.render(&painter, QRectF(image.rect()), area);
        return image;
    };
    // Has to be taken before right_node() is called, because asking for one port makes both and
    // the item then leaves the drawing to them.
    const QImage drawn_by_item = picture();
    NodeItem* right = p.a->right_node();
    QVERIFY(p.a->left_node_if_made() && right == p.a->right_node_if_made());
    QCOMPARE(right->parentItem(), p.a);
    QCOMPARE(right->scene_center(), p.a->mapToScene(QPointF(200, 21)));
    const QImage drawn_by_ports = picture();
    QCOMPARE(drawn_by_ports.size(), drawn_by_item.size());
    int worst = 0;
    for (int y = 0; y < drawn_by_item.height(); ++y)
        for (int x = 0; x < drawn_by_item.width(); ++x) {
            const QRgb a = drawn_by_item.pixel(x, y), b = drawn_by_ports.pixel(x, y);
            // Keeps the largest difference in any colour channel over the whole picture. Up to 2
            // of 255 is accepted, enough for rounding at smoothed edges but not for a shifted or
            // missing port.
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    QVERIFY2(worst <= 2, qPrintable(QString("pixels differ by up to %1").arg(worst)));
}

QTEST_MAIN(TestConnections)
#include "tst_connections.moc"
