#include "core/Bus.h"
#include "panels/InspectorDock.h"
#include "panels/TodoDialog.h"

#include "ScriptedDialogs.h"

#include <QComboBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

Q_DECLARE_METATYPE(TodoEntries::List)

namespace {
// Column 0 holds the task editor, column 1 the priority and column 2 the status. The pointer
// belongs to a cell, so fetch it again after rows are added or deleted instead of keeping it.
QTextEdit* task_field(TodoDialog& d, int row) {
    return qobject_cast<QTextEdit*>(d.table->cellWidget(row, 0));
}
QComboBox* combo(TodoDialog& d, int row, int column) {
    return qobject_cast<QComboBox*>(d.table->cellWidget(row, column));
}
// Looks the button up by object name, so renaming add_btn, delete_btn, apply_btn or close_btn in
// the dialog gives a null pointer here.
QPushButton* button(TodoDialog& d, const char* name) {
    return d.findChild<QPushButton*>(name);
}

// Records the payloads of refresh_item_data sent to InspectorDock and ignores other bus traffic.
// The callback keeps a pointer to this object, so a spy must stay where it was built; its QObject
// member already forbids copying.
struct RefreshSpy {
    QObject owner;
    QVariantList payloads;
    RefreshSpy() {
        get_bus().listen(&owner, [this](const BusMessage& m) {
            if (m.channel == "InspectorDock" && m.command == "refresh_item_data")
                payloads << m.payload;
        });
    }
};

// A minimal record for the dock to load. The id "c0ffee" comes back as the first part of the
// message that saving sends.
QVariantMap item_record(const QVariantList& todos) {
    return {{"item_id", "c0ffee"}, {"item_type", "Class"}, {"title", "Cart"}, {"todo_list", todos}};
}
} // namespace

class TestTodoDialog : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests and points QStandardPaths at separate test locations, so the
    // user's own files are left alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void malformedEntriesAreNormalised_data();
    void malformedEntriesAreNormalised();
    void tableShowsOnlyKnownValues_data();
    void tableShowsOnlyKnownValues();
    void comboColourFollowsValue();
    void rowGrowsWithItsTaskAfterRowsAboveAreDeleted();
    void addTaskAppendsFocusedDefaultRow();
    void applyWritesDockListAndSendsToItem();
    void closingAsksOnlyAfterAddTask_data();
    void closingAsksOnlyAfterAddTask();
};

void TestTodoDialog::malformedEntriesAreNormalised_data() {
    QTest::addColumn<QVariant>("entry");
    QTest::addColumn<QStringList>("expected");
    // What remains when an entry says nothing: an empty task with the default priority and status.
    const QStringList blank{"", "LOW", "Open"};
    QTest::newRow("plain text") << QVariant("buy milk") << QStringList{"buy milk", "LOW", "Open"};
    // The words "None" and "False" count as empty even as plain text, like a real null or false.
    QTest::newRow("text None") << QVariant("None") << blank;
    QTest::newRow("text False") << QVariant("False") << blank;
    QTest::newRow("false") << QVariant(false) << blank;
    QTest::newRow("null") << QVariant::fromValue(nullptr) << blank;
    QTest::newRow("number") << QVariant(7) << QStringList{"7", "LOW", "Open"};
    QTest::newRow("empty list") << QVariant(QVariantList{}) << blank;
    QTest::newRow("task only") << QVariant(QVariantList{"t"}) << QStringList{"t", "LOW", "Open"};
    // A QStringList is accepted like a QVariantList, and the missing third cell gets its default.
    QTest::newRow("pair") << QVariant(QStringList{"t", "HIGH"}) << QStringList{"t", "HIGH", "Open"};
    QTest::newRow("task None") << QVariant(QVariantList{"None", "HIGH", "Done"})
                               << QStringList{"", "HIGH", "Done"};
    QTest::newRow("all false") << QVariant(QVariantList{false, false, false}) << blank;
    QTest::newRow("all null") << QVariant(QVariantList{QVariant(), QVariant(), QVariant()}) << blank;
    QTest::newRow("empty texts") << QVariant(QVariantList{"", "", ""}) << blank;
    // Normalising fills gaps but does not check values: "medium" and "done" pass unchanged.
    // Matching them to the known choices is left to the table, as tableShowsOnlyKnownValues()
    // shows.
    QTest::newRow("kept as written") << QVariant(QVariantList{"t", "medium", "done"})
                                     << QStringList{"t", "medium", "done"};
    QTest::newRow("extra cells dropped")
        << QVariant(QVariantList{"t", "LOW", "Done", "x"}) << QStringList{"t", "LOW", "Done"};
    // Cells are turned into text, with true written as "True", even where that is no known
    // priority. Compare "all false", where false falls back to the default.
    QTest::newRow("non-text cells") << QVariant(QVariantList{3, true, 1.5})
                                    << QStringList{"3", "True", "1.5"};
    QTest::newRow("multi-line task") << QVariant(QVariantList{"a\nb", "LOW", "Open"})
                                     << QStringList{"a\nb", "LOW", "Open"};
}

void TestTodoDialog::malformedEntriesAreNormalised() {
    QFETCH(QVariant, entry);
    QFETCH(QStringList, expected);
    // The entry is wrapped in a list of one, because normalise() takes the whole to-do list and
    // returns one triple for each entry.
    QCOMPARE(TodoEntries::normalise(QVariantList{entry}), TodoEntries::List{expected});
}

void TestTodoDialog::tableShowsOnlyKnownValues_data() {
    QTest::addColumn<QString>("priority");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("shown_priority");
    QTest::addColumn<QString>("shown_status");
    QTest::newRow("known") << "MEDIUM"
                           << "On Hold"
                           << "MEDIUM"
                           << "On Hold";
    // Priorities are matched without regard to case, so "high" is shown as "HIGH".
    QTest::newRow("lower-case priority") << "high"
                                         << "Done"
                                         << "HIGH"
                                         << "Done";
    // Status is stricter: it has to match exactly, so "in progress" falls back to "Open" instead
    // of becoming "In Progress".
    QTest::newRow("status in other case") << "LOW"
                                          << "in progress"
                                          << "LOW"
                                          << "Open";
    QTest::newRow("unknown values") << "urgent"
                                    << "closed"
                                    << "LOW"
                                    << "Open";
}

void TestTodoDialog::tableShowsOnlyKnownValues() {
    QFETCH(QString, priority);
    QFETCH(QString, status);
    QFETCH(QString, shown_priority);
    QFETCH(QString, shown_status);
    TodoDialog d({{"task", priority, status}});
    QCOMPARE(d.windowTitle(), QString("Todo List Manager"));
    QCOMPARE(d.table->rowCount(), 1);
    QCOMPARE(task_field(d, 0)->toPlainText(), QString("task"));
    QCOMPARE(combo(d, 0, 1)->currentText(), shown_priority);
    QCOMPARE(combo(d, 0, 2)->currentText(), shown_status);
    // Reading the table gives the values shown, not those passed in, so applying such a list would
    // store the replacements.
    QCOMPARE(d.get_data_from_table(), (TodoEntries::List{{"task", shown_priority, shown_status}}));
}

void TestTodoDialog::comboColourFollowsValue() {
    TodoDialog d({{"task", "LOW", "Open"}});
    QComboBox* priority = combo(d, 0, 1);
    QComboBox* status = combo(d, 0, 2);
    QVERIFY(priority->font().bold());
    // The colour is looked for in the style sheet text. It must be right from the start, and must
    // change with the value: LOW to HIGH goes from #4caf50 to #f44336.
    QVERIFY(priority->styleSheet().contains("#4caf50"));
    QVERIFY(status->styleSheet().contains("#2196f3"));
    priority->setCurrentText("HIGH");
    QVERIFY(priority->styleSheet().contains("#f44336"));
    status->setCurrentText("In Progress");
    QVERIFY(status->styleSheet().contains("#ffc107"));
    QCOMPARE(QStringList({priority->itemText(0), priority->itemText(1), priority->itemText(2)}),
             QStringList({"LOW", "MEDIUM", "HIGH"}));
    QCOMPARE(status->count(), 4);
    QCOMPARE(status->itemText(2), QString("On Hold"));
}

void TestTodoDialog::rowGrowsWithItsTaskAfterRowsAboveAreDeleted() {
    // The first task wraps in a narrow field but fits one line of the shown table.
    TodoDialog d({{"Add a discount rule for loyal customers", "LOW", "Open"},
                  {"second", "LOW", "Open"},
                  {"third", "LOW", "Open"}});
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The last row has a short task, so its height is the measure for one line. Row 0 must match
    // it once the window is shown, which proves that heights worked out for the narrow field were
    // corrected.
    const int single = d.table->rowHeight(2);
    QVERIFY(single >= TodoDialog::ROW_HEIGHT);
    QCOMPARE(d.table->rowHeight(0), single);

    task_field(d, 2)->setPlainText("one\ntwo\nthree\nfour\nfive");
    const int five_lines = d.table->rowHeight(2);
    QVERIFY(five_lines > single);
    QVERIFY(five_lines > TodoDialog::ROW_HEIGHT);
    // The editor has to fill the grown row; a row that grew alone would leave the text clipped.
    QCOMPARE(task_field(d, 2)->height(), five_lines);

    // Delete works on the current row, so row 0 is made current first. The five-line task then
    // moves from row 2 to row 1.
    d.table->setCurrentCell(0, 1);
    QTest::mouseClick(button(d, "delete_btn"), Qt::LeftButton);
    QCOMPARE(d.table->rowCount(), 2);
    QCOMPARE(task_field(d, 1)->toPlainText(), QString("one\ntwo\nthree\nfour\nfive"));

    // The editor was created for row 2 but now sits in row 1. Shrinking the right row shows that
    // its position is looked up when the text changes and not remembered from creation.
    task_field(d, 1)->setPlainText("short");
    QCOMPARE(d.table->rowHeight(1), single);
    QCOMPARE(d.table->rowHeight(0), single);
    QVERIFY(!d.changes_made); // deleting and editing do not count as changes
}

void TestTodoDialog::addTaskAppendsFocusedDefaultRow() {
    TodoDialog d({{"old", "HIGH", "Done"}});
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QVERIFY(!d.changes_made);
    QTest::mouseClick(button(d, "add_btn"), Qt::LeftButton);
    QVERIFY(d.changes_made);
    QCOMPARE(d.table->rowCount(), 2);
    // Focus may arrive only after some events have been handled, so the check is repeated until it
    // does.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(task_field(d, 1)));
    QTest::keyClicks(task_field(d, 1), "new task");
    QCOMPARE(d.get_data_from_table(),
             (TodoEntries::List{{"old", "HIGH", "Done"}, {"new task", "LOW", "Open"}}));
}

void TestTodoDialog::applyWritesDockListAndSendsToItem() {
    // Stands in for the message boxes, so the success box after Apply is recorded instead of
    // waiting for a user.
    ScriptedDialogs boxes;
    RefreshSpy spy;
    InspectorDock dock;
    dock.load_item_data_to_dock(item_record({"rename"}));
    // The dock is the parent, yet the dialog lives on the stack. That works because it is declared
    // after the dock: it is destroyed first and takes itself off the dock's list of children.
    TodoDialog d(dock.todo_list, dock.current_item_id(), &dock);
    QTest::mouseClick(button(d, "add_btn"), Qt::LeftButton);
    task_field(d, 1)->setPlainText("split\nin two");
    combo(d, 1, 1)->setCurrentText("MEDIUM");
    QTest::mouseClick(button(d, "apply_btn"), Qt::LeftButton);

    const TodoEntries::List expected{{"rename", "LOW", "Open"}, {"split\nin two", "MEDIUM", "Open"}};
    // Apply has to update three places in step: the dialog's own list, the dock's list with the
    // count on its button, and the item through the bus. The plain text "rename" is saved as a
    // full triple.
    QCOMPARE(d.todo_list, expected);
    QCOMPARE(dock.todo_list, expected);
    QCOMPARE(dock.todo_btn->text(), QString("ToDo List (2)"));
    QVERIFY(!d.changes_made);
    QCOMPARE(spy.payloads.size(), 1);
    const QVariant message = QVariantList{
        "c0ffee", QVariantMap{{"todo_list", QVariantList{QVariantList{"rename", "LOW", "Open"},
                                                         QVariantList{"split\nin two", "MEDIUM", "Open"}}}}};
    QCOMPARE(spy.payloads.front(), message);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.last().kind, QString("information"));
    QCOMPARE(boxes.last().title, QString("Success"));
    QCOMPARE(boxes.last().text, QString("Todo list saved to item!"));
}

void TestTodoDialog::closingAsksOnlyAfterAddTask_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("add_task");
    // The button to press in the message box, with 0 meaning that no box is expected and none is
    // planned.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("stays_open");
    QTest::addColumn<bool>("saved");
    // The two questions give Yes a different meaning. Close and Escape ask whether to discard, so
    // Yes closes without saving and No stays. Closing the window asks whether to save, so Yes
    // saves, No closes unsaved and Cancel stays.
    const QString discard = "You have unsaved changes. Close without saving?";
    const QString save = "Save changes before closing?";
    // Editing a text does not count as a change, so the dialog closes without a question and the
    // edit is dropped.
    QTest::newRow("Close, only texts edited") << "button" << false << 0 << "" << false << false;
    QTest::newRow("Escape, only texts edited") << "escape" << false << 0 << "" << false << false;
    QTest::newRow("Close after add, Yes")
        << "button" << true << int(QMessageBox::Yes) << discard << false << false;
    QTest::newRow("Close after add, No")
        << "button" << true << int(QMessageBox::No) << discard << true << false;
    QTest::newRow("Escape after add, Yes")
        << "escape" << true << int(QMessageBox::Yes) << discard << false << false;
    QTest::newRow("Escape after add, No")
        << "escape" << true << int(QMessageBox::No) << discard << true << false;
    QTest::newRow("window, only texts edited") << "window" << false << 0 << "" << false << false;
    QTest::newRow("window after add, Yes")
        << "window" << true << int(QMessageBox::Yes) << save << false << true;
    QTest::newRow("window after add, No")
        << "window" << true << int(QMessageBox::No) << save << false << false;
    QTest::newRow("window after add, Cancel")
        << "window" << true << int(QMessageBox::Cancel) << save << true << false;
}

void TestTodoDialog::closingAsksOnlyAfterAddTask() {
    QFETCH(QString, how);
    QFETCH(bool, add_task);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(bool, stays_open);
    QFETCH(bool, saved);
    ScriptedDialogs boxes;
    RefreshSpy spy;
    InspectorDock dock;
    // The inner list is put in a QVariant to keep it as one entry. A list alone in braces can be
    // taken as a copy of itself, which would load three tasks instead of one.
    dock.load_item_data_to_dock(item_record(QVariantList{QVariant(QVariantList{"keep", "HIGH", "Open"})}));
    const TodoEntries::List before = dock.todo_list;
    auto* d = new TodoDialog(dock.todo_list, dock.current_item_id(), &dock);
    // The dialog deletes itself on closing, so later checks go through this guard and not through
    // d.
    QPointer<TodoDialog> guard = d;
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    if (add_task)
        QTest::mouseClick(button(*d, "add_btn"), Qt::LeftButton);
    // Done in every row of the table, so each case has an edit whose saving or loss can be seen in
    // the dock.
    task_field(*d, 0)->setPlainText("edited");
    // Has to be planned before closing is triggered, since the question is asked and answered
    // inside that call.
    if (answer)
        boxes.plan_button(QMessageBox::StandardButton(answer));

    if (how == "button")
        QTest::mouseClick(button(*d, "close_btn"), Qt::LeftButton);
    else if (how == "escape")
        QTest::keyClick(task_field(*d, 0), Qt::Key_Escape);
    else
        d->close();

    const QList<ScriptedDialogs::Box> asked = boxes.boxes;
    if (question.isEmpty()) {
        QVERIFY(asked.isEmpty());
    } else {
        QVERIFY(!asked.isEmpty());
        QCOMPARE(asked.front().kind, QString("question"));
        QCOMPARE(asked.front().title, QString("Unsaved Changes"));
        QCOMPARE(asked.front().text, question);
    }
    QCOMPARE(spy.payloads.size(), saved ? 1 : 0);
    if (saved) {
        // Saving brings a second box, the success message after the question. The added row is
        // saved too although its task is empty.
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.back().text, QString("Todo list saved to item!"));
        QCOMPARE(dock.todo_list, (TodoEntries::List{{"edited", "HIGH", "Open"}, {"", "LOW", "Open"}}));
    } else {
        QCOMPARE(asked.size(), question.isEmpty() ? 0 : 1);
        QCOMPARE(dock.todo_list, before);
    }
    if (stays_open) {
        QVERIFY(guard && guard->isVisible());
        // Deleting a widget sends no close event, so this does not raise the question again.
        delete d;
    } else {
        QVERIFY(!guard || !guard->isVisible());
        // Deletion after closing is deferred to the event loop, so the guard turns null a little
        // later.
        QTRY_VERIFY(guard.isNull());
    }
}

QTEST_MAIN(TestTodoDialog)
#include "tst_todo_dialog.moc"
