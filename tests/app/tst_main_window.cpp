#include "ScriptedDialogs.h"

#include "app/MainCommands.h"
#include "core/Bus.h"
#include "app/MainWindow.h"
#include "canvas/BaseItem.h"
#include "canvas/CanvasView.h"
#include "canvas/DesignScene.h"
#include "panels/FileExplorerDock.h"
#include "panels/InspectorDock.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void frameHasTitleToolbarsAndDocks();
    void projectCommandsFollowTheProjectState_data();
    void projectCommandsFollowTheProjectState();
    void logoCoversTheWorkAreaAfterResize();
    void aboutBoxGoesThroughTheDialogs();
    void docksToggle();
    void statusMessageFromAnItemReachesTheWindow();
    void escapeInTheSearchBoxClearsItAndShowsAllItems();
    void commandsBindToTheNewestDesignOnly();
    void standardKeysReachTheirCommands_data();
    void standardKeysReachTheirCommands();
    void ctrlFFocusesTheSearchBox();
};

void TestMainWindow::standardKeysReachTheirCommands_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("keys");
    QTest::newRow("new file") << "new_oop_action_m" << "Ctrl+N";
    QTest::newRow("open") << "load_m" << "Ctrl+O";
    QTest::newRow("save") << "save_m" << "Ctrl+S";
    QTest::newRow("save as") << "save_as_m" << "Ctrl+Shift+S";
    QTest::newRow("close project") << "close_project_m" << "Ctrl+W";
    QTest::newRow("quit") << "exit_action_m" << "Ctrl+Q";
}

void TestMainWindow::standardKeysReachTheirCommands() {
    QFETCH(QString, field);
    QFETCH(QString, keys);
    MainWindow w;
    QAction* a = w.commands->action(field);
    QVERIFY(a);
    QVERIFY2(a->shortcuts().contains(QKeySequence(keys)), qPrintable(a->shortcut().toString()));
}

void TestMainWindow::ctrlFFocusesTheSearchBox() {
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.search_input->setText("abc");
    w.mdi_area->setFocus();
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(w.search_input->hasFocus());
    QCOMPARE(w.search_input->selectedText(), QString("abc"));
}

void TestMainWindow::frameHasTitleToolbarsAndDocks() {
    MainWindow w;
    QCOMPARE(w.windowTitle(), QString("Quorvin"));
    QVERIFY(qobject_cast<QMdiArea*>(w.centralWidget()));
    QCOMPARE(w.main_toolbar->windowTitle(), QString("Main ToolBar"));
    QCOMPARE(w.toolBarArea(w.main_toolbar), Qt::TopToolBarArea);
    QCOMPARE(w.main_toolbar->iconSize(), QSize(24, 24));
    QVERIFY(!w.main_toolbar->isMovable());
    QCOMPARE(w.item_toolbar->windowTitle(), QString("Item Toolbar"));
    QCOMPARE(w.toolBarArea(w.item_toolbar), Qt::LeftToolBarArea);
    QCOMPARE(w.item_toolbar->orientation(), Qt::Vertical);
    QCOMPARE(w.dockWidgetArea(w.file_dock), Qt::LeftDockWidgetArea);
    QCOMPARE(w.dockWidgetArea(w.inspector_dock), Qt::RightDockWidgetArea);
    QCOMPARE(w.file_dock->windowTitle(), QString("File Explorer"));
    QCOMPARE(w.inspector_dock->windowTitle(), QString("Inspector"));
    QVERIFY(!w.inspector_dock->apply_btn->isEnabled());
    QCOMPARE(w.search_input->placeholderText(), QString("Search Items..."));
    QCOMPARE(w.search_input->width(), 200);
    // twenty item commands, in four groups
    int item_actions = 0;
    for (QAction* a : w.item_toolbar->actions())
        if (!a->isSeparator() && !a->objectName().isEmpty())
            ++item_actions;
    QCOMPARE(item_actions, 20);
}

void TestMainWindow::projectCommandsFollowTheProjectState_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("needs_project");
    for (const char* f : {"save_m", "save_as_m", "module_action_m", "decorator_action_m", "merge_action_m",
                          "ai_action_m", "undo_action_m", "copy_action_m", "paste_action_m", "var_inspector_action_m",
                          "connection_action", "fold_all_action", "todolist_filter_action", "run_action",
                          "pure_merge_action", "class_action"})
        QTest::newRow(f) << QString(f) << true;
    for (const char* f : {"new_proj_menu_action", "new_oop_action_m", "load_m", "settings_action_m", "exit_action_m",
                          "toggle_inspector_action_m", "toggle_fileexplorer_action_m", "about_action_m",
                          "new_oop_action", "load", "new_proj_action"})
        QTest::newRow(f) << QString(f) << false;
}

void TestMainWindow::projectCommandsFollowTheProjectState() {
    QFETCH(QString, field);
    QFETCH(bool, needs_project);
    ScriptedDialogs boxes;
    MainWindow w;
    QAction* a = w.commands->action(field);
    QVERIFY2(a, qPrintable(field));
    QCOMPARE(a->isEnabled(), !needs_project);
    if (field == "class_action")
        QVERIFY(!w.item_toolbar->isEnabled());
    w.new_project();
    QVERIFY(w.canvas);
    QVERIFY(a->isEnabled());
    QCOMPARE(w.sub_window->windowTitle(), QString("New Project"));
    w.sub_window->close();
    QTRY_VERIFY(!w.sub_window);
    QVERIFY(!w.canvas);
    QCOMPARE(a->isEnabled(), !needs_project);
}

void TestMainWindow::logoCoversTheWorkAreaAfterResize() {
    MainWindow w;
    w.resize(1200, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (!w.bg_label)
        QSKIP("logo_l.png is not installed in this build tree");
    w.resize(900, 700);
    QTRY_COMPARE(w.bg_label->geometry(), QRect(QPoint(0, 0), w.mdi_area->size()));
    QCOMPARE(w.bg_label->alignment(), Qt::AlignCenter);
}

void TestMainWindow::aboutBoxGoesThroughTheDialogs() {
    ScriptedDialogs boxes;
    MainWindow w;
    w.show_about();
    QCOMPARE(boxes.last().kind, QString("about"));
    QCOMPARE(boxes.last().title, QString("About Quorvin"));
    for (const char* part : {"Object-Oriented Python Design Tool", "1.0.0", "Author:", "Email:", "Website:", "GitHub:",
                             "LinkedIn:", "with an intuitive graphical interface."})
        QVERIFY2(boxes.last().text.contains(part), part);
}

void TestMainWindow::docksToggle() {
    MainWindow w;
    w.show();
    QVERIFY(w.inspector_dock->isVisible());
    w.commands->action("toggle_inspector_action_m")->trigger();
    QVERIFY(!w.inspector_dock->isVisible());
    QVERIFY(!w.commands->action("toggle_inspector_action_m")->isChecked());
    w.toggle_file_dock();
    QVERIFY(!w.file_dock->isVisible());
    w.toggle_file_dock();
    QVERIFY(w.file_dock->isVisible());
}

void TestMainWindow::statusMessageFromAnItemReachesTheWindow() {
    MainWindow w;
    get_bus().send("BaseItem", "statusbar", QVariantList{"The item is locked, you must unlock it first."});
    QCOMPARE(w.statusBar()->currentMessage(), QString("The item is locked, you must unlock it first."));
    get_bus().send("BaseItem", "statusbar", QVariantList{""});
    QCOMPARE(w.statusBar()->currentMessage(), QString());
}

void TestMainWindow::escapeInTheSearchBoxClearsItAndShowsAllItems() {
    ScriptedDialogs boxes;
    MainWindow w;
    w.show();
    w.new_project();
    DesignScene* s = w.scene();
    auto* module = new BaseItem("Module", nullptr, "geometry");
    module->set_item_id(s->new_unique_id());
    s->addItem(module);
    auto* cls = new BaseItem("Class", module, "Shape");
    cls->set_item_id(s->new_unique_id());
    module->add_child(cls);
    w.search_input->setFocus();
    QTest::keyClicks(w.search_input, "sha");
    QVERIFY(!module->is_matched);
    QVERIFY(cls->is_matched);
    QTest::keyClick(w.search_input, Qt::Key_Escape);
    QCOMPARE(w.search_input->text(), QString());
    QVERIFY(module->is_matched);
}

void TestMainWindow::commandsBindToTheNewestDesignOnly() {
    ScriptedDialogs boxes;
    MainWindow w;
    w.new_project();
    w.sub_window->close();
    QTRY_VERIFY(!w.sub_window);
    w.new_project();
    DesignScene* s = w.scene();
    auto* module = new BaseItem("Module", nullptr, "m");
    module->set_item_id(s->new_unique_id());
    module->module_id = module->item_id();
    module->update_path_recursive();
    s->addItem(module);
    module->setSelected(true);
    w.commands->action("class_action")->trigger();
    QCOMPARE(module->children.size(), 1);
    w.commands->action("class_action_m")->trigger();
    QCOMPARE(module->children.size(), 2);
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
