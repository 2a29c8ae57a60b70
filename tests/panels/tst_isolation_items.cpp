/*
 * Drives the IsolationItems dialog through its own widgets and compares the listed rows, the
 * isolation flags and the folds with literal expectations. Design builds a small scene, and Search
 * puts a dialog on it, fills in the query, clicks Find and reads the list back. The static
 * IsolationItems::background_items decides whether a search answers within the click or on a
 * worker thread, so tests that lower it rely on cleanup() to restore it. The background tests then
 * wait in the event loop for the answer, or end the search before it arrives.
 */
#include "PoolBlocker.h"
#include "ProgressDialogs.h"

#include "app/ProjectWriter.h"
#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "panels/IsolationItems.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTest>

#include <memory>

namespace {
// A module with two lines of code, a class whose code, tag and comment all mention
// "total", a method tagged and commented "basket", a function with a docstring, and a
// suppressed function that would match nearly everything.
struct Design {
    // Declared first, so the scene exists when the constructor body asks it for ids. The item
    // pointers below do not own anything: addItem() hands shop to the scene, and the other items
    // hang under shop, so a test must not delete them itself.
    DesignScene scene;
    BaseItem *shop, *cart, *add, *helper, *hidden;
    Design() {
        shop = item(nullptr, "Module", "shop");
        shop->code = "abab\naaa";
        cart = item(shop, "Class", "Cart");
        cart->code = "class Cart:\n    total = Total + total_sum\n";
        cart->item_tag = "total";
        cart->comment = "keeps the total";
        add = item(cart, "Method", "add");
        add->item_tag = "basket";
        add->comment = "Basket tag";
        add->docstring = "adds to the basket";
        helper = item(shop, "Function", "helper");
        helper->docstring = "Total helper";
        hidden = item(shop, "Function", "hidden");
        hidden->code = "total basket abab";
        hidden->item_tag = "basket";
        // Its code holds "total", "basket" and "abab" and its tag is "basket", so if suppression
        // stopped working, extra rows would turn up in most of the expected lists.
        hidden->item_suppress = true;
    }
    // Only the root is added to the scene directly; a child reaches it through its parent's
    // add_child(). Each item gets its id before it is attached, and result rows later carry such
    // an id under ItemIdRole.
    BaseItem* item(BaseItem* parent, const QString& kind, const QString& title) {
        auto* it = new BaseItem(kind, parent, title);
        it->set_item_id(scene.new_unique_id());
        if (parent)
            parent->add_child(it);
        else
            scene.addItem(it);
        return it;
    }
    QList<BaseItem*> all() const { return {shop, cart, add, helper, hidden}; }
};

// Member order matters: d is built before the dialog that takes its scene, and destroyed after it,
// so the dialog does not outlive the design it searches.
struct Search {
    Design d;
    IsolationItems dialog{&d.scene};
    // Sets all four inputs on each call, so an argument left out goes back to its default instead
    // of keeping the last search's value. The list is read right after the click, which fits
    // direct searches; a background search has no answer yet at that point, so its tests click and
    // wait by themselves.
    QStringList run(const QString& text, const QString& topic = "All", bool match_case = false,
                    bool whole_word = false) {
        dialog.search_input->setText(text);
        dialog.topic_combo->setCurrentText(topic);
        dialog.match_case_check->setChecked(match_case);
        dialog.whole_word_check->setChecked(whole_word);
        QTest::mouseClick(dialog.find_button, Qt::LeftButton);
        return entries();
    }
    QStringList entries() const {
        QStringList out;
        for (int i = 0; i < dialog.results_list->count(); ++i)
            out << dialog.results_list->item(i)->text();
        return out;
    }
    // Keeps the order of Design::all(), so results can be compared as plain lists: shop, cart,
    // add, helper, hidden, minus those not isolated.
    QList<BaseItem*> isolated() const {
        QList<BaseItem*> out;
        for (BaseItem* it : d.all())
            if (it->item_isolate)
                out << it;
        return out;
    }
};
} // namespace

// Qt Test runs the slots in the order declared here, and a slot with a _data twin once for each
// row of its table.
class TestIsolationItems : public QObject {
    Q_OBJECT
private slots:
    void opensAtASizeThatShowsEveryRow();
    void searchListsEveryHit_data();
    void searchListsEveryHit();
    void rowsAreSizedAsTheStyleSizesThem();
    void searchIsolatesItemsWithoutAHitAndOpensFolds();
    void unisolateBringsEveryItemBack();
    void clickingAResultSelectsAndCentresItsItem();
    void codeCacheFollowsEditsAndEmptiesOnClose();
    void isolationCommandKeepsOneModalDialogPerScene();
    void backgroundSearchListsWhatTheDirectOneDoes();
    void endingABackgroundSearchMidwayChangesNothing_data();
    void endingABackgroundSearchMidwayChangesNothing();

    // Runs after each test and each data row, also when a check has failed and returned early. The
    // threshold is static, so without this a value of 1 would turn the direct searches of later
    // tests into background ones.
    void cleanup() { IsolationItems::background_items = 2000; }
};

void TestIsolationItems::opensAtASizeThatShowsEveryRow() {
    Design d;
    IsolationItems dialog(&d.scene);
    dialog.show();
    // Sizes and visible regions are only settled once the window is on screen, so the checks below
    // wait for that.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.width() >= 550 && dialog.height() >= 450);
    QVERIFY(dialog.height() >= dialog.layout()->minimumSize().height());
    QVERIFY(dialog.results_list->height() >= 250);
    // A visible region as high as the row itself shows that no neighbour or window edge cuts it
    // off; a row squeezed by a too small window would fail here even if its nominal height were
    // right.
    for (QWidget* row :
         {static_cast<QWidget*>(dialog.search_input), static_cast<QWidget*>(dialog.find_button)})
        QVERIFY2(row->height() >= row->minimumHeight() &&
                     row->visibleRegion().boundingRect().height() == row->height(),
                 qPrintable(row->objectName()));
}

void TestIsolationItems::searchListsEveryHit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("match_case");
    QTest::addColumn<bool>("whole_word");
    QTest::addColumn<QStringList>("expected");

    // The leading line break belongs to the note's text and makes it a two-line entry;
    // searchListsEveryHit() also recognises a successful search by it.
    const QString count = "\n✅ Found %1 item(s)";
    // Lines count from 1 and characters from 0. In "abab" the hit at 0 ends before 2, where the
    // next one starts, so both are listed.
    QTest::newRow("repeats do not overlap: ab in abab")
        << "ab"
        << "Code" << false << false
        << QStringList{R"([001] 📄 shop [Module] - Line 1, Char 0: "ab")",
                       R"([002] 📄 shop [Module] - Line 1, Char 2: "ab")", count.arg(2)};
    // After the hit at 0 the search goes on at 2, where a single "a" is left, so the overlapping
    // "aa" at 1 is not reported.
    QTest::newRow("repeats do not overlap: aa in aaa")
        << "aa"
        << "All" << false << false
        << QStringList{R"([001] 📄 shop [Module] - Line 2, Char 0: "aa")", count.arg(1)};
    // The quoted text is taken from the code, not from the query: searching "TOTAL" shows "total",
    // "Total" and "total". The one at 20 is the start of total_sum, which counts while whole word
    // is off.
    QTest::newRow("any case, word as written")
        << "TOTAL"
        << "Code" << false << false
        << QStringList{R"([001] 📄 Cart [Class] - Line 2, Char 4: "total")",
                       R"([002] 📄 Cart [Class] - Line 2, Char 12: "Total")",
                       R"([003] 📄 Cart [Class] - Line 2, Char 20: "total")", count.arg(3)};
    QTest::newRow("match case") << "total"
                                << "Code" << true << false
                                << QStringList{R"([001] 📄 Cart [Class] - Line 2, Char 4: "total")",
                                               R"([002] 📄 Cart [Class] - Line 2, Char 20: "total")",
                                               count.arg(2)};
    // The underscore counts as part of a word, so there is no word end after "total" in total_sum
    // and the hit at 20 drops out.
    QTest::newRow("whole word skips total_sum")
        << "total"
        << "Code" << false << true
        << QStringList{R"([001] 📄 Cart [Class] - Line 2, Char 4: "total")",
                       R"([002] 📄 Cart [Class] - Line 2, Char 12: "Total")", count.arg(2)};
    // Cart also has "total" in its tag and comment, but its two code hits stand for it and no tag
    // row follows. helper has no code, so its docstring is reached. The closing count is of rows,
    // not items: two for Cart and one for helper make 3.
    QTest::newRow("all: code rows win over the tag, then other items' fields")
        << "total"
        << "All" << false << true
        << QStringList{R"([001] 📄 Cart [Class] - Line 2, Char 4: "total")",
                       R"([002] 📄 Cart [Class] - Line 2, Char 12: "Total")",
                       "[003] 📝 helper [Function] - [Docstring]", count.arg(3)};
    // The tag, comment and docstring of add all contain "basket", yet one row appears: outside
    // code an item is listed once, under the first field that matches.
    QTest::newRow("all: tag before comment and docstring")
        << "basket"
        << "All" << false << false << QStringList{"[001] 🏷️ add [Method] - [Tag]", count.arg(1)};
    QTest::newRow("tag topic") << "total"
                               << "Tag" << false << false
                               << QStringList{"[001] 🏷️ Cart [Class] - [Tag]", count.arg(1)};
    QTest::newRow("comment topic, match case")
        << "Basket"
        << "Comment" << true << false << QStringList{"[001] 💬 add [Method] - [Comment]", count.arg(1)};
    QTest::newRow("comment topic, case differs")
        << "basket"
        << "Comment" << true << false << QStringList{"\n❌ No results found for 'basket'"};
    QTest::newRow("docstring topic, whole word")
        << "basket"
        << "Docstring" << false << true << QStringList{"[001] 📝 add [Method] - [Docstring]", count.arg(1)};
    QTest::newRow("docstring topic, part of a word")
        << "bask"
        << "Docstring" << false << true << QStringList{"\n❌ No results found for 'bask'"};
    // Read as a pattern, "ab.b" would match "abab" in shop, with the dot standing for the second
    // "a". Finding nothing shows that the text is escaped before the word boundaries are put
    // around it.
    QTest::newRow("whole word: special characters are literal")
        << "ab.b"
        << "Code" << false << true << QStringList{"\n❌ No results found for 'ab.b'"};
    // The message quotes the trimmed text, without the blanks that were typed.
    QTest::newRow("text is trimmed") << "  nothing "
                                     << "All" << false << false
                                     << QStringList{"\n❌ No results found for 'nothing'"};
    // Blank text is refused with a prompt of its own rather than reported as a search without
    // results.
    QTest::newRow("blank text") << "   "
                                << "All" << false << false << QStringList{"⚠ Please enter search text."};
}

void TestIsolationItems::searchListsEveryHit() {
    QFETCH(QString, text);
    QFETCH(QString, topic);
    QFETCH(bool, match_case);
    QFETCH(bool, whole_word);
    QFETCH(QStringList, expected);
    Search s;
    QCOMPARE(s.run(text, topic, match_case, whole_word), expected);
    // rows carry their item and row; the closing note carries nothing
    const bool found = expected.last().startsWith("\n✅");
    // The last expected entry of a successful search is the note, so the rows are one fewer. A
    // lone error or prompt gives 0 rows, and the loop below then demands that this entry carries
    // no item id.
    const int rows = found ? int(expected.size()) - 1 : 0;
    QCOMPARE(int(s.dialog.found_items.size()), rows);
    for (int i = 0; i < s.dialog.results_list->count(); ++i) {
        const QListWidgetItem* entry = s.dialog.results_list->item(i);
        QCOMPARE(entry->data(IsolationItems::ItemIdRole).toString().isEmpty(), i >= rows);
        if (i < rows)
            QCOMPARE(entry->data(IsolationItems::RowRole).toMap().value("row").toInt(), i + 1);
    }
}

// The list's own delegate sizes rows without laying each one out; every kind of row, the
// two-line closing note and a title outside ASCII must still get the style's size.
void TestIsolationItems::rowsAreSizedAsTheStyleSizesThem() {
    Search s;
    s.d.cart->title = "Caddieé中";
    // One text for each kind of list: "total" gives code and docstring rows, including the
    // retitled Cart, "basket" a tag row, and "nothing" just the message.
    for (const QString& text : {"total", "basket", "nothing"}) {
        s.run(text);
        QListWidget* list = s.dialog.results_list;
        // Both delegates get the same option, filled with the list's own font and metrics, so a
        // difference in size can only come from how they measure.
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.widget = list;
        option.font = list->font();
        option.fontMetrics = QFontMetrics(option.font);
        option.features |= QStyleOptionViewItem::HasDisplay;
        QStyledItemDelegate style_sized;
        for (int i = 0; i < list->count(); ++i) {
            const QModelIndex index = list->model()->index(i, 0);
            const QSize fast = list->itemDelegate()->sizeHint(option, index);
            const QSize exact = style_sized.sizeHint(option, index);
            // Heights must agree exactly, as an error there would add up down the list; widths may
            // differ by 2 pixels, which leaves room for rounding.
            QVERIFY2(fast.height() == exact.height() && qAbs(fast.width() - exact.width()) <= 2,
                     qPrintable(QString("%1: %2x%3, style %4x%5")
                                    .arg(list->item(i)->text())
                                    .arg(fast.width())
                                    .arg(fast.height())
                                    .arg(exact.width())
                                    .arg(exact.height())));
        }
    }
}

void TestIsolationItems::searchIsolatesItemsWithoutAHitAndOpensFolds() {
    Search s;
    // Taken before folding, as the place where helper must be again once the search has opened the
    // tree.
    const qreal helper_y = s.d.helper->pos().y();
    s.d.cart->fold();
    s.d.shop->fold();
    QVERIFY(!s.d.add->isVisible());
    s.run("basket");
    // Only add has a hit. Its ancestors shop and cart are isolated like the rest, but they are
    // unfolded all the same, since otherwise the hit would stay out of sight.
    QCOMPARE(s.isolated(), (QList<BaseItem*>{s.d.shop, s.d.cart, s.d.helper, s.d.hidden}));
    QVERIFY(!s.d.shop->is_folded && !s.d.cart->is_folded);
    QVERIFY(s.d.add->isVisible());
    QCOMPARE(s.d.helper->pos().y(), helper_y); // the opened tree is laid out again

    // a search without hits, or without text, leaves the last isolation on the canvas
    s.run("no such word");
    QCOMPARE(s.isolated().size(), 4);
    s.run("");
    QCOMPARE(s.isolated().size(), 4);
    // The rows of the earlier search are forgotten although its isolation stays, so found_items
    // and the flags on the canvas can differ.
    QVERIFY(s.dialog.found_items.isEmpty());

    // Asks the engine directly, past the dialog. The row holds the whole docstring rather than the
    // matched "adds", and has no "line" entry because the hit has no place in code.
    const QList<QVariantMap> rows = s.dialog.isolation.search(s.d.scene.code_items(), {"adds", "Docstring"});
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value("content").toString(), QString("adds to the basket"));
    QVERIFY(!rows[0].contains("line"));
}

void TestIsolationItems::unisolateBringsEveryItemBack() {
    Search s;
    // helper is hit through its docstring "Total helper", which leaves the other four isolated.
    s.run("helper");
    QCOMPARE(s.isolated().size(), 4);
    s.d.scene.unisolate_items();
    QVERIFY(s.isolated().isEmpty());
}

void TestIsolationItems::clickingAResultSelectsAndCentresItsItem() {
    Search s;
    QGraphicsView view(&s.d.scene);
    view.resize(300, 200);
    view.show();
    // Far from the origin and beyond a 300 by 200 view, so cart cannot be centred by chance. shop
    // is selected beforehand to prove that the click replaces the selection instead of adding to
    // it.
    s.d.shop->setPos(2000, 1500);
    s.d.shop->setSelected(true);
    QCOMPARE(s.run("total", "Tag").size(), 2);
    s.dialog.on_result_clicked(s.dialog.results_list->item(0));
    QCOMPARE(s.d.scene.selectedItems(), (QList<QGraphicsItem*>{s.d.cart}));
    // The viewport's middle, mapped to scene coordinates, may miss the item's centre by less than
    // 2 units, because scrolling goes in whole pixels.
    const QPointF centre = view.mapToScene(view.viewport()->rect().center());
    QVERIFY(QLineF(centre, s.d.cart->sceneBoundingRect().center()).length() < 2);

    // the count line neither selects nor navigates
    QListWidgetItem* count = s.dialog.results_list->item(1);
    QVERIFY(!(count->flags() & Qt::ItemIsSelectable));
    s.dialog.on_result_clicked(count);
    QCOMPARE(s.d.scene.selectedItems(), (QList<QGraphicsItem*>{s.d.cart}));
}

void TestIsolationItems::codeCacheFollowsEditsAndEmptiesOnClose() {
    Search s;
    s.dialog.show();
    QCOMPARE(s.run("abab", "Code").size(), 2);
    // hidden has code too, but being suppressed it is not counted.
    QCOMPARE(s.dialog.isolation.cached_items(), 2); // shop and cart have code
    // The code is assigned straight to the field, with nothing told to the dialog. The next search
    // must therefore notice by itself that the cached text of cart is out of date.
    s.d.cart->code = "abab = 1";
    QCOMPARE(s.run("abab", "Code"),
             (QStringList{R"([001] 📄 shop [Module] - Line 1, Char 0: "abab")",
                          R"([002] 📄 Cart [Class] - Line 1, Char 0: "abab")", "\n✅ Found 2 item(s)"}));
    s.dialog.reject();
    QCOMPARE(s.dialog.isolation.cached_items(), 0);
}

void TestIsolationItems::isolationCommandKeepsOneModalDialogPerScene() {
    // The scene creates its dialog through this replaceable function, which is shared by all
    // scenes; it is set back to nullptr below so that the last part can check a scene without one.
    DesignScene::isolation_factory() = [](DesignScene* scene) -> QWidget* {
        return new IsolationItems(scene);
    };
    QPointer<QWidget> first;
    {
        Design d;
        d.scene.find_item_for_isolating();
        first = d.scene.isolate_items_widget;
        auto* dialog = qobject_cast<IsolationItems*>(first.data());
        QVERIFY(dialog && dialog->isVisible() && dialog->isModal());
        QCOMPARE(dialog->windowTitle(), QString("Items Isolation"));
        dialog->search_input->setText("basket");
        // Closing just hides the dialog. The second command has to show the same object again,
        // with the text typed before still in it.
        dialog->reject();
        d.scene.find_item_for_isolating();
        QCOMPARE(d.scene.isolate_items_widget.data(), first.data());
        QVERIFY(first->isVisible());
        QCOMPARE(dialog->search_input->text(), QString("basket"));
    }
    QVERIFY(first.isNull()); // goes with its scene
    DesignScene::isolation_factory() = nullptr;
    Design d;
    d.scene.find_item_for_isolating(); // no factory installed: nothing opens
    QVERIFY(!d.scene.isolate_items_widget);
}

// Large designs are searched on a worker thread; here every design is large.
void TestIsolationItems::backgroundSearchListsWhatTheDirectOneDoes() {
    // Runs while the threshold is still at its default, so this answer comes from the direct path
    // and serves as the reference. Its four entries are three rows and the count.
    Search direct;
    const QStringList expected = direct.run("total", "All", false, true);
    QCOMPARE(expected.size(), 4);

    IsolationItems::background_items = 1;
    Search s;
    s.d.cart->fold();
    s.d.shop->fold();
    s.dialog.search_input->setText("total");
    s.dialog.whole_word_check->setChecked(true);
    QTest::mouseClick(s.dialog.find_button, Qt::LeftButton);
    // The click returns before the answer is there: the dialog reports a running search and shows
    // the busy cursor. QTRY_VERIFY then keeps the event loop turning so that the result can be
    // delivered.
    QVERIFY(s.dialog.searching());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    QTRY_VERIFY(!s.dialog.searching());
    QCOMPARE(s.entries(), expected);
    // The two searches work on separate designs, so their item pointers always differ; titles are
    // what can be compared.
    auto titles = [](const QList<BaseItem*>& items) {
        QStringList out;
        for (const BaseItem* item : items)
            out << item->title;
        return out;
    };
    QCOMPARE(titles(s.isolated()), titles(direct.isolated()));
    QVERIFY(!s.d.shop->is_folded);
    QCOMPARE(s.dialog.found_items.size(), direct.dialog.found_items.size());
    QCOMPARE(s.dialog.isolation.cached_items(), 2); // the cache came back with the rows
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// While the worker searches, the search ends by Cancel, by the dialog closing or by the
// scene closing: the design's records, isolation and folds and the listed rows stay as
// they were, and the answer that comes later finds nobody.
void TestIsolationItems::endingABackgroundSearchMidwayChangesNothing_data() {
    QTest::addColumn<QString>("ending");
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("dialog closed") << "dialog closed";
    QTest::newRow("scene closed") << "scene closed";
}

void TestIsolationItems::endingABackgroundSearchMidwayChangesNothing() {
    QFETCH(QString, ending);
    // Held by pointer so that one of the endings can destroy the scene in the middle of the
    // search. The QPointer tells afterwards whether the dialog is still there.
    auto d = std::make_unique<Design>();
    QPointer<IsolationItems> dialog = new IsolationItems(&d->scene);
    auto entries = [&] {
        QStringList out;
        for (int i = 0; i < dialog->results_list->count(); ++i)
            out << dialog->results_list->item(i)->text();
        return out;
    };
    dialog->search_input->setText("basket");
    // This first search is direct and leaves one row and the count in the list, along with an
    // isolation, so there is a state that the interrupted search could spoil.
    dialog->search_and_display();
    const QStringList listed = entries();
    QCOMPARE(listed.size(), 2);
    // a search for "total" would open both folds and isolate other items
    d->cart->fold();
    d->shop->fold();
    // Taken after folding, because a search opens folds; the text of the project then stands for
    // all records that must stay unchanged.
    const QByteArray records = ProjectWriter::text(d->scene);
    auto isolated = [&] {
        QList<bool> out;
        for (BaseItem* item : d->all())
            out << item->item_isolate;
        return out;
    };
    const QList<bool> isolation = isolated();

    IsolationItems::background_items = 1;
    // Keeps the worker pool busy until release(), so the search cannot finish before the test has
    // ended it. Without it a five-item design could be done before the progress dialog appears.
    PoolBlocker pool;
    dialog->search_input->setText("total");
    QTest::mouseClick(dialog->find_button, Qt::LeftButton);
    QProgressDialog* progress = nullptr;
    // The progress dialog may take a moment to come up, so it is looked for repeatedly and its
    // pointer kept for pressing Cancel.
    QTRY_VERIFY((progress = shown_progress("Items Isolation")));
    if (ending == "cancel")
        press_cancel(progress);
    else if (ending == "dialog closed")
        delete dialog.data();
    else
        d.reset();
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QTRY_VERIFY(!shown_progress("Items Isolation"));

    // the late answer arrives
    pool.release();
    // Two steps are needed: the pool has to finish the job, and then the event loop has to run for
    // a moment so that an answer queued for this thread would really be delivered.
    BackgroundRequest::pool()->waitForDone();
    QTest::qWait(50);
    if (dialog) {
        QVERIFY(!dialog->searching());
        QCOMPARE(entries(), listed);
    }
    if (d) {
        QCOMPARE(ProjectWriter::text(d->scene), records);
        QCOMPARE(isolated(), isolation);
        QVERIFY(d->cart->is_folded && d->shop->is_folded);
    }
    // Removes the dialog while its design still exists, as d goes on return. If an ending has
    // already deleted it, the QPointer is null and the delete does nothing.
    delete dialog.data();
}

// The test class is declared in a .cpp, so the moc output has to be included after it; without
// that the slots have no meta-object code to link against.
QTEST_MAIN(TestIsolationItems)
#include "tst_isolation_items.moc"
