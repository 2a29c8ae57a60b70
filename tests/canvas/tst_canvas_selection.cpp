/*
 * Tests of a design canvas that send mouse and key events to a view and check which items end up
 * selected, copied, pasted, folded or opened. Each test builds its own ViewFixture, whose tree has
 * module "one" holding A and B and module "two" holding C and E, with a1 and a2 under A and c1
 * under C. Items are mostly compared by title, and user feedback is read from the last status text
 * or from messages spied on the bus. The clipboard outlives a single scene because it is also kept
 * in a file, so that file is moved into a fresh temporary directory before each test.
 */
#include "CanvasFixture.h"
#include "ScriptedDialogs.h"

#include "canvas/CanvasSelection.h"
#include "canvas/ItemClipboard.h"
#include "canvas/SelectionClipboard.h"
#include "core/Bus.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using nlohmann::ordered_json;

namespace {
// Press, moves and release all carry the same modifiers, so a Ctrl drag stays a Ctrl drag from
// start to end.
void drag(QWidget* viewport, QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
    QTest::mousePress(viewport, Qt::LeftButton, mods, from);
    // QTest::mouseMove carries no buttons; the rubber band needs them
    for (int step = 1; step <= 4; ++step) {
        // Multiplying before dividing makes the fourth step land exactly on the end point. From
        // (0,0) to (100,40) the moves go to (25,10), (50,20), (75,30) and (100,40).
        const QPoint p = from + (to - from) * step / 4;
        QMouseEvent move(QEvent::MouseMove, p, viewport->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, mods, to);
}

// Keeps the order of the list, so comparisons made with it also check sibling order or paste
// order.
QStringList titles(const QList<BaseItem*>& items) {
    QStringList out;
    for (const BaseItem* i : items)
        out << i->title;
    return out;
}

// The scene gives selected items in no particular order, so the titles are sorted to compare
// reliably. The sort is case sensitive, which puts capitals first: A, B, a1.
QStringList selected_titles(const DesignScene& scene) {
    QStringList out;
    // A scene can hold other kinds of graphics items, so the type must be checked before the
    // static cast to BaseItem.
    for (QGraphicsItem* g : scene.selectedItems())
        if (g->type() == BaseItem::Type)
            out << static_cast<BaseItem*>(g)->title;
    out.sort();
    return out;
}
} // namespace

class TestCanvasSelection : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so that standard paths already point to Qt's test locations
    // when any fixture is built.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test calls this before each test function and before each row of keyTable, so no
    // clipboard content leaks from one to the next. Assigning the new directory also deletes the
    // previous one with its file.
    void init() {
        clip_dir = std::make_unique<QTemporaryDir>();
        ItemClipboard::set_file_path_for_tests(clip_dir->filePath("clip.json"));
    }
    void cleanup() { ItemClipboard::set_file_path_for_tests(QString()); }

    void rubberBandSelectsWhatItCrosses();
    void ctrlClickAndCtrlAAddToTheSelection();
    void outermostSelectedCountsASubtreeOnce();
    void severalSubtreesCopyAndPasteTogether();
    void severalSubtreesCutAndPasteAtTheMouse();
    void severalPasteIsAllOrNothing();
    void firstSubtreeStaysReadableAlone();
    void keyTable_data();
    void keyTable();
    void enterOpensTheEditorOfTheSelectedItem();
    void zoomKeysStepResetAndShowTheReadout();

private:
    std::unique_ptr<QTemporaryDir> clip_dir;
};

void TestCanvasSelection::rubberBandSelectsWhatItCrosses() {
    ViewFixture f;
    QVERIFY(f.exposed);
    // from empty canvas left of module one, across A and a1 but not B
    const QPointF start(f.m1->scenePos().x() - 60, f.a->scenePos().y() + 5);
    // The band begins 5 below A's position and ends inside a1's area, so A is expected in the
    // result without being enclosed from its top. Module one is not expected, although the band
    // starts to its left.
    const QPointF end(f.a->scenePos().x() + 100, f.a1->scenePos().y() + 21);
    drag(f.view.viewport(), f.at(start), f.at(end));
    QCOMPARE(selected_titles(*f.scene), (QStringList{"A", "a1"}));
    // a second band without Ctrl replaces the selection, with Ctrl it adds
    drag(f.view.viewport(), f.at(QPointF(start.x(), f.b->scenePos().y() + 5)),
         f.at(QPointF(end.x(), f.b->scenePos().y() + 30)));
    QCOMPARE(selected_titles(*f.scene), (QStringList{"B"}));
    drag(f.view.viewport(), f.at(start), f.at(end), Qt::ControlModifier);
    QCOMPARE(selected_titles(*f.scene), (QStringList{"A", "B", "a1"}));
}

void TestCanvasSelection::ctrlClickAndCtrlAAddToTheSelection() {
    ViewFixture f;
    f.click(f.centre_of(f.a1));
    f.click(f.centre_of(f.c1), Qt::ControlModifier);
    QCOMPARE(selected_titles(*f.scene), (QStringList{"a1", "c1"}));
    f.click(f.centre_of(f.a1), Qt::ControlModifier); // toggles it off again
    QCOMPARE(selected_titles(*f.scene), (QStringList{"c1"}));

    f.a->fold(); // a1 and a2 are hidden now
    // c1 is still selected here and stays so. Select all takes visible items only, which is why a1
    // and a2 are missing from the expected titles.
    QTest::keyClick(&f.view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(selected_titles(*f.scene), (QStringList{"A", "B", "C", "E", "c1", "one", "two"}));
}

// With A, a1, a2, c1 and "two" selected, a1 and a2 are covered by A, and c1 by "two" through C.
// Without this reduction a copy would hold those children twice. The result is not sorted here, so
// its order is checked too.
void TestCanvasSelection::outermostSelectedCountsASubtreeOnce() {
    ViewFixture f;
    f.a->set_selected_recursive(true);
    f.c1->setSelected(true);
    f.m2->setSelected(true);
    QCOMPARE(titles(CanvasSelection::outermost_selected(*f.scene)), (QStringList{"A", "two"}));
}

void TestCanvasSelection::severalSubtreesCopyAndPasteTogether() {
    ViewFixture f;
    f.a->setSelected(true);
    f.b->setSelected(true);
    QTest::keyClick(&f.view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(f.status.last(), QString("2 items copied with all children"));
    QVERIFY(SelectionClipboard::holds_several(*f.scene));

    // The selected item is the paste target, so A and B must be deselected before "two" is chosen.
    f.scene->clearSelection();
    f.m2->setSelected(true);
    QTest::keyClick(&f.view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.status.last(), QString("2 items pasted under \"two\" with all children"));
    QCOMPARE(titles(f.m2->children), (QStringList{"C", "E", "A", "B"}));
    // Index 2 is the first pasted item, after the existing C and E. The comparison above ends the
    // test on a mismatch, so the index is known to exist here.
    BaseItem* pasted_a = f.m2->children[2];
    QCOMPARE(titles(pasted_a->children), (QStringList{"a1", "a2"}));
    QVERIFY(pasted_a->item_id() != f.a->item_id());
    // The module id has to be updated below the pasted root as well: a1 sits two levels under
    // "two" and must no longer refer to module one.
    QCOMPARE(pasted_a->children[0]->module_id, f.m2->item_id());
    QCOMPARE(f.m1->children.size(), 2); // copies leave the originals
    // pasted once, the clipboard is empty
    QTest::keyClick(&f.view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.status.last(), QString("Nothing to paste! Copy or Cut an item first."));
}

void TestCanvasSelection::severalSubtreesCutAndPasteAtTheMouse() {
    ViewFixture f;
    f.m1->setSelected(true);
    f.m2->setSelected(true);
    // Counts the items of both modules with all their descendants, so the check after the paste
    // shows that no nested item was lost.
    const int before = f.scene->code_items().size();
    QTest::keyClick(&f.view, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(f.status.last(), QString("2 items cut with all children (Ctrl+V to paste)"));
    QCOMPARE(f.scene->code_items().size(), 0);

    // "Paste Here" on empty canvas: modules go to the root, the first at the point
    const QList<BaseItem*> tops = SelectionClipboard::paste(*f.scene, nullptr, QPointF(900, 600));
    QCOMPARE(titles(tops), (QStringList{"one", "two"}));
    QCOMPARE(tops[0]->pos(), QPointF(900, 600));
    QCOMPARE(tops[1]->pos(), QPointF(1500, 600)); // 600 to the right, as before the cut
    QCOMPARE(f.scene->code_items().size(), before);
    QCOMPARE(f.status.last(), QString("2 modules pasted at root level with all children"));
}

void TestCanvasSelection::severalPasteIsAllOrNothing() {
    ViewFixture f;
    f.a1->setSelected(true);
    // a1 alone would fit under B, but C does not, and that one misfit must stop the whole paste.
    // The unchanged item count shows that a1 was not added before the refusal.
    f.c->setSelected(true);
    QTest::keyClick(&f.view, Qt::Key_C, Qt::ControlModifier);
    f.scene->clearSelection();
    f.b->setSelected(true); // a method may go under a class, a class may not
    const int before = f.scene->code_items().size();
    QTest::keyClick(&f.view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.status.last(), QString("Cannot paste \"Class\" under \"Class\"!"));
    QCOMPARE(f.scene->code_items().size(), before);
    QVERIFY(SelectionClipboard::holds_several(*f.scene)); // still there for a better target

    // a locked item in the selection refuses the copy
    f.scene->clearSelection();
    // Only a2 is locked, yet a1 is not copied by itself: one locked item refuses the entire
    // selection.
    f.a2->toggle_lock(true);
    f.a1->setSelected(true);
    f.a2->setSelected(true);
    QTest::keyClick(&f.view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(f.status.last(), QString("Cannot copy a locked or suppressed item!"));
}

void TestCanvasSelection::firstSubtreeStaysReadableAlone() {
    ViewFixture f;
    f.a1->setSelected(true);
    f.a2->setSelected(true);
    QTest::keyClick(&f.view, Qt::Key_C, Qt::ControlModifier);
    QFile file(ItemClipboard::file_path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // ordered_json keeps keys in the order they stand in the file, so the key comparison below
    // also fixes the order of writing. The first subtree stands alone under copied_item and the
    // rest follow in more_items.
    const ordered_json data = ordered_json::parse(file.readAll().toStdString());
    std::vector<std::string> keys;
    for (auto it = data.begin(); it != data.end(); ++it)
        keys.push_back(it.key());
    // Must come before the lookups: data is const, and operator[] on a const object requires the
    // key to exist.
    QCOMPARE(keys, (std::vector<std::string>{"copied_item", "is_cut", "more_items"}));
    QCOMPARE(QString::fromStdString(data["copied_item"]["title"]), QString("a1"));
    QCOMPARE(QString::fromStdString(data["more_items"][0]["title"]), QString("a2"));

    // another instance (empty memory) reads both from the file
    ViewFixture other;
    QVERIFY(SelectionClipboard::holds_several(*other.scene));
    other.c->setSelected(true);
    QTest::keyClick(&other.view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(titles(other.c->children), (QStringList{"c1", "a1", "a2"}));
}

void TestCanvasSelection::keyTable_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("start_folded");
    QTest::addColumn<QString>("selected");
    // Left and Right either fold or move, never both in one press. Left on open A folds it and
    // stays there; Left on folded A moves to "one" and leaves A folded.
    QTest::addColumn<bool>("folded_after"); // of the start item

    QTest::newRow("down to the next sibling") << "A" << int(Qt::Key_Down) << false << "B" << false;
    QTest::newRow("up to the previous sibling") << "B" << int(Qt::Key_Up) << false << "A" << false;
    QTest::newRow("up at the first sibling stays") << "A" << int(Qt::Key_Up) << false << "A" << false;
    QTest::newRow("down at the last sibling stays") << "a2" << int(Qt::Key_Down) << false << "a2" << false;
    QTest::newRow("left from a leaf to the parent") << "a1" << int(Qt::Key_Left) << false << "A" << false;
    QTest::newRow("left folds an open class") << "A" << int(Qt::Key_Left) << false << "A" << true;
    QTest::newRow("left from a folded class to its module")
        << "A" << int(Qt::Key_Left) << true << "one" << true;
    QTest::newRow("right to the first child") << "A" << int(Qt::Key_Right) << false << "a1" << false;
    QTest::newRow("right unfolds a folded class") << "A" << int(Qt::Key_Right) << true << "A" << false;
    QTest::newRow("right on a leaf stays") << "a1" << int(Qt::Key_Right) << false << "a1" << false;
    QTest::newRow("modules in canvas order") << "one" << int(Qt::Key_Down) << false << "two" << false;
}

void TestCanvasSelection::keyTable() {
    QFETCH(QString, start);
    QFETCH(int, key);
    QFETCH(bool, start_folded);
    QFETCH(QString, selected);
    QFETCH(bool, folded_after);
    ViewFixture f;
    BaseItem* item = nullptr;
    for (BaseItem* b : f.scene->code_items())
        if (b->title == start)
            item = b;
    // Ends the test if a row names a title the fixture lacks, before the pointer is used.
    QVERIFY(item);
    if (start_folded)
        item->fold();
    item->setSelected(true);
    // Attached after the starting item is selected, so only messages caused by the key press are
    // counted.
    QSignalSpy bus(&get_bus(), &Bus::data);
    QTest::keyClick(&f.view, Qt::Key(key));
    QCOMPARE(selected_titles(*f.scene), QStringList{selected});
    QCOMPARE(item->is_folded, folded_after);
    // the inspector follows a move of the selection
    bool docked = false;
    for (const QList<QVariant>& args : bus)
        docked = docked || args[0].value<BusMessage>().command == "dock";
    // Checks both directions: a move must send "dock", while folding, unfolding or staying at an
    // end must not.
    QCOMPARE(docked, selected != start);
}

void TestCanvasSelection::enterOpensTheEditorOfTheSelectedItem() {
    ViewFixture f;
    QSignalSpy bus(&get_bus(), &Bus::data);
    QTest::keyClick(&f.view, Qt::Key_Return); // nothing selected: nothing
    QCOMPARE(bus.size(), 0);
    f.b->setSelected(true);
    QTest::keyClick(&f.view, Qt::Key_Return);
    QVERIFY(!bus.isEmpty());
    // The editor request must be the very first message, so selecting B in code may not send
    // anything ahead of it.
    const BusMessage m = bus[0][0].value<BusMessage>();
    QCOMPARE(m.command, QString("editor"));
    // value(1) gives an invalid QVariant if the list is too short, so a malformed payload fails
    // the comparison instead of reading out of range.
    QCOMPARE(m.payload.toList().value(1).toString(), QString("B"));
}

void TestCanvasSelection::zoomKeysStepResetAndShowTheReadout() {
    ViewFixture f;
    // Created without a parent, so the test owns the label. It is declared after the fixture and
    // therefore destroyed before the view.
    std::unique_ptr<QLabel> readout(f.view.zoom_readout(nullptr));
    QTest::keyClick(&f.view, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(f.view.zoom, 1.15);
    QCOMPARE(readout->text(), QString::fromUtf8("\U0001F50D 115%"));
    QTest::keyClick(&f.view, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(qFuzzyCompare(f.view.zoom, 1.15 * 1.15));
    QVERIFY(qFuzzyCompare(f.view.transform().m11(), f.view.zoom));
    // Zoom starts at about 1.3225 here, and thirty unchecked divisions by 1.15 would bring it to
    // about 0.02. The two checks below show that it stops at the last full step that still fits,
    // not necessarily on zoom_min itself.
    for (int i = 0; i < 30; ++i) // never past the limit
        QTest::keyClick(&f.view, Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(f.view.zoom >= f.view.zoom_min);
    QVERIFY(f.view.zoom / f.view.zoom_step < f.view.zoom_min); // the next step would pass it
    QTest::keyClick(&f.view, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(f.view.zoom, 1.0);
    QCOMPARE(f.view.transform().m11(), 1.0);
    QCOMPARE(readout->text(), QString::fromUtf8("\U0001F50D 100%"));
}

// The Q_OBJECT class is defined in this source file, so its moc output is included below, after
// the definition. Without it the meta-object would be missing at link time.
QTEST_MAIN(TestCanvasSelection)
#include "tst_canvas_selection.moc"
