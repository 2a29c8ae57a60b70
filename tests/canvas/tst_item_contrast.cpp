// Items drawn on the dark canvas stay readable: the border stands out from the canvas and
// the title from its fill by at least 3:1, locked and isolated items too. Real scenes,
// rendered and read pixel by pixel.
#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemContrast.h"
#include "canvas/ItemPainter.h"
#include "settings/Settings.h"

#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTest>

namespace {
// The strongest contrast against `against` among the pixels of `area`.
double strongest(const QImage& image, const QRect& area, const QColor& against) {
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, ItemContrast::ratio(image.pixelColor(x, y), against));
    return best;
}
} // namespace

class TestItemContrast : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { get_settings().set("theme", "light"); }
    void itemsStayReadableOnTheCanvas_data();
    void itemsStayReadableOnTheCanvas();
};

void TestItemContrast::itemsStayReadableOnTheCanvas_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("state"); // l locked, i isolated
    for (const char* theme : {"dark", "light"}) {
        QTest::addRow("%s: locked and isolated", theme) << theme << "Method" << "li";
        QTest::addRow("%s: locked function", theme) << theme << "Function" << "l";
        QTest::addRow("%s: locked class method", theme) << theme << "Class Method" << "l";
        QTest::addRow("%s: locked entry point", theme) << theme << "Entry Point" << "l";
        QTest::addRow("%s: module", theme) << theme << "Module" << "";
    }
}

void TestItemContrast::itemsStayReadableOnTheCanvas() {
    QFETCH(QString, theme);
    QFETCH(QString, kind);
    QFETCH(QString, state);
    get_settings().set("theme", theme);
    DesignScene scene([](const QString&) {}, nlohmann::ordered_json(), QString());
    auto* item = new BaseItem(kind, nullptr, "WWWWWWWW");
    item->set_item_id("a00001");
    item->item_lock = state.contains('l');
    item->item_isolate = state.contains('i');
    scene.addItem(item);
    item->setPos(0, 0);

    // the item with a margin of canvas around it, at the scale of 1
    const int margin = 20;
    QImage image(BaseItem::ROW_WIDTH + 2 * margin, BaseItem::ROW_HEIGHT + 2 * margin, QImage::Format_RGB32);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()),
                 QRectF(-margin, -margin, image.width(), image.height()));
    painter.end();
    const QColor canvas = image.pixelColor(2, 2);
    const QColor fill = QColor::fromRgba(ItemPainter::look_of(*item).fill);

    // the left edge above the port: the border's two columns of pixels
    const double border = strongest(image, QRect(margin - 1, margin + 4, 2, 5), canvas);
    QVERIFY2(border >= 3.0, qPrintable(QString("border %1:1 on the canvas").arg(border, 0, 'f', 2)));
    const int title_x = margin + int(ItemPainter::title_start_x(*item));
    const double title = strongest(image, QRect(title_x, margin + 6, 70, BaseItem::ROW_HEIGHT - 12), fill);
    QVERIFY2(title >= 3.0, qPrintable(QString("title %1:1 on its fill").arg(title, 0, 'f', 2)));
}

QTEST_MAIN(TestItemContrast)
#include "tst_item_contrast.moc"
