/*
 * Drives an InspectorDock through its widgets and through the message bus, then checks what it
 * displays and what it sends back. A case builds a dock, hands it an item map directly or as a bus
 * message, edits fields and applies. Applying sends the item id with the changed fields and
 * empties the dock, while a click on the empty canvas discards the edits. The bus comes from
 * get_bus() and is shared by dock and listener, so a spy has to exist before the action it is
 * meant to record.
 */
#include "core/Bus.h"
#include "panels/InspectorDock.h"
#include "panels/TodoDialog.h"

#include "ScriptedDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

namespace {
QVariantMap record(const QString& kind, const QString& title) {
    return {{"item_id", "a1b2c3"},
            {"created_at", "Sunday | 15 December 2024 | 06:00:00"},
            {"color", QColor(100, 149, 237)},
            {"author", "ada"},
            {"item_lock", false},
            {"item_type", kind},
            {"title", title},
            {"revision", "2.1"},
            {"item_tag", "core"},
            {"docstring", "Does things."},
            {"todo_list", QVariantList{QVariantList{"write it", "HIGH", "Open"}}},
            {"comment", ""},
            {"g_flag", false},
            {"r_flag", false}};
}

// Collects what goes out on the bus as refresh_item_data.
struct RefreshSpy {
    // Context object for the subscription. The lambda below captures this, so the spy must stay
    // where it was built; holding a QObject also makes the struct non-copyable, which enforces
    // that.
    QObject owner;
    // One entry per message in sending order, each a two-element list: the item id, then a map of
    // field names to new values.
    QVariantList payloads;
    RefreshSpy() {
        // Both channel and command are tested because the same bus also carries the "Canvas" and
        // "BaseItem" messages that some cases send.
        get_bus().listen(&owner, [this](const BusMessage& m) {
            if (m.channel == "InspectorDock" && m.command == "refresh_item_data")
                payloads << m.payload;
        });
    }
};
} // namespace

// Qt Test runs the private slots in declaration order. A slot ending in _data fills a table first,
// and its namesake then runs once per row. The cases read and drive the dock's widgets directly as
// members.
class TestInspectorDock : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first case and points QStandardPaths at test locations, so paths
    // resolved through it do not touch the user's real files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void loadShowsRecordAndTitleRuleFollowsKind_data();
    void loadShowsRecordAndTitleRuleFollowsKind();
    void absentFieldsShowTheirDefaults();
    void classTitleCannotBeTypedInto();
    void longTitleAndDateDoNotWidenTheDock();
    void applySendsOneRefreshWithAllFieldsAndEmpties();
    void moduleLayoutIsSwitchedForModulesOnly();
    void flagsFromRecordAreExclusiveAndApplied_data();
    void flagsFromRecordAreExclusiveAndApplied();
    void flagButtonsFollowIssuesText();
    void checkingOneFlagUnchecksTheOther();
    void disabledFlagButtonKeepsItsFlag();
    void clickOnEmptyCanvasDropsEditsWithoutSending();
    void plainTextTodoEntriesAreCountedAsTasks();
    void tabChangeEnablesButtonsOnlyWhileItemShown();
    void malformedDockPayloadIsIgnored();
    void todoDialogAppliedForEarlierItemLeavesShownListAlone();
    void todoButtonOpensOwnedDialogThatUpdatesShownCount();
};

// The title is editable only for the two module kinds, and only when there is one. The record
// carries the same colour in every row, but only Class shows it: QColor(100, 149, 237) is #6495ed.
// The other kinds have a fixed background.
void TestInspectorDock::loadShowsRecordAndTitleRuleFollowsKind_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("background");
    QTest::newRow("module") << "Module"
                            << "shop"
                            << "shop" << true << "#b35049";
    QTest::newRow("test module") << "Test Module"
                                 << "test_shop"
                                 << "test_shop" << true << "#823b35";
    QTest::newRow("class") << "Class"
                           << "Cart"
                           << "Cart" << false << "#6495ed";
    QTest::newRow("method") << "Method"
                            << "add"
                            << "add" << false << "#388e3c";
    // With an empty title the header falls back to "N/A" while the edit field stays empty, and the
    // field is read-only although the kind is Module.
    QTest::newRow("module without title") << "Module"
                                          << ""
                                          << "N/A" << false << "#b35049";
}

void TestInspectorDock::loadShowsRecordAndTitleRuleFollowsKind() {
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, header);
    QFETCH(bool, editable);
    QFETCH(QString, background);
    InspectorDock dock;
    dock.load_item_data_to_dock(record(kind, title));

    QCOMPARE(dock.current_item_id(), QString("a1b2c3"));
    QCOMPARE(dock.title_label->text(), header);
    QVERIFY(dock.status_box->styleSheet().contains(background));
    QCOMPARE(dock.title_edit->text(), title);
    QCOMPARE(dock.title_edit->isReadOnly(), !editable);
    // The grey background is the visible sign of a read-only title, so it has to change together
    // with the read-only state.
    QCOMPARE(dock.title_edit->styleSheet().contains("#f5f5f5"), !editable);
    QCOMPARE(dock.id_label->text(), QString("a1b2c3"));
    QCOMPARE(dock.type_label->text(), kind);
    QCOMPARE(dock.created_label->text(), QString("Sunday | 15 December 2024 | 06:00:00"));
    QCOMPARE(dock.author_edit->text(), QString("ada"));
    QCOMPARE(dock.revision_edit->text(), QString("2.1"));
    QCOMPARE(dock.tag_edit->text(), QString("core"));
    QCOMPARE(dock.docstring_edit->toPlainText(), QString("Does things."));
    QCOMPARE(dock.todo_btn->text(), QString("ToDo List (1)"));
    // The button is styled only while there are entries; with a count of zero its style sheet is
    // empty.
    QVERIFY(dock.todo_btn->styleSheet().contains("#4CAF50"));
    QVERIFY(dock.apply_btn->isEnabled());
    QVERIFY(dock.author_edit->isEnabled());
}

// Only id, type and title are given. Missing fields do not share one default: date and author read
// "Unknown", revision reads "1.0", and tag and comment stay empty.
void TestInspectorDock::absentFieldsShowTheirDefaults() {
    InspectorDock dock;
    dock.load_item_data_to_dock({{"item_id", "ffffff"}, {"item_type", "Function"}, {"title", "f"}});
    QCOMPARE(dock.created_label->text(), QString("Unknown"));
    QCOMPARE(dock.author_edit->text(), QString("Unknown"));
    QCOMPARE(dock.revision_edit->text(), QString("1.0"));
    QCOMPARE(dock.tag_edit->text(), QString());
    QCOMPARE(dock.comment_edit->toPlainText(), QString());
    QCOMPARE(dock.todo_btn->text(), QString("ToDo List (0)"));
    QVERIFY(dock.todo_btn->styleSheet().isEmpty());
}

void TestInspectorDock::longTitleAndDateDoNotWidenTheDock() {
    InspectorDock dock;
    dock.show();
    // Measures the widget inside the scroll area, since the area itself would hide any growth
    // behind a scroll bar. The cast must succeed, as its result is used unchecked.
    QWidget* body = qobject_cast<QScrollArea*>(dock.widget())->widget();
    const int empty_width = body->minimumSizeHint().width();
    // 120 letters without a space offer no place to wrap, so a label that insisted on its full
    // text would push the minimum width up.
    auto shown = record("Module", QString(120, 'w'));
    shown["created_at"] = "Wednesday | 30 September 2026 | 23:59:59";
    dock.load_item_data_to_dock(shown);
    QVERIFY2(body->minimumSizeHint().width() <= empty_width,
             qPrintable(QString("%1 > %2").arg(body->minimumSizeHint().width()).arg(empty_width)));
}

void TestInspectorDock::classTitleCannotBeTypedInto() {
    InspectorDock dock;
    dock.show();
    dock.load_item_data_to_dock(record("Class", "Cart"));
    dock.title_edit->setFocus();
    // Real key events are needed here: setText() would change the text even in a read-only field
    // and prove nothing.
    QTest::keyClicks(dock.title_edit, "XYZ");
    QCOMPARE(dock.title_edit->text(), QString("Cart"));

    dock.load_item_data_to_dock(record("Module", "shop"));
    // Puts the cursor at the end without selecting, so that the typed letter is appended and
    // "shop" becomes "shops".
    dock.title_edit->end(false);
    QTest::keyClicks(dock.title_edit, "s");
    QCOMPARE(dock.title_edit->text(), QString("shops"));
}

void TestInspectorDock::applySendsOneRefreshWithAllFieldsAndEmpties() {
    RefreshSpy spy;
    InspectorDock dock;
    dock.show();
    dock.load_item_data_to_dock(record("Module", "shop"));
    // Outer blanks are trimmed and the inner space and tab each turn into an underscore, giving
    // "my_shop_front".
    dock.title_edit->setText("  my shop\tfront  ");
    dock.author_edit->setText("grace");
    // Must come before the click on the green flag: the record has no comment, and without one the
    // flag button is disabled and would ignore the click.
    dock.comment_edit->setPlainText("check totals");
    dock.docstring_edit->setPlainText("Shop module.");
    QTest::mouseClick(dock.green_flag_btn, Qt::LeftButton);
    QTest::mouseClick(dock.apply_btn, Qt::LeftButton);

    QCOMPARE(spy.payloads.size(), 1);
    // only what the user changed: the item may have changed the rest since
    const QVariantMap expected{
        {"author", "grace"},           {"title", "my_shop_front"}, {"comment", "check totals"},
        {"docstring", "Shop module."}, {"g_flag", true},
    };
    // Revision, tag and the red flag were left alone and so must be missing from the map, not sent
    // with their old values.
    QCOMPARE(spy.payloads.front(), QVariant(QVariantList{"a1b2c3", expected}));

    // Applying also unloads the item: the id is cleared, fields are emptied and locked, and the
    // flags are reset.
    QCOMPARE(dock.title_label->text(), QString("No item selected"));
    QVERIFY(dock.status_box->styleSheet().isEmpty());
    QCOMPARE(dock.current_item_id(), QString());
    QVERIFY(!dock.apply_btn->isEnabled());
    QVERIFY(!dock.todo_btn->isEnabled());
    QVERIFY(!dock.author_edit->isEnabled());
    QVERIFY(!dock.docstring_edit->isEnabled());
    QVERIFY(dock.title_edit->isReadOnly());
    QCOMPARE(dock.title_edit->text(), QString());
    QCOMPARE(dock.todo_btn->text(), QString("ToDo List (0)"));
    QVERIFY(!dock.green_flag_btn->isChecked());

    // Nothing is shown: a second Apply sends nothing.
    dock.apply_all_changes();
    QCOMPARE(spy.payloads.size(), 1);
}

// A layout of "source" ticks the box. Unticking it sends the layout as an empty string and nothing
// else; the package path is displayed but not sent back.
void TestInspectorDock::moduleLayoutIsSwitchedForModulesOnly() {
    RefreshSpy spy;
    InspectorDock dock;
    dock.show();
    QVariantMap imported = record("Module", "figures");
    imported["layout"] = "source";
    imported["package_path"] = "shapes/two";
    dock.load_item_data_to_dock(imported);
    QVERIFY(dock.source_layout_check->isEnabled() && dock.source_layout_check->isChecked());
    QCOMPARE(dock.package_label->text(), QString("shapes/two"));
    QTest::mouseClick(dock.source_layout_check, Qt::LeftButton);
    QTest::mouseClick(dock.apply_btn, Qt::LeftButton);
    QCOMPARE(spy.payloads, (QVariantList{QVariant(QVariantList{"a1b2c3", QVariantMap{{"layout", ""}}})}));

    // Loading a class after a module must leave the box cleared and disabled, and the layout must
    // stay out of what is sent for the class.
    dock.load_item_data_to_dock(record("Class", "Figure"));
    QVERIFY(!dock.source_layout_check->isEnabled() && !dock.source_layout_check->isChecked());
    dock.author_edit->setText("grace");
    dock.apply_all_changes();
    QCOMPARE(spy.payloads.back(), QVariant(QVariantList{"a1b2c3", QVariantMap{{"author", "grace"}}}));
}

void TestInspectorDock::flagsFromRecordAreExclusiveAndApplied_data() {
    QTest::addColumn<bool>("g_in");
    QTest::addColumn<bool>("r_in");
    QTest::addColumn<bool>("g_out");
    QTest::addColumn<bool>("r_out");
    QTest::newRow("none") << false << false << false << false;
    QTest::newRow("green") << true << false << true << false;
    QTest::newRow("red") << false << true << false << true;
    // A record with both flags set is shown as green only. What is shown now differs from what the
    // item holds, so applying sends one message even though the user changed nothing.
    QTest::newRow("both shows green only") << true << true << true << false;
}

void TestInspectorDock::flagsFromRecordAreExclusiveAndApplied() {
    QFETCH(bool, g_in);
    QFETCH(bool, r_in);
    QFETCH(bool, g_out);
    QFETCH(bool, r_out);
    RefreshSpy spy;
    InspectorDock dock;
    QVariantMap r = record("Class", "Cart");
    r["comment"] = "review";
    r["g_flag"] = g_in;
    r["r_flag"] = r_in;
    dock.load_item_data_to_dock(r);
    QCOMPARE(dock.green_flag_btn->isChecked(), g_out);
    QCOMPARE(dock.red_flag_btn->isChecked(), r_out);
    dock.apply_all_changes();
    // the item ends with what the dock showed; nothing is sent when that is what it holds
    QCOMPARE(spy.payloads.size(), g_in == g_out && r_in == r_out ? 0 : 1);
    // When nothing was sent, value(0) yields an invalid variant and the map ends up empty. The
    // lookups below then fall back to the incoming flags, so they compare the item's final state
    // either way. For the "both" row, r_flag has to arrive as false to override the incoming true.
    const QVariantMap sent = spy.payloads.value(0).toList().value(1).toMap();
    QCOMPARE(sent.value("g_flag", g_in).toBool(), g_out);
    QCOMPARE(sent.value("r_flag", r_in).toBool(), r_out);
}

void TestInspectorDock::flagButtonsFollowIssuesText() {
    InspectorDock dock;
    dock.show();
    dock.load_item_data_to_dock(record("Class", "Cart"));
    QVERIFY(!dock.green_flag_btn->isEnabled());
    QVERIFY(!dock.red_flag_btn->isEnabled());
    dock.comment_edit->setFocus();
    // Blanks alone do not count as a comment, so two spaces leave the buttons disabled and the "x"
    // after them enables both.
    QTest::keyClicks(dock.comment_edit, "  ");
    QVERIFY(!dock.green_flag_btn->isEnabled());
    QTest::keyClicks(dock.comment_edit, "x");
    QVERIFY(dock.green_flag_btn->isEnabled());
    QVERIFY(dock.red_flag_btn->isEnabled());

    QVariantMap with_comment = record("Class", "Cart");
    with_comment["comment"] = "looks odd";
    dock.load_item_data_to_dock(with_comment);
    QVERIFY(dock.green_flag_btn->isEnabled());
}

// Checks the buttons and the g_flag and r_flag members together, since both must change on a
// click.
void TestInspectorDock::checkingOneFlagUnchecksTheOther() {
    InspectorDock dock;
    dock.show();
    QVariantMap r = record("Class", "Cart");
    r["comment"] = "review";
    dock.load_item_data_to_dock(r);
    QTest::mouseClick(dock.green_flag_btn, Qt::LeftButton);
    QVERIFY(dock.g_flag && !dock.r_flag);
    QTest::mouseClick(dock.red_flag_btn, Qt::LeftButton);
    QVERIFY(!dock.green_flag_btn->isChecked());
    QVERIFY(dock.red_flag_btn->isChecked());
    QVERIFY(!dock.g_flag && dock.r_flag);
    // Clicking the checked button again clears it, so the two flags exclude each other but neither
    // has to be set.
    QTest::mouseClick(dock.red_flag_btn, Qt::LeftButton);
    QVERIFY(!dock.g_flag && !dock.r_flag);
}

void TestInspectorDock::disabledFlagButtonKeepsItsFlag() {
    RefreshSpy spy;
    InspectorDock dock;
    QVariantMap r = record("Class", "Cart");
    r["comment"] = "review";
    r["r_flag"] = true;
    dock.load_item_data_to_dock(r);
    // Emptying the comment disables the flag buttons but must not uncheck them; otherwise applying
    // would silently remove the item's red flag.
    dock.comment_edit->clear();
    QVERIFY(!dock.red_flag_btn->isEnabled());
    QVERIFY(dock.red_flag_btn->isChecked());
    dock.apply_all_changes();
    const QVariantMap sent = spy.payloads.front().toList().value(1).toMap();
    // A cleared comment is still a change and goes out as an empty string.
    QCOMPARE(sent.value("comment"), QVariant(QString()));
    QVERIFY(!sent.contains("r_flag")); // unchanged: the item keeps its red flag
}

void TestInspectorDock::clickOnEmptyCanvasDropsEditsWithoutSending() {
    RefreshSpy spy;
    InspectorDock dock;
    dock.load_item_data_to_dock(record("Module", "shop"));
    dock.author_edit->setText("someone else");
    // The checks follow at once, so this relies on the message being handled before send()
    // returns.
    get_bus().send("Canvas", "click on empty space");
    QVERIFY(spy.payloads.isEmpty());
    QCOMPARE(dock.current_item_id(), QString());
    QCOMPARE(dock.author_edit->text(), QString());
    QCOMPARE(dock.title_label->text(), QString("No item selected"));

    // The dock picks up an item's own message the same way.
    get_bus().send("BaseItem", "dock", record("Class", "Cart"));
    QCOMPARE(dock.title_label->text(), QString("Cart"));
    QCOMPARE(dock.author_edit->text(), QString("ada"));
}

void TestInspectorDock::plainTextTodoEntriesAreCountedAsTasks() {
    InspectorDock dock;
    QVariantMap r = record("Class", "Cart");
    // Three accepted shapes: a bare string becomes the text with LOW and Open, a two-element list
    // keeps its own priority and gets Open, and the string "None" becomes an entry with empty text
    // that still counts.
    r["todo_list"] = QVariantList{"rename", QVariantList{"split", "medium"}, "None"};
    dock.load_item_data_to_dock(r);
    QCOMPARE(dock.todo_btn->text(), QString("ToDo List (3)"));
    const TodoEntries::List expected{
        {"rename", "LOW", "Open"}, {"split", "medium", "Open"}, {"", "LOW", "Open"}};
    QCOMPARE(dock.todo_list, expected);

    // A value that is not a list is treated as an empty list and replaces the three entries shown
    // before.
    r["todo_list"] = "not a list";
    dock.load_item_data_to_dock(r);
    QVERIFY(dock.todo_list.isEmpty());
    QCOMPARE(dock.todo_btn->text(), QString("ToDo List (0)"));
}

void TestInspectorDock::tabChangeEnablesButtonsOnlyWhileItemShown() {
    InspectorDock dock;
    // Changing tabs with no item loaded must not enable the buttons as a side effect.
    dock.tabs->setCurrentIndex(1);
    QVERIFY(!dock.apply_btn->isEnabled());
    QVERIFY(!dock.todo_btn->isEnabled());
    dock.load_item_data_to_dock(record("Class", "Cart"));
    dock.tabs->setCurrentIndex(0);
    QVERIFY(dock.apply_btn->isEnabled());
    QVERIFY(dock.todo_btn->isEnabled());
}

void TestInspectorDock::malformedDockPayloadIsIgnored() {
    InspectorDock dock;
    dock.load_item_data_to_dock(record("Class", "Cart"));
    // The first payload is a list instead of a map, the second a map without item_id. Both must
    // leave the item already shown untouched.
    get_bus().send("BaseItem", "dock", QVariantList{"a1b2c3"});
    get_bus().send("BaseItem", "dock", QVariantMap{{"title", "no id"}});
    QCOMPARE(dock.current_item_id(), QString("a1b2c3"));
    QCOMPARE(dock.title_label->text(), QString("Cart"));
}

// The dialog stays tied to the item it was opened for. Opened for a1b2c3 and applied while 0f0f0f
// is shown, it sends its two rows under a1b2c3 and must not write them into the dock's current
// list.
void TestInspectorDock::todoDialogAppliedForEarlierItemLeavesShownListAlone() {
    ScriptedDialogs boxes;
    RefreshSpy spy;
    InspectorDock dock;
    dock.load_item_data_to_dock(record("Class", "Cart"));
    QTest::mouseClick(dock.todo_btn, Qt::LeftButton);
    QPointer<TodoDialog> d = dock.dialog;
    QVERIFY(d);
    d->add_row("from cart dialog", "HIGH", "Done");

    QVariantMap other = record("Method", "add");
    other["item_id"] = "0f0f0f";
    // Starts the second item with no entries, so any row leaking in from the dialog would show up
    // in the count.
    other["todo_list"] = QVariantList{};
    dock.load_item_data_to_dock(other);
    d->apply_changes();

    QCOMPARE(spy.payloads.size(), 1);
    const QVariantList sent = spy.payloads.front().toList();
    QCOMPARE(sent.value(0).toString(), QString("a1b2c3"));
    const QVariantList rows = sent.value(1).toMap().value("todo_list").toList();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.back(), QVariant(QVariantList{"from cart dialog", "HIGH", "Done"}));
    QVERIFY(dock.todo_list.isEmpty());
    QCOMPARE(dock.todo_btn->text(), QString("ToDo List (0)"));
    // The dialog is not closed in this case, so it is deleted by hand while the dock still exists.
    delete d;
}

void TestInspectorDock::todoButtonOpensOwnedDialogThatUpdatesShownCount() {
    ScriptedDialogs boxes;
    InspectorDock dock;
    dock.load_item_data_to_dock(record("Class", "Cart"));
    dock.open_todo();
    QPointer<TodoDialog> d = dock.dialog;
    QVERIFY(d);
    QVERIFY(d->isVisible());
    QCOMPARE(d->parent(), &dock);
    // The record's single entry plus this row make the two that are expected after applying. The
    // dialog's item is still the one shown, so here the dock does take over the new list.
    d->add_row("second");
    d->apply_changes();
    QCOMPARE(dock.todo_list.size(), 2);
    QCOMPARE(dock.todo_btn->text(), QString("ToDo List (2)"));
    d->close();
    // The deletion may wait for the event loop, so the check keeps processing events until the
    // pointer clears or the time runs out.
    QTRY_VERIFY(d.isNull()); // deleted on close: repeated opening does not pile up windows
}

// Generates main() with an application object, which widgets need. The include after it is
// required because a class with Q_OBJECT is defined in this source file instead of a header.
QTEST_MAIN(TestInspectorDock)
#include "tst_inspector_dock.moc"
