/*
 * Builds small trees of modules, classes and methods in a scene, runs the variable inspector on
 * them and checks the rows, messages and dialogs that come out. A Design holds the tree, and its
 * run() starts the scan and turns the event loop until it ends. Tests that cancel, kill or close
 * midway start the scan themselves and act before events run again. The export and double-click
 * tests skip the scan and load rows straight into a window. The Python service and the settings
 * outlive a single test, so a change to them must be put back.
 */
#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "core/Bus.h"
#include "panels/VariableTableWindow.h"
#include "python/PythonService.h"
#include "settings/Settings.h"

#include "ScriptedDialogs.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <signal.h>

using nlohmann::ordered_json;

namespace {
// The status lambda captures this, so a Design must stay where it was built. status is declared
// before scene because members are built in that order and torn down in reverse: the list exists
// for as long as the scene can report to it.
struct Design {
    QStringList status;
    DesignScene scene{[this](const QString& s) { status << s; }, ordered_json(), QString()};

    // A module is its own root: module_id is its own item id, so the id must be set first. child()
    // then hands that value down the tree.
    BaseItem* module(const QString& title) {
        auto* item = new BaseItem("Module", nullptr, title);
        item->set_item_id(scene.new_unique_id());
        item->module_id = item->item_id();
        item->path = "/";
        item->icon_text = ItemKinds::badge("Module");
        scene.addItem(item);
        return item;
    }
    // Copies module_id from the parent, so an item at any depth carries the id of the module at
    // the top: with area under Shape under app, both lower items hold app's id. The path is
    // refreshed last, once the item is linked under its parent.
    BaseItem* child(BaseItem* parent, const QString& kind, const QString& title, const QString& code) {
        auto* item = new BaseItem(kind, parent, title);
        item->set_item_id(scene.new_unique_id());
        item->module_id = parent->module_id;
        item->icon_text = ItemKinds::badge(kind);
        item->code = code;
        parent->add_child(item);
        item->update_path_recursive();
        return item;
    }
    // Gives back the window after the scan ends, or null when there is none or it is of another
    // type. After 20 seconds it stops waiting and returns the window as it stands, so a stuck scan
    // shows up as a failed comparison in the caller. The caller deletes the window.
    VariableTableWindow* run() {
        scene.var_inspector();
        // the helper answers while the window goes on
        QDeadlineTimer deadline(20000);
        while (scene.var_inspector_running() && !deadline.hasExpired())
            QTest::qWait(10);
        return qobject_cast<VariableTableWindow*>(scene.var_inspector_window.data());
    }
};

// "name | path | line | code" per row, in table order.
QStringList rows_of(const VariableTableWindow& w) {
    // Name and path go in with one arg() call, which does not look for place markers in the text
    // it has just inserted. The code comes last, so a percent sign in it cannot be taken for a
    // place still to fill.
    QStringList out;
    for (const VariableRow& r : w.current_data)
        out << QString("%1 | %2 | %3 | %4").arg(r.name, r.path).arg(r.line).arg(r.code);
    return out;
}

// Keeps the payloads of one command on one channel in order of arrival. The listener captures
// this, so a spy must stay where it was built.
struct ClickSpy {
    QObject owner;
    QVariantList payloads;
    ClickSpy() {
        get_bus().listen(&owner, [this](const BusMessage& m) {
            if (m.channel == "VariableTableWindow" && m.command == "item clicked")
                payloads << m.payload;
        });
    }
};
} // namespace

class TestVariableTable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsOfItemBodies_data();
    void rowsOfItemBodies();
    void titlePathKeepsFourLevelsAndSkipsEmptyTitles_data();
    void titlePathKeepsFourLevelsAndSkipsEmptyTitles();
    void equalNamesAreOrderedByModuleLabel();
    void itemsSharingABodyEachGetTheirRows();
    void rowsReadInChunksByEveryHelperStayWithTheirItems();
    void aHelperDyingMidScanLeavesTheWindowEmpty();
    void emptyBodiesShowTheInfoBox();
    void secondRunRaisesTheOpenWindow();
    void cancelDropsTheAnswerAndClosingTheWindowEndsTheScan();
    void missingPythonIsSaidOnceAndTheWindowStaysEmpty();
    void csvExportWritesTheTableExactly();
    void csvExportCancelledOrFailing_data();
    void csvExportCancelledOrFailing();
    void doubleClickSendsTheItemsOwnTitle();
    void windowLooksAsDesigned();

private:
    ScriptedDialogs* boxes_ = nullptr;
    QTemporaryDir dir_;
};

// Runs once before the tests. Test mode moves the standard paths away from the user's own files,
// so it comes before the settings are used. The factory supplies the window type that run() casts
// to.
void TestVariableTable::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    python_service().set_script_path(QUORVIN_SOURCE_DIR "/python/quorvin_service.py");
    DesignScene::var_inspector_factory() = [](QWidget* parent) { return new VariableTableWindow(parent); };
}

void TestVariableTable::init() {
    get_settings().set("python_interpreter", "");
    boxes_ = new ScriptedDialogs;
}

void TestVariableTable::cleanup() {
    delete boxes_;
    boxes_ = nullptr;
}

void TestVariableTable::rowsOfItemBodies_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("assignment of a call, line 1")
        << "Method"
        << "def area(self):\n    engine = Engine()\n    return engine"
        << QStringList{"engine | app -> Shape -> area | 1 | engine = Engine()"};
    QTest::newRow("method body is top level: plain names only, quoting normalised")
        << "Method"
        << "def area(self):\n    self.w = \"x\"\n    a, b = 1, 2\n    n += 1\n    t = self.w\n    run(t)"
        << QStringList{"t | app -> Shape -> area | 4 | t = self.w"};
    QTest::newRow("nested function: self, cls, other attributes and calls, each once")
        << "Method"
        << "def area(self):\n    def inner():\n        self.w = \"x\"\n        cls.n = 0\n        box.size = "
           "2\n"
           "        total = sum(parts)\n        self.save()\n        items[0] = 1\n    return inner"
        << QStringList{"box.size | app -> Shape -> area | 4 | box.size = 2",
                       "n | app -> Shape -> area | 3 | cls.n = 0",
                       "self.save | app -> Shape -> area | 6 | self.save()",
                       "sum | app -> Shape -> area | 5 | sum(parts)",
                       "total | app -> Shape -> area | 5 | total = sum(parts)",
                       "w | app -> Shape -> area | 2 | self.w = 'x'"};
    QTest::newRow("class attributes")
        << "Class"
        << "class Shape:\n    sides = 4\n    color = 'red'\n\n    def area(self):\n        pass"
        << QStringList{"color | app -> Shape -> Shape | 2 | color = 'red'",
                       "sides | app -> Shape -> Shape | 1 | sides = 4"};
    QTest::newRow("body that does not parse") << "Method"
                                              << "def area(self):\n    x = (" << QStringList{};
}

void TestVariableTable::rowsOfItemBodies() {
    QFETCH(QString, kind);
    QFETCH(QString, code);
    QFETCH(QStringList, rows);
    Design d;
    BaseItem* shape = d.child(d.module("app"), "Class", "Shape", "class Shape:\n    pass");
    // A Class item is titled Shape like its parent, which is why the expected path repeats it: app
    // -> Shape -> Shape.
    d.child(shape, kind, kind == "Class" ? "Shape" : "area", code);
    VariableTableWindow* w = d.run();
    QVERIFY(w);
    QCOMPARE(rows_of(*w), rows);
    QCOMPARE(w->table->rowCount(), rows.size());
    if (!rows.isEmpty()) {
        QCOMPARE(w->status_bar->currentMessage(), QString("Loaded %1 items").arg(rows.size()));
        QCOMPARE(w->table->item(0, 3)->toolTip(), w->current_data.front().code);
    }
    delete w;
}

void TestVariableTable::titlePathKeepsFourLevelsAndSkipsEmptyTitles_data() {
    QTest::addColumn<QStringList>("titles"); // top down; each item is the parent of the next
    QTest::addColumn<QString>("path");
    QTest::newRow("three levels") << QStringList{"app", "Shape", "area"} << "app -> Shape -> area";
    QTest::newRow("five levels keep the last four")
        << QStringList{"pkg", "app", "Shape", "area", "inner"} << "app -> Shape -> area -> inner";
    QTest::newRow("empty titles passed over") << QStringList{"app", "", "area"} << "app -> area";
    QTest::newRow("no title at all") << QStringList{"", ""} << "Unknown";
}

void TestVariableTable::titlePathKeepsFourLevelsAndSkipsEmptyTitles() {
    QFETCH(QStringList, titles);
    QFETCH(QString, path);
    std::vector<VariableSource> items;
    // The last field is the parent's index, -1 for none. Three titles get parents -1, 0 and 1, so
    // the walk up from index 2 passes through all three.
    for (int i = 0; i < titles.size(); ++i)
        items.push_back({"Function", titles[i], QString::number(i), "m", QString(), i - 1});
    QCOMPARE(VariableScan::title_path(items, int(items.size()) - 1), path);
}

void TestVariableTable::equalNamesAreOrderedByModuleLabel() {
    Design d;
    // scene order puts zeta first; the rows follow the module labels
    BaseItem* zeta = d.child(d.module("zeta"), "Class", "Z", "class Z:\n    pass");
    d.child(zeta, "Method", "m", "def m(self):\n    x = 1");
    BaseItem* alpha = d.child(d.module("alpha"), "Class", "A", "class A:\n    pass");
    d.child(alpha, "Method", "m", "def m(self):\n    x = 2\n    a = 0");
    BaseItem* stray = d.child(alpha, "Method", "s", "def s(self):\n    x = 3");
    // Set after child() copied the real id. No module has this one, so the row is labelled
    // [unknown] although the item still hangs under alpha.
    stray->module_id = "nomodule";
    VariableTableWindow* w = d.run();
    QVERIFY(w);
    QStringList labels;
    for (const VariableRow& r : w->current_data)
        labels << r.name + " " + r.module;
    // Rows sort by name first and by module label second: a comes before the three x, whose labels
    // then run alpha, unknown, zeta.
    QCOMPARE(labels, (QStringList{"a [alpha]", "x [alpha]", "x [unknown]", "x [zeta]"}));
    delete w;
}

void TestVariableTable::itemsSharingABodyEachGetTheirRows() {
    Design d;
    // Two methods in different modules carry this same text, so what is found in it must be given
    // to both, each with its own module and path.
    const QString body = "def run(self):\n    total = 1\n    print(total)";
    BaseItem* a = d.child(d.module("app"), "Class", "A", "class A:\n    pass");
    d.child(a, "Method", "run", body);
    d.child(a, "Method", "other", "def other(self):\n    n = 2");
    BaseItem* b = d.child(d.module("lib"), "Class", "B", "class B:\n    pass");
    d.child(b, "Method", "run", body);
    VariableTableWindow* w = d.run();
    QVERIFY(w);
    QStringList rows;
    for (const VariableRow& r : w->current_data)
        rows << QString("%1 %2 %3:%4").arg(r.name, r.module, r.path).arg(r.line);
    QCOMPARE(rows, (QStringList{"n [app] app -> A -> other:1", "total [app] app -> A -> run:1",
                                "total [lib] lib -> B -> run:1"}));
    delete w;
}

// Enough distinct bodies to be read in chunks by several helpers at once; each item
// must get the entries of its own body back.
static BaseItem* many_methods(Design& d, int count) {
    // Method k holds its own number, so its row can be worked out without the scan: k = 7 gives v7
    // | app -> C -> m7 | 1 | v7 = 7. One arg(k) fills every %1 in the string.
    BaseItem* owner = d.child(d.module("app"), "Class", "C", "class C:\n    pass");
    for (int k = 0; k < count; ++k)
        d.child(owner, "Method", QString("m%1").arg(k), QString("def m%1(self):\n    v%1 = %1").arg(k));
    return owner;
}

void TestVariableTable::rowsReadInChunksByEveryHelperStayWithTheirItems() {
    Design d;
    const int count = 1100;
    many_methods(d, count);
    std::vector<std::pair<QString, QString>> expected;
    for (int k = 0; k < count; ++k)
        expected.emplace_back(QString("v%1").arg(k), QString("v%1 | app -> C -> m%1 | 1 | v%1 = %1").arg(k));
    // The table sorts names as text, so the expected rows must too: v10 and v100 come before v2.
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    QStringList rows;
    for (const auto& [name, row] : expected)
        rows << row;
    VariableTableWindow* w = d.run();
    QVERIFY(w);
    QCOMPARE(rows_of(*w), rows);
    delete w;
}

void TestVariableTable::aHelperDyingMidScanLeavesTheWindowEmpty() {
    if (python_helper_count() < 2)
        QSKIP("one helper reads every chunk on this machine");
    Design d;
    many_methods(d, 1100);
    d.scene.var_inspector();
    const qint64 pid = python_helper(1).process_id();
    QVERIFY(pid > 0);
    ::kill(pid_t(pid), SIGKILL); // still starting: it cannot have answered yet
    QDeadlineTimer deadline(20000);
    while (d.scene.var_inspector_running() && !deadline.hasExpired())
        QTest::qWait(10);
    auto* w = qobject_cast<VariableTableWindow*>(d.scene.var_inspector_window.data());
    QVERIFY(w);
    // Answers from the helpers that lived are not shown: a part of the rows would look like the
    // full result.
    QCOMPARE(w->table->rowCount(), 0);
    QVERIFY(boxes_->boxes.isEmpty());
    QCOMPARE(d.status, QStringList{QString::fromUtf8("\u26A0\uFE0F Python is not available for the variable "
                                                     "inspector: the Python helper stopped")});
    // A null override cursor means that a busy cursor, if one was set, has been taken back.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    delete w;
}

void TestVariableTable::emptyBodiesShowTheInfoBox() {
    Design d;
    BaseItem* shape = d.child(d.module("app"), "Class", "Shape", "class Shape:\n    pass");
    d.child(shape, "Method", "area", "def area(self):\n    pass  # later");
    auto* loose = new BaseItem("Function", nullptr, "loose"); // no parent item: not read
    loose->set_item_id(d.scene.new_unique_id());
    loose->code = "def loose():\n    x = 1";
    d.scene.addItem(loose);
    VariableTableWindow* w = d.run();
    QVERIFY(w && w->isVisible());
    QCOMPARE(boxes_->boxes.size(), 1);
    QCOMPARE(boxes_->last().kind, QString("information"));
    QCOMPARE(boxes_->last().title, QString("Info"));
    QCOMPARE(boxes_->last().text, QString("No variables found in the selected items"));
    QCOMPARE(w->table->rowCount(), 0);
    QCOMPARE(w->status_bar->currentMessage(), QString("Ready"));
    delete w;
}

void TestVariableTable::secondRunRaisesTheOpenWindow() {
    Design d;
    d.child(d.child(d.module("app"), "Class", "Shape", "class Shape:\n    pass"), "Method", "area",
            "def area(self):\n    x = 1");
    QPointer<VariableTableWindow> first = d.run();
    QVERIFY(first);
    first->table->setRowCount(0); // a second gathering would fill it again
    QCOMPARE(d.run(), first.data());
    QCOMPARE(first->table->rowCount(), 0);
    first->close(); // destroyed on close
    // Deletion on close is deferred to the event loop, so the check must retry instead of looking
    // once.
    QTRY_VERIFY(first.isNull());
    VariableTableWindow* second = d.run();
    QVERIFY(second);
    QCOMPARE(second->table->rowCount(), 1);
    delete second;
}

// The scan runs behind a progress dialog: Cancel leaves the table empty and says nothing,
// and a window closed while the helper reads does not get the answer.
void TestVariableTable::cancelDropsTheAnswerAndClosingTheWindowEndsTheScan() {
    Design d;
    d.child(d.child(d.module("app"), "Class", "Shape", "class Shape:\n    pass"), "Method", "area",
            "def area(self):\n    x = 1");
    // Called directly because run() would wait until the scan is over, and there would be nothing
    // left to cancel.
    d.scene.var_inspector();
    QVERIFY(d.scene.var_inspector_running());
    QPointer<VariableTableWindow> w = qobject_cast<VariableTableWindow*>(d.scene.var_inspector_window.data());
    QVERIFY(w);
    auto* progress = w->findChild<QProgressDialog*>();
    QVERIFY(progress);
    auto* cancel = progress->findChild<QPushButton*>();
    QVERIFY(cancel);
    cancel->click();
    QVERIFY(!d.scene.var_inspector_running());
    QTest::qWait(500); // the helper's answer comes and is dropped
    QCOMPARE(w->table->rowCount(), 0);
    QVERIFY(boxes_->boxes.isEmpty());
    // Without this the next call would raise the open window instead of starting a scan.
    delete w.data();

    d.scene.var_inspector();
    QVERIFY(d.scene.var_inspector_running());
    // Closing is played by deleting the window in mid-scan. The scan must end with it, since a
    // late answer would otherwise be meant for a destroyed table.
    delete d.scene.var_inspector_window.data();
    QVERIFY(!d.scene.var_inspector_running());
    QTest::qWait(500);
    QVERIFY(boxes_->boxes.isEmpty());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestVariableTable::missingPythonIsSaidOnceAndTheWindowStaysEmpty() {
    Design d;
    BaseItem* shape = d.child(d.module("app"), "Class", "Shape", "class Shape:\n    pass");
    d.child(shape, "Method", "area", "def area(self):\n    x = 1");
    d.child(shape, "Method", "size", "def size(self):\n    y = 2");
    // A helper that already runs would go on answering; stopping it makes the scan start one with
    // the new setting.
    python_service().stop();
    get_settings().set("python_interpreter", dir_.path() + "/no-python");
    VariableTableWindow* w = d.run();
    // Undone before the checks, because a failed QVERIFY leaves the function at once. The
    // extract_vars call below needs a working helper again.
    python_service().stop();
    get_settings().set("python_interpreter", "");
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->table->rowCount(), 0);
    QVERIFY(boxes_->boxes.isEmpty());
    QCOMPARE(d.status.size(), 1);
    QVERIFY2(d.status.front().contains("Python is not available for the variable inspector"),
             qPrintable(d.status.front()));
    QString error;
    QVERIFY(VariableTableWindow::extract_vars(QStringList{"x = 1"}, &error).size() == 1);
    QVERIFY(error.isEmpty());
    delete w;
}

void TestVariableTable::csvExportWritesTheTableExactly() {
    VariableTableWindow w;
    w.load_table_data(std::vector<VariableRow>{
        {"total", "[m]", "app -> Cart -> sum", 2, "total = add(a, b)"},
        {"msg", "[m]", "app -> Cart", 1, "msg = 'say \"hi\"'"},
        {"ünï", "[m]", "app", 3, "ünï = 1"},
    });
    const QString path = dir_.path() + "/out.csv";
    boxes_->plan(path);
    QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier); // the toolbar action's shortcut
    if (boxes_->boxes.isEmpty())
        w.csv_action->trigger(); // shortcuts need an active window on some platforms
    QCOMPARE(boxes_->boxes.front().kind, QString("save_file"));
    QCOMPARE(boxes_->boxes.front().title, QString("Export to CSV"));
    QFile file(path);
    // Opened without text mode, so the line ends are compared as they are on disk.
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A field with a comma or a quote is put in quotes and its own quotes are doubled; the others
    // stay bare. The module label has no column, and the rows keep the order they were loaded in.
    QCOMPARE(QString::fromUtf8(file.readAll()), QString("Name,Path,Line,Code\r\n"
                                                        "total,app -> Cart -> sum,2,\"total = add(a, b)\"\r\n"
                                                        "msg,app -> Cart,1,\"msg = 'say \"\"hi\"\"'\"\r\n"
                                                        "ünï,app,3,ünï = 1\r\n"));
    QCOMPARE(boxes_->last().title, QString("Success"));
    QCOMPARE(boxes_->last().text, "Exported to:\n" + path);
    QCOMPARE(w.status_bar->currentMessage(), QString("Export completed"));
}

void TestVariableTable::csvExportCancelledOrFailing_data() {
    QTest::addColumn<QString>("answer"); // "%1" is the test's temporary folder
    QTest::addColumn<QString>("last_kind");
    QTest::newRow("cancelled") << ""
                               << "save_file";
    QTest::newRow("folder missing") << "%1/absent/out.csv"
                                    << "critical";
}

void TestVariableTable::csvExportCancelledOrFailing() {
    QFETCH(QString, answer);
    QFETCH(QString, last_kind);
    VariableTableWindow w;
    w.load_table_data(std::vector<VariableRow>{{"x", "[m]", "m -> f", 1, "x = 1"}});
    // The cancelled row has no %1 to fill, and arg() would print a warning about it.
    boxes_->plan(answer.isEmpty() ? answer : answer.arg(dir_.path()));
    w.export_to_csv();
    QCOMPARE(boxes_->last().kind, last_kind);
    if (last_kind == "critical") {
        QCOMPARE(boxes_->last().title, QString("Error"));
        QVERIFY(boxes_->last().text.startsWith("Export failed:\n"));
    }
    QCOMPARE(w.table->rowCount(), 1);
    QCOMPARE(w.status_bar->currentMessage(), QString("Loaded 1 items"));
}

void TestVariableTable::doubleClickSendsTheItemsOwnTitle() {
    VariableTableWindow w;
    // The first path ends in a space, while the title sent must be area without it. The second
    // path has one level and is sent whole.
    w.load_table_data(VariableScan::to_variant(
        {{"x", "[app]", "app -> Shape -> area ", 1, "x = 1"}, {"y", "[app]", "Shape", 2, "y = 2"}}));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ClickSpy spy;
    QSignalSpy cells(w.table, &QTableWidget::cellDoubleClicked);
    for (int row = 0; row < 2; ++row) {
        const QRect cell = w.table->visualItemRect(w.table->item(row, 3));
        // a person's double-click: the first click, then the press that Qt reads as double
        QTest::mouseClick(w.table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(w.table->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Shows that Qt saw two double-clicks, so a missing payload below points to the window and not
    // to the simulated mouse.
    QCOMPARE(cells.size(), 2);
    w.on_cell_clicked(5, 0); // past the rows: nothing
    QCOMPARE(spy.payloads, (QVariantList{QVariantList{"area"}, QVariantList{"Shape"}}));
}

void TestVariableTable::windowLooksAsDesigned() {
    Design d;
    BaseItem* shape = d.child(d.module("app"), "Class", "Shape", "class Shape:\n    sides = 4");
    d.child(
        shape, "Method", "area",
        "def area(self):\n    engine = Engine()\n    def measure(part, side='w'):\n        self.width = "
        "engine.measure(part, side)\n        log.last = part\n        return self.width\n    return engine");
    VariableTableWindow* w = d.run();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString("Variable Registry"));
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose) && !w->isModal());
    QCOMPARE(w->table->columnWidth(1), 400);
    QCOMPARE(w->csv_action->shortcut(), QKeySequence("Ctrl+E"));
    // sides comes from the class; engine, width, engine.measure and log.last come from the method:
    // five rows. The default side='w' and the returns give none.
    QCOMPARE(w->table->rowCount(), 5);
    w->resize(1300, 600);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCoreApplication::processEvents();
    const QString out = qEnvironmentVariable("QUORVIN_SHOT_DIR");
    if (!out.isEmpty())
        w->grab().save(out + "/variables.png");
    delete w;
}

// The .moc include below is needed because the Q_OBJECT class is defined in this source and not in
// a header.
QTEST_MAIN(TestVariableTable)
#include "tst_variable_table.moc"
