// Opening a design above the size limits: its size is shown before its items are built,
// with a progress bar and Cancel while a large file is read, and Cancel or too little
// memory leaves the open design as it was.
#include "ScriptedDialogs.h"

#include "app/MainWindow.h"
#include "app/OpenSizeGuard.h"
#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestOpenSizeGuard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir_.isValid());
        QDir::setCurrent(dir_.path()); // a design's cache folder
    }
    void cleanup() { OpenSizeGuard::limits() = OpenSizeGuard::Limits(); }
    void designAboveTheItemLimitIsAskedAbout_data();
    void designAboveTheItemLimitIsAskedAbout();
    void largeFileIsReadBehindAProgressDialogThatCancels();

private:
    // A design of `modules` modules; returns its path.
    QString _design(const QString& name, int modules) {
        QByteArray items;
        for (int i = 0; i < modules; ++i)
            items += QString("%1{\"item_type\": \"Module\", \"item_id\": \"%2\", \"title\": \"m%3\"}")
                         .arg(i ? "," : "")
                         .arg(0xa00000 + i, 6, 16)
                         .arg(i)
                         .toUtf8();
        const QString path = dir_.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("{\"items\": [" + items + "], \"connections_list\": []}");
        return path;
    }
    QTemporaryDir dir_;
};

void TestOpenSizeGuard::designAboveTheItemLimitIsAskedAbout_data() {
    QTest::addColumn<qint64>("item_limit");
    QTest::addColumn<qint64>("free_memory"); // -1: the system's
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("box"); // the box shown, "" for none
    QTest::addColumn<QString>("says");
    QTest::addColumn<bool>("opened");
    const qint64 plenty = 100LL * 1000 * 1000 * 1000;
    QTest::newRow("at the limit") << qint64(5) << qint64(-1) << "" << "" << "" << true;
    QTest::newRow("above, Open") << qint64(4) << plenty << "Open" << "Open a Large Design"
                                 << "b.oop holds 5 items" << true;
    QTest::newRow("above, Cancel") << qint64(4) << plenty << "Cancel" << "Open a Large Design"
                                   << "of memory (100.0 GB free)" << false;
    QTest::newRow("above, too little memory")
        << qint64(4) << qint64(20000) << "" << "Design Too Large" << "are free. It was not opened" << false;
}

void TestOpenSizeGuard::designAboveTheItemLimitIsAskedAbout() {
    QFETCH(qint64, item_limit);
    QFETCH(qint64, free_memory);
    QFETCH(QString, answer);
    QFETCH(QString, box);
    QFETCH(QString, says);
    QFETCH(bool, opened);
    ScriptedDialogs boxes;
    MainWindow w;
    const QString a = _design("a.oop", 2), b = _design("b.oop", 5);
    QVERIFY(w.load_data(a));
    // an unsaved module, not to be saved: it goes only once the other design is built
    auto* unsaved = new BaseItem("Module", nullptr, "unsaved");
    unsaved->set_item_id(w.scene()->new_unique_id());
    w.scene()->addItem(unsaved);
    OpenSizeGuard::limits().items = item_limit;
    OpenSizeGuard::limits().free_memory = free_memory;
    boxes.plan_button(QMessageBox::Discard);
    if (!answer.isEmpty())
        boxes.plan(answer);
    boxes.boxes.clear();
    QCOMPARE(w.load_data(b), opened);
    QCOMPARE(boxes.boxes.size(), box.isEmpty() ? 1 : 2); // the Save / Discard question first
    if (!box.isEmpty()) {
        QCOMPARE(boxes.last().title, box);
        QVERIFY2(boxes.last().text.contains(says), qPrintable(boxes.last().text));
    }
    // nothing half open: the design shown is the one whose file is open, or the one before
    // with its unsaved module
    QCOMPARE(w.oop_file_path, opened ? b : a);
    QCOMPARE(w.scene()->root_items().size(), opened ? 5 : 3);
}

void TestOpenSizeGuard::largeFileIsReadBehindAProgressDialogThatCancels() {
    ScriptedDialogs boxes;
    MainWindow w;
    w.show();
    const QString a = _design("a.oop", 2), b = _design("large.oop", 40000);
    QVERIFY(w.load_data(a));
    OpenSizeGuard::limits().bytes = 1000; // the file has some 3 MB
    QString shown;
    bool cancel = true;
    auto answer_progress = [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(top); progress && progress->isVisible()) {
                shown = progress->labelText();
                if (cancel)
                    progress->cancel();
                return;
            }
    };
    QTimer poll;
    connect(&poll, &QTimer::timeout, answer_progress);
    poll.start(0);
    QVERIFY(!w.load_data(b));
    QVERIFY2(shown.contains("large.oop (3 MB)"), qPrintable(shown));
    QVERIFY(boxes.boxes.isEmpty()); // cancelled before it was asked about
    QCOMPARE(w.oop_file_path, a);
    QCOMPARE(w.scene()->root_items().size(), 2);

    // read to the end, it is asked about by its size as well
    cancel = false;
    shown.clear();
    boxes.plan(QString("Open"));
    QVERIFY(w.load_data(b));
    QVERIFY(!shown.isEmpty());
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY2(boxes.boxes[0].text.contains("large.oop holds 40,000 items in 3 MB"), qPrintable(boxes.boxes[0].text));
    QCOMPARE(w.oop_file_path, b);
    QCOMPARE(w.scene()->root_items().size(), 40000);
}

QTEST_MAIN(TestOpenSizeGuard)
#include "tst_open_size_guard.moc"
