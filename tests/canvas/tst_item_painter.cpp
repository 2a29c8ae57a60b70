#include "canvas/BaseItem.h"
#include "canvas/ItemKinds.h"
#include "canvas/ItemPainter.h"

#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <functional>

namespace {
QImage canvas(qreal scale) {
    QImage img(int(230 * scale) + 20, int(60 * scale) + 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(245, 245, 245));
    return img;
}

QImage paint(const BaseItem& item, ItemPainter& painter, qreal scale, QPointF origin = QPointF(8, 6)) {
    QImage img = canvas(scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(origin);
    p.scale(scale, scale);
    painter.paint(&p, item, scale);
    return img;
}

// An item painted alone at the default origin, and where a point of the item lands in it.
struct Painted {
    QImage image;
    qreal scale;
    QPoint at(qreal x, qreal y) const { return (QPointF(x, y) * scale + QPointF(8, 6)).toPoint(); }
};

Painted painted(const BaseItem& item, qreal scale) {
    ItemPainter painter;
    return {paint(item, painter, scale), scale};
}

// The largest difference of one colour channel between two images of one size.
int difference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor ca = a.pixelColor(x, y), cb = b.pixelColor(x, y);
            most = std::max({most, std::abs(ca.red() - cb.red()), std::abs(ca.green() - cb.green()),
                             std::abs(ca.blue() - cb.blue())});
        }
    return most;
}

// The bounding box of the pixels that stand out from `fill`.
QRect ink(const QImage& img, const QColor& fill, const QRect& within) {
    QRect box;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                    std::abs(c.blue() - fill.blue()) >
                150)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}
} // namespace

class TestItemPainter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void keptLookFollowsEveryStateChange_data();
    void keptLookFollowsEveryStateChange();
    void keptLookDrawsLikeItsVectors_data();
    void keptLookDrawsLikeItsVectors();
    void titleStaysInItsPlaceAtEveryZoom_data();
    void titleStaysInItsPlaceAtEveryZoom();
    void twoTitleLinesStandClearOfTheLineNumber_data();
    void twoTitleLinesStandClearOfTheLineNumber();
};

using Change = std::function<void(BaseItem&)>;
Q_DECLARE_METATYPE(Change)

void TestItemPainter::keptLookFollowsEveryStateChange_data() {
    QTest::addColumn<Change>("change");
    QTest::newRow("selected") << Change([](BaseItem& i) { i.setSelected(true); });
    QTest::newRow("highlighted") << Change([](BaseItem& i) { i._set_highlight(true); });
    QTest::newRow("locked") << Change([](BaseItem& i) { i.item_lock = true; });
    QTest::newRow("suppressed") << Change([](BaseItem& i) { i.item_suppress = true; });
    QTest::newRow("filtered out") << Change([](BaseItem& i) { i.is_matched = false; });
    QTest::newRow("to-do") << Change([](BaseItem& i) { i.todo_list = {{"task", "High", "Open"}}; });
    QTest::newRow("red flag") << Change([](BaseItem& i) { i.r_flag = true; });
    QTest::newRow("green flag") << Change([](BaseItem& i) { i.g_flag = true; });
    QTest::newRow("badge letters") << Change([](BaseItem& i) { i.icon_text = "SM"; });
    QTest::newRow("folded") << Change([](BaseItem& i) { i.is_folded = true; });
    QTest::newRow("child added") << Change([](BaseItem& i) { i.add_child(new BaseItem("Method", &i)); });
    QTest::newRow("ports made") << Change([](BaseItem& i) { i.ensure_ports(); });
    QTest::newRow("modifier icon") << Change([](BaseItem& i) { i.set_third_icon("private"); });
}

// Items of one look share a pixmap: a change of state must reach the pixmap an item gets,
// though an item of the old look was painted first.
void TestItemPainter::keptLookFollowsEveryStateChange() {
    QFETCH(Change, change);
    BaseItem item("Class", nullptr, QString());
    item.icon_text = "C";
    ItemPainter painter;
    ItemPainter::clear_looks();
    const QImage before = paint(item, painter, 0.5);
    change(item);
    const QImage kept = paint(item, painter, 0.5);
    ItemPainter::clear_looks();
    const QImage fresh = paint(item, painter, 0.5);
    QCOMPARE(difference(kept, fresh), 0);
    QVERIFY(difference(before, kept) > 0);
}

void TestItemPainter::keptLookDrawsLikeItsVectors_data() {
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QPointF>("origin");
    QTest::newRow("zoom 1") << 1.0 << QPointF(8, 6);
    QTest::newRow("half, between pixels") << 0.5 << QPointF(8.3, 6.6);
    QTest::newRow("one zoom step out") << 1 / 1.15 << QPointF(7.5, 5.2);
    QTest::newRow("zoomed in") << 1.6 << QPointF(8.7, 6.1);
}

// The pixmap kept for a look is the look's own vector drawing, pixel for pixel, with the
// item's origin on the nearest device pixel.
void TestItemPainter::keptLookDrawsLikeItsVectors() {
    QFETCH(qreal, scale);
    QFETCH(QPointF, origin);
    BaseItem item("Class", nullptr, QString());
    item.icon_text = "AC";
    // (no hatching: a brush pattern keeps to the device's pixel grid, not the item's)
    item.set_second_icon("lock");
    item.set_third_icon("protect");
    item.add_child(new BaseItem("Method", &item));
    item.setSelected(true);
    ItemPainter painter;
    const QImage kept = paint(item, painter, scale, origin);

    QImage direct = canvas(scale);
    QPainter p(&direct);
    p.translate(std::round(origin.x()), std::round(origin.y()));
    p.scale(scale, scale);
    ItemPainter::look_of(item).draw(&p);
    p.end();
    // (compositing a pixmap rounds antialiased edges a little differently)
    QVERIFY2(difference(kept, direct) <= 4, qPrintable(QString::number(difference(kept, direct))));
}

void TestItemPainter::titleStaysInItsPlaceAtEveryZoom_data() {
    QTest::addColumn<qreal>("scale");
    QTest::newRow("zoom 1") << 1.0;
    QTest::newRow("half") << 0.5;
    QTest::newRow("zoomed in") << 2.5;
}

// Titles are shaped once and drawn at any scale: they land inside the title area of the box.
void TestItemPainter::titleStaysInItsPlaceAtEveryZoom() {
    QFETCH(qreal, scale);
    BaseItem item("Function", nullptr, "compute_total_area_of_everything");
    item.icon_text = "F";
    item.line = 12;
    const Painted shot = painted(item, scale);
    // the ink inside the border right of the badge: two title lines and the line number
    const QRect found = ink(shot.image, ItemPainter::base_style(item).first, QRect(shot.at(36, 2), shot.at(190, 40)));
    QVERIFY(!found.isEmpty());
    QVERIFY2(found.top() >= shot.at(0, 4).y(), qPrintable(QString::number(found.top())));
    QVERIFY(found.height() > 25 * scale);
    QVERIFY(found.width() > 90 * scale);
}

void TestItemPainter::twoTitleLinesStandClearOfTheLineNumber_data() {
    QTest::addColumn<qreal>("scale");
    QTest::newRow("zoom 1") << 1.0;
    QTest::newRow("zoomed in") << 2.5;
}

// A title of two lines (underscores at the foot of its last line) and "Line: N" under it
// are three bands of ink with clear rows between them.
void TestItemPainter::twoTitleLinesStandClearOfTheLineNumber() {
    QFETCH(qreal, scale);
    BaseItem item("Method", nullptr, "compute_the_total_of_everything");
    item.icon_text = "m";
    item.line = 5;
    const Painted shot = painted(item, scale);
    const QRect area(shot.at(38, 2), shot.at(190, 41));
    const QColor fill = ItemPainter::base_style(item).first;
    QList<std::pair<int, int>> bands; // first and last row of each run of rows with ink
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const bool inked = !ink(shot.image, fill, QRect(area.left(), y, area.width(), 1)).isEmpty();
        if (inked && (bands.isEmpty() || bands.last().second != y - 1))
            bands.append({y, y});
        else if (inked)
            bands.last().second = y;
    }
    QString seen;
    for (const auto& [first, last] : bands)
        seen += QString(" %1-%2").arg(first).arg(last);
    QVERIFY2(bands.size() == 3, qPrintable(seen));
}

QTEST_MAIN(TestItemPainter)
#include "tst_item_painter.moc"
