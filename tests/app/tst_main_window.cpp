/*
 * Drives a real main window the way a user does, through key presses, clicks and menu actions, and
 * checks what reaches the design, the docks, the dialogs and the files. A test plans the answers
 * of the boxes first, then gives the command, then reads which boxes were asked. Closing a project
 * finishes in the event loop, so its effects are polled for instead of read at once. The current
 * folder and the clipboard file belong to the whole process, so tests that move them put them back
 * before they end normally.
 */
#include "ScriptedDialogs.h"

#include "app/DesignHistory.h"
#include "app/MainCommands.h"
#include "app/MainWindow.h"
#include "app/StartScreen.h"
#include "canvas/BaseItem.h"
#include "canvas/CanvasView.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemClipboard.h"
#include "core/Bus.h"
#include "panels/FileExplorerDock.h"
#include "panels/InspectorDock.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

// Each test builds a window of its own, so no design carries over from one row to the next. What
// does outlive a window is process-wide, such as the stored list of recent projects, and the tests
// must not assume that it starts empty.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Test mode moves Qt's standard locations to separate test folders. It has to be on before the
    // first window is made, so that the tests do not touch the user's own files there.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void frameHasTitleToolbarsAndDocks();
    void projectCommandsFollowTheProjectState_data();
    void projectCommandsFollowTheProjectState();
    void startScreenOffersNewOpenAndRecentProjects();
    void aboutBoxGoesThroughTheDialogs();
    void docksToggle();
    void statusMessageFromAnItemReachesTheWindow();
    void escapeInTheSearchBoxClearsItAndShowsAllItems();
    void commandsBindToTheNewestDesignOnly();
    void standardKeysRunTheirCommandsWhereverTheFocusIs_data();
    void standardKeysRunTheirCommandsWhereverTheFocusIs();
    void ctrlFFocusesTheSearchBox();
    void projectSitsUnderATabWithoutWindowControls();
    void ctrlZInTheSearchBoxTakesBackTypingBeforeTheDesign();
    void inspectorFollowsItsItemAndSendsOnlyEdits_data();
    void inspectorFollowsItsItemAndSendsOnlyEdits();
    void applyKeepsTheItemSelectedAndShown_data();
    void applyKeepsTheItemSelectedAndShown();
    void clipboardCommandsTakeTheItemTheUserMeans_data();
    void clipboardCommandsTakeTheItemTheUserMeans();
    void exportPictureAsksWhatAndWhere_data();
    void exportPictureAsksWhatAndWhere();
};

namespace {
// A main window on screen working in a temporary current folder (a design without a file
// keeps its cache folder there), its boxes answered by script.
struct ShownWindow {
    // The order of the members matters, as they are destroyed in reverse: the window goes first,
    // while its scripted boxes still exist, and the folder is removed last, when nothing works in
    // it any more.
    QTemporaryDir dir;
    QString old_current = QDir::currentPath();
    ScriptedDialogs boxes;
    MainWindow w;
    // A constructor cannot fail a test the way a test function can, so the result of the wait is
    // kept here and the caller checks it before sending keys.
    bool active = false;

    explicit ShownWindow(QSize size = QSize(1000, 700)) {
        // The window member is already built when this body runs, but no project is open yet, so a
        // design opened later finds the temporary folder as the current one.
        QDir::setCurrent(dir.path());
        w.resize(size);
        w.show();
        active = QTest::qWaitForWindowActive(&w);
    }
    ~ShownWindow() {
        boxes.clear();
        // Without the filter the window no longer handles events of its sub-window while both are
        // torn down. The pointer is null when the test has already closed the project.
        if (w.sub_window)
            w.sub_window->removeEventFilter(&w);
        // The old folder comes back before the temporary one is removed, since some platforms
        // refuse to delete a folder that is in use as the current one.
        QDir::setCurrent(old_current);
    }
    // Needs an open project, because the scene is used unchecked. A module is its own module, so
    // module_id repeats the item's identifier, and the path is worked out after the identifier is
    // set. The scene owns the item from addItem on.
    BaseItem* add_module(const QString& title) {
        auto* module = new BaseItem("Module", nullptr, title);
        module->set_item_id(w.scene()->new_unique_id());
        module->module_id = module->item_id();
        module->update_path_recursive();
        w.scene()->addItem(module);
        return module;
    }
};
} // namespace

// Three places for the focus times thirteen keys give 39 rows, so a key that one widget swallows
// fails in its own named row.
void TestMainWindow::standardKeysRunTheirCommandsWhereverTheFocusIs_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("keys");
    for (const char* focus : {"canvas", "explorer", "search"})
        for (const char* keys : {"Ctrl+N", "Ctrl+O", "Ctrl+S", "Ctrl+Shift+S", "Ctrl+W", "Ctrl+Q", "Ctrl+Z",
                                 "Ctrl+Shift+Z", "Ctrl+Y", "Ctrl+F", "Ctrl++", "Ctrl+-", "Ctrl+0"})
            QTest::newRow(qPrintable(QString("%1 on the %2").arg(keys, focus))) << QString(focus) << QString(keys);
}

// Real key presses on the focused widget of a window with a saved project open; each row
// checks what the command did.
void TestMainWindow::standardKeysRunTheirCommandsWhereverTheFocusIs() {
    QFETCH(QString, focus);
    QFETCH(QString, keys);
    ShownWindow t;
    QVERIFY(t.active);
    MainWindow& w = t.w;
    ScriptedDialogs& boxes = t.boxes;
    w.new_project();
    BaseItem* module = t.add_module("m");
    const QString file = t.dir.filePath("keys.oop");
    // The new project has no file yet, so the first save asks for one and takes this answer. Later
    // saves with Ctrl+S go to the same file.
    boxes.plan(file);
    QVERIFY(w.save_data());
    const bool undo = keys == "Ctrl+Z", redo = keys == "Ctrl+Shift+Z" || keys == "Ctrl+Y";
    if (undo || redo) { // a change to take back, or one taken back
        module->setSelected(true);
        // The command adds a class to the selected module and the checkpoint makes that one undo
        // step. An undo row thus starts with one child; a redo row undoes the step here and starts
        // with none.
        w.commands->action("class_action")->trigger();
        w.history()->checkpoint();
        if (redo)
            w.history()->undo();
        QCOMPARE(module->children.size(), redo ? 0 : 1);
    }
    // At the normal zoom a reset could not be seen to do anything, so the view is zoomed in first.
    if (keys == "Ctrl+0")
        w.canvas->step_zoom(true);
    if (keys == "Ctrl+S")
        module->title = "saved_by_key";
    const double zoom = w.canvas->zoom;
    // A QPointer turns null when its object is destroyed, which is how the Ctrl+N row sees that
    // the old canvas is gone.
    QPointer<CanvasView> canvas = w.canvas;
    QWidget* target = focus == "canvas"     ? static_cast<QWidget*>(w.canvas)
                      : focus == "explorer" ? static_cast<QWidget*>(w.file_dock->tree())
                                            : static_cast<QWidget*>(w.search_input);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    // Forgets the box of the first save, so that last() further down can only be a box the key
    // brought up.
    boxes.clear();
    w.statusBar()->clearMessage();

    // Splits the text into a key and its modifiers: "Ctrl+Shift+S" becomes S with Ctrl and Shift.
    // The press goes to the focused widget itself, which gets its chance to take the key before
    // the window's command.
    const QKeyCombination key = QKeySequence(keys)[0];
    QTest::keyClick(target, key.key(), key.keyboardModifiers());

    if (keys == "Ctrl+N") {
        // The old canvas is deleted from the event loop, so this waits for it. The new scene must
        // then be empty, without the module "m".
        QTRY_VERIFY(!canvas);
        QVERIFY(w.scene() && w.scene()->code_items().isEmpty());
    } else if (keys == "Ctrl+O") {
        QCOMPARE(boxes.last().kind, QString("open_file"));
    } else if (keys == "Ctrl+S") {
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().contains("saved_by_key"));
    } else if (keys == "Ctrl+Shift+S") {
        QCOMPARE(boxes.last().kind, QString("save_file"));
        QCOMPARE(boxes.last().title, QString("Save As Project"));
    } else if (keys == "Ctrl+W") {
        QTRY_VERIFY(!w.sub_window);
    } else if (keys == "Ctrl+Q") {
        QTRY_VERIFY(!w.isVisible());
    } else if (undo || redo) {
        // The mirror of the preparation: undo goes from one child to none, redo from none to one.
        QCOMPARE(module->children.size(), undo ? 0 : 1);
    } else if (keys == "Ctrl+F") {
        // In the search row the box has the focus from the start, so that row merely shows that
        // the key does not take it away.
        QVERIFY(w.search_input->hasFocus());
    } else if (keys == "Ctrl++") {
        QVERIFY(w.canvas->zoom > zoom);
    } else if (keys == "Ctrl+-") {
        QVERIFY(w.canvas->zoom < zoom);
    } else {
        // Proves that the zoom really was off before the key, without which the next check would
        // pass for a key that does nothing.
        QVERIFY(zoom != 1.0);
        QCOMPARE(w.canvas->zoom, 1.0);
    }
}

// The search box has an undo list of its own. The first Ctrl+Z must be spent on the typed "zz" and
// leave the module alone; the second finds no typing left and must go on to the design, where it
// takes the module away.
void TestMainWindow::ctrlZInTheSearchBoxTakesBackTypingBeforeTheDesign() {
    ShownWindow t;
    QVERIFY(t.active);
    MainWindow& w = t.w;
    w.new_project();
    BaseItem* module = t.add_module("m");
    // Makes adding the module an undo step, the one that the second Ctrl+Z takes back.
    w.history()->checkpoint();
    w.search_input->setFocus();
    QTest::keyClicks(w.search_input, "zz");
    QTest::keyClick(w.search_input, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.search_input->text(), QString());
    QVERIFY(w.scene()->item_by_id(module->item_id()));
    QTest::keyClick(w.search_input, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(w.scene()->code_items().isEmpty());
}

void TestMainWindow::projectSitsUnderATabWithoutWindowControls() {
    ShownWindow t;
    QVERIFY(t.active);
    MainWindow& w = t.w;
    w.new_project();
    QVERIFY(w.sub_window);
    // a maximised sub-window of a plain work area puts its buttons into the menu bar
    QVERIFY(!w.menuBar()->cornerWidget(Qt::TopLeftCorner));
    QVERIFY(!w.menuBar()->cornerWidget(Qt::TopRightCorner));
    QVERIFY(!w.sub_window->systemMenu()); // whose Close key would clash with Ctrl+W
    // With no frame or title bar around it, the project covers the work area to the pixel.
    QCOMPARE(w.sub_window->geometry().size(), w.mdi_area->viewport()->size());
    // The "[*]" is Qt's placeholder for the mark of unsaved changes: windowTitle() returns it as
    // written, whether or not the mark is shown.
    QCOMPARE(w.windowTitle(), QString("Quorvin[*] - [New Project]"));
}

// The box starts with text but without the focus. The shortcut must also select the old text, so
// that typing replaces "abc" and is not added to it. The wait is needed because shortcuts of a
// window work only while it is active.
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

// Checks the frame as it is built, with no project open and the window not shown, so it reads
// areas, titles and states and leaves out what needs a layout on screen.
void TestMainWindow::frameHasTitleToolbarsAndDocks() {
    MainWindow w;
    QCOMPARE(w.windowTitle(), QString("Quorvin"));
    // The cast gives null for another kind of widget, so this checks the type as well as the
    // presence.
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
    // With no item in the dock there is nothing to apply to.
    QVERIFY(!w.inspector_dock->apply_btn->isEnabled());
    QCOMPARE(w.search_input->placeholderText(), QString("Search Items..."));
    QCOMPARE(w.search_input->width(), 200);
    // twenty item commands, in four groups
    int item_actions = 0;
    // Separators and actions without an object name are left out, so an entry that Qt or the
    // toolbar adds for itself does not change the count.
    for (QAction* a : w.item_toolbar->actions())
        if (!a->isSeparator() && !a->objectName().isEmpty())
            ++item_actions;
    QCOMPARE(item_actions, 20);
}

// The first list holds commands that act on a design and are dead without one, the second those
// that open, set up or leave something and must work at any time.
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

// Takes each command through three states: no project, an open one, and a closed one. "save_m"
// must read off, on, off, while "load_m" stays on throughout. The last state matters as much as
// the first, since a command left enabled would act on a design that is gone.
void TestMainWindow::projectCommandsFollowTheProjectState() {
    QFETCH(QString, field);
    QFETCH(bool, needs_project);
    ScriptedDialogs boxes;
    MainWindow w;
    QAction* a = w.commands->action(field);
    QVERIFY2(a, qPrintable(field));
    QCOMPARE(a->isEnabled(), !needs_project);
    // The command sits in the item toolbar, which is disabled as a whole while there is no
    // project.
    if (field == "class_action")
        QVERIFY(!w.item_toolbar->isEnabled());
    w.new_project();
    QVERIFY(w.canvas);
    QVERIFY(a->isEnabled());
    QCOMPARE(w.sub_window->windowTitle(), QString("New Project"));
    w.sub_window->close();
    // close() returns before the window has let go of its sub-window, so the pointer is polled
    // until it is null.
    QTRY_VERIFY(!w.sub_window);
    QVERIFY(!w.canvas);
    QCOMPARE(a->isEnabled(), !needs_project);
}

void TestMainWindow::startScreenOffersNewOpenAndRecentProjects() {
    ShownWindow t(QSize(1200, 800));
    QVERIFY(t.active);
    MainWindow& w = t.w;
    ScriptedDialogs& boxes = t.boxes;
    QVERIFY(w.start_screen && w.start_screen->isVisible());
    // it fills the work area, under the project, also after the window changes size
    w.resize(900, 700);
    // The start screen is compared in the coordinates of the work area's viewport, so equal
    // rectangles mean that it begins at the corner and leaves no gap.
    QTRY_COMPARE(w.start_screen->geometry(), w.mdi_area->viewport()->rect());

    // a saved project is offered once it is closed; a click opens it again
    w.start_screen->new_file_button()->click();
    QVERIFY(w.sub_window);
    QVERIFY(!w.start_screen->isVisible());
    t.add_module("m");
    const QString file = t.dir.filePath("recent.oop");
    boxes.plan(file);
    // Saving gives the design a file, without which the recent list would have nothing to offer
    // after closing.
    QVERIFY(w.save_data());
    QVERIFY(w.close_project());
    QTRY_VERIFY(w.start_screen->isVisible());
    QListWidget* recent = w.start_screen->recent_list();
    // The list may hold projects from earlier tests, so its length is checked as a minimum. The
    // project just closed must still come first.
    QVERIFY(recent->count() >= 1);
    // The entry carries its path in UserRole, in the cleaned form that the window also uses for
    // oop_file_path.
    QCOMPARE(recent->item(0)->data(Qt::UserRole).toString(), QDir::cleanPath(file));
    // A list takes mouse events on its viewport, and visualItemRect() is in the viewport's
    // coordinates, so the press must go there and not to the list widget itself.
    QTest::mouseClick(recent->viewport(), Qt::LeftButton, {}, recent->visualItemRect(recent->item(0)).center());
    QTRY_COMPARE(w.oop_file_path, QDir::cleanPath(file));
    QVERIFY(w.scene() && w.scene()->code_items().size() == 1);
    QVERIFY(w.close_project());

    boxes.clear();
    boxes.plan(QString()); // the file dialog, cancelled
    w.start_screen->open_button()->click();
    QCOMPARE(boxes.last().kind, QString("open_file"));
    boxes.plan(QString()); // the folder of a new project, cancelled
    w.start_screen->new_project_button()->click();
    QCOMPARE(boxes.last().kind, QString("directory"));
    // Both cancelled dialogs must leave the window as it was, with no empty project opened on the
    // way.
    QVERIFY(!w.sub_window);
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

// isVisible() is true only for a dock whose window is shown, hence the show() first. The inspector
// goes through its menu action, whose check mark must follow, and the file dock through the
// window's method, once each way.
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

// The item side knows no window: it sends the text over the bus under the name "BaseItem". The
// message is read straight after the call, with no event loop between, so delivery has to be
// immediate. An empty text clears the bar.
void TestMainWindow::statusMessageFromAnItemReachesTheWindow() {
    MainWindow w;
    get_bus().send("BaseItem", "statusbar", QVariantList{"The item is locked, you must unlock it first."});
    QCOMPARE(w.statusBar()->currentMessage(), QString("The item is locked, you must unlock it first."));
    get_bus().send("BaseItem", "statusbar", QVariantList{""});
    QCOMPARE(w.statusBar()->currentMessage(), QString());
}

// "sha" is found in "Shape" whatever the case and not in "geometry", so the class matches and its
// module does not, though it holds a match. Escape must empty the box and also lift the filter,
// which the module's flag shows.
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

// Opens, closes and opens again, so that commands still tied to the first design would show: they
// would miss the new module, or add a class twice. The toolbar command must bring the count to
// exactly 1 and the menu command to exactly 2.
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

namespace {
// Adds an item the way the design holds it: a root is its own module, a child takes the module of
// its parent. The position counts for roots only, a child being placed through its parent. The
// path comes last, when identifier and parent are settled. A parent must already have its
// module_id, so items are added from the top down.
BaseItem* add_item(DesignScene* s, BaseItem* parent, const QString& kind, const QString& title,
                   QPointF at = {}) {
    auto* item = new BaseItem(kind, parent, title);
    item->set_item_id(s->new_unique_id());
    item->module_id = parent ? parent->module_id : item->item_id();
    if (parent) {
        parent->add_child(item);
    } else {
        item->setPos(at);
        s->addItem(item);
    }
    item->update_path_recursive();
    return item;
}
} // namespace

void TestMainWindow::inspectorFollowsItsItemAndSendsOnlyEdits_data() {
    QTest::addColumn<QString>("change"); // what happens to the item while the dock shows it
    QTest::addColumn<QString>("title");  // the title the dock and then the item end with
    QTest::newRow("editor save renames it") << "editor save"
                                            << "renamed";
    QTest::newRow("code undo renames it back") << "code undo"
                                               << "first";
    // The title is not used in this row, as the test ends once the dock has emptied itself.
    QTest::newRow("item deleted") << "delete"
                                  << "";
}

// The dock shows an item, and the user has typed a tag but not applied it, when the item changes
// elsewhere. The dock must take over the new title and keep the typed tag. Apply must then send
// the tag without putting an older title back.
void TestMainWindow::inspectorFollowsItsItemAndSendsOnlyEdits() {
    QFETCH(QString, change);
    QFETCH(QString, title);
    QTemporaryDir dir;
    const QString old_current = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        // The inner block ends the window's life while the temporary folder still exists. The
        // boxes are declared before the window so that they outlive it.
        ScriptedDialogs boxes;
        MainWindow w;
        w.new_project();
        DesignScene* s = w.scene();
        BaseItem* m = add_item(s, nullptr, "Module", "m");
        BaseItem* f = add_item(s, m, "Function", "first");
        f->code = "def first():\n    return 1\n";
        const QString id = f->item_id();
        // The history needs the original code as its first entry, otherwise the undo below would
        // have nothing to go back to.
        s->code_history.add(id, f->code);
        w.inspector_dock->load_item_data_to_dock(f->data_for_inspector_dock());
        // the user edits the tag, and leaves the title alone
        w.inspector_dock->tag_edit->setText("core");

        if (change == "delete") {
            s->clearSelection();
            f->setSelected(true);
            // Deleting asks first, so the answer has to be planned before the call.
            boxes.plan_button(QMessageBox::Yes);
            s->delete_items_with_undo();
            QCOMPARE(w.inspector_dock->current_item_id(), QString());
            QCOMPARE(w.inspector_dock->title_label->text(), QString("No item selected"));
            boxes.clear();
            w.sub_window->removeEventFilter(&w);
            QDir::setCurrent(old_current);
            return;
        }
        const QString renamed = "def renamed():\n    return 2\n";
        s->code_history.add(id, renamed);
        // This is the message of a code editor that saves. The item takes its title from the code,
        // so "def renamed()" turns "first" into "renamed".
        get_bus().send("CodeEditorWindow", "returned-code", QVariantList{id, renamed});
        if (change == "code undo") {
            boxes.plan_button(QMessageBox::Yes);
            // The undo returns to the first entry, "def first()", and the title has to follow it
            // back.
            QVERIFY(s->undo_code_change(id));
        }
        QCOMPARE(f->title, title);
        QCOMPARE(w.inspector_dock->title_edit->text(), title);
        QCOMPARE(w.inspector_dock->tag_edit->text(), QString("core"));

        // The title was not edited in the dock, so after Apply the item must have the same title
        // as before and only the tag is new.
        w.inspector_dock->apply_all_changes();
        QCOMPARE(f->title, title);
        QCOMPARE(f->item_tag, QString("core"));
        boxes.clear();
        w.sub_window->removeEventFilter(&w);
    }
    QDir::setCurrent(old_current);
}

// After Apply the item stays selected and in the dock, as it now is: a Delete or a new
// child goes on reaching it, and a locked item that refused shows its own values again.
void TestMainWindow::applyKeepsTheItemSelectedAndShown_data() {
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("comment"); // what the item and the dock end with
    QTest::newRow("applied") << false << "reads files";
    QTest::newRow("refused by a locked item") << true << "";
}

// Types a comment into the dock and clicks Apply on a free and on a locked item. The free one ends
// with "reads files" in both places; the locked one refuses with a box, and the dock drops the
// typed text for the item's own empty comment.
void TestMainWindow::applyKeepsTheItemSelectedAndShown() {
    QFETCH(bool, locked);
    QFETCH(QString, comment);
    QTemporaryDir dir;
    const QString old_current = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        ScriptedDialogs boxes;
        MainWindow w;
        w.new_project();
        DesignScene* s = w.scene();
        BaseItem* m = add_item(s, nullptr, "Module", "m");
        BaseItem* f = add_item(s, m, "Function", "first");
        const QString id = f->item_id();
        // The lock is set on the field directly, before the dock loads the item, so no box about
        // locking gets into the count below.
        f->item_lock = locked;
        s->clearSelection();
        f->setSelected(true);
        InspectorDock* dock = w.inspector_dock;
        dock->load_item_data_to_dock(f->data_for_inspector_dock());
        dock->comment_edit->setPlainText("reads files");
        QTest::mouseClick(dock->apply_btn, Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), locked ? 1 : 0);
        QCOMPARE(f->comment, comment);
        // If Apply cleared the selection, the next Delete or new child would miss the item without
        // a word.
        QVERIFY(f->isSelected());
        QCOMPARE(dock->current_item_id(), id);
        QCOMPARE(dock->comment_edit->toPlainText(), comment);
        QVERIFY(dock->apply_btn->isEnabled());
        if (!locked) {
            boxes.plan_button(QMessageBox::Yes);
            // The delete works on the selection alone, so it proves that exactly the function is
            // still selected: the function goes and its module stays.
            s->delete_items_with_undo();
            QVERIFY(!s->item_by_id(id));
            QVERIFY(s->item_by_id(m->item_id()));
        }
        boxes.clear();
        w.sub_window->removeEventFilter(&w);
    }
    QDir::setCurrent(old_current);
}

// The rows set what is selected against how the command is given, since a key press and a menu
// entry reach the clipboard by different ways and must agree on the item.
void TestMainWindow::clipboardCommandsTakeTheItemTheUserMeans_data() {
    QTest::addColumn<QString>("select"); // "context menu" on the class, "subtree" of the class, "nothing"
    QTest::addColumn<QString>("copy");   // how the copy or cut is given
    QTest::addColumn<QString>("paste");  // how the paste is given; "" for none
    QTest::addColumn<QString>("expect"); // title of the copied item, or where the paste went
    QTest::newRow("Edit > Copy after a context-menu click") << "context menu"
                                                            << "Edit > Copy"
                                                            << ""
                                                            << "K";
    QTest::newRow("Ctrl+C on a selected subtree") << "subtree"
                                                  << "Ctrl+C"
                                                  << ""
                                                  << "K";
    QTest::newRow("Edit > Copy on a selected subtree") << "subtree"
                                                       << "Edit > Copy"
                                                       << ""
                                                       << "K";
    QTest::newRow("cut module, Ctrl+V with nothing selected") << "module"
                                                              << "Ctrl+X"
                                                              << "Ctrl+V"
                                                              << "root";
    QTest::newRow("cut module, Edit > Paste with nothing selected") << "module"
                                                                    << "Ctrl+X"
                                                                    << "Edit > Paste"
                                                                    << "root";
    QTest::newRow("a later copy in another instance wins") << "subtree"
                                                           << "Ctrl+C"
                                                           << "other instance"
                                                           << "Z";
}

void TestMainWindow::clipboardCommandsTakeTheItemTheUserMeans() {
    QFETCH(QString, select);
    QFETCH(QString, copy);
    QFETCH(QString, paste);
    QFETCH(QString, expect);
    QTemporaryDir dir;
    // The clipboard is a file shared between running instances. A path in the temporary folder
    // keeps the test away from the one a real instance uses.
    ItemClipboard::set_file_path_for_tests(dir.filePath("clipboard.json"));
    const QString old_current = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        ScriptedDialogs boxes;
        MainWindow w;
        w.resize(1200, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.new_project();
        DesignScene* s = w.scene();
        BaseItem* m = add_item(s, nullptr, "Module", "m");
        BaseItem* k = add_item(s, m, "Class", "K");
        // With six methods a selected subtree is seven items. A copy must pick the class that
        // holds the others and not, say, "m0".
        for (int i = 0; i < 6; ++i)
            add_item(s, k, "Method", QString("m%1").arg(i));
        // Stands 600 to the right, away from the module "m", so that the context-menu click on the
        // class cannot hit it.
        BaseItem* n = add_item(s, nullptr, "Module", "n", QPointF(600, 0));
        add_item(s, n, "Function", "f");
        w.canvas->centerOn(k);
        // Lets the view finish its layout and scrolling, on which the mapping from scene to
        // viewport depends.
        QApplication::processEvents();

        s->clearSelection();
        if (select == "context menu") {
            // the menu opens over the class; the user leaves it without choosing
            QTimer::singleShot(0, [] {
                // Queued before the event is sent, because a menu running its own event loop would
                // hold the sendEvent() below until something closes it.
                if (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
            });
            const QPoint at = w.canvas->mapFromScene(k->sceneBoundingRect().center());
            // The event carries the point twice, relative to the viewport for finding the item and
            // on the screen for placing the menu.
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, w.canvas->viewport()->mapToGlobal(at));
            QApplication::sendEvent(w.canvas->viewport(), &event);
            // The right click itself must select the class, since the copy that follows has
            // nothing else to go by.
            QVERIFY(k->isSelected());
        } else if (select == "subtree") {
            // The methods are selected before the class, so taking the first selected item would
            // give a method and fail.
            for (BaseItem* c : k->children)
                c->setSelected(true);
            k->setSelected(true);
        } else {
            n->setSelected(true);
        }
        if (copy == "Edit > Copy")
            w.commands->action("copy_action_m")->trigger();
        else
            QTest::keyClick(w.canvas->viewport(), copy == "Ctrl+X" ? Qt::Key_X : Qt::Key_C,
                            Qt::ControlModifier);
        if (paste.isEmpty()) {
            // A copy without a paste is read from the scene's own record, as JSON, where the title
            // names the item that was taken.
            QVERIFY(s->copied_item);
            QCOMPARE(QString::fromStdString((*s->copied_item)["title"].get<std::string>()), expect);
        } else if (paste == "other instance") {
            // another running instance copies later: its file is newer than this copy
            QFile file(ItemClipboard::file_path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"copied_item": {"item_type": "Class", "title": "Z"}, "is_cut": false})");
            file.close();
            // The time is set in a second step, after the write is closed, as writing would move
            // it again. ReadWrite keeps the content, which WriteOnly alone would truncate. Five
            // seconds ahead makes the file newer than this window's copy even where file times are
            // coarse.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(
                file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
            file.close();
            s->clearSelection();
            m->setSelected(true);
            QTest::keyClick(w.canvas->viewport(), Qt::Key_V, Qt::ControlModifier);
            // Both a copied "K" and the file's "Z" are on offer, and the later one has to win. It
            // lands in the selected module.
            QCOMPARE(m->children.last()->title, expect);
        } else {
            // A cut takes the module out of the design at once, not when it is pasted.
            QVERIFY(!s->item_by_id(n->item_id()));
            s->clearSelection();
            // Counted after the cut, so one root is left here and a paste with nothing selected
            // must make it two. The single child checked at the end is the function, which has to
            // travel with its module.
            const int roots = s->root_items().size();
            if (paste == "Ctrl+V")
                QTest::keyClick(w.canvas->viewport(), Qt::Key_V, Qt::ControlModifier);
            else
                w.commands->action("paste_action_m")->trigger();
            QCOMPARE(s->root_items().size(), roots + 1);
            QCOMPARE(s->root_items().last()->title, QString("n"));
            QCOMPARE(s->root_items().last()->children.size(), 1);
        }
        boxes.clear();
        if (w.sub_window)
            w.sub_window->removeEventFilter(&w);
    }
    QDir::setCurrent(old_current);
    // The path is process-wide, so the override is taken back before another test runs.
    ItemClipboard::set_file_path_for_tests(QString());
}

// The number is the position of the pressed button in the question, so 2 is Cancel. The rows stop
// at each possible place: at the question, at the file dialog, at the write, or not at all.
void TestMainWindow::exportPictureAsksWhatAndWhere_data() {
    QTest::addColumn<int>("which");         // the choice: whole design, visible area, cancel
    QTest::addColumn<QString>("name");      // the file chosen below the folder, "" when cancelled
    QTest::addColumn<QStringList>("kinds"); // the boxes, in order
    QTest::addColumn<QString>("written");   // the picture's file, "" for none
    QTest::newRow("the whole design, its suffix added")
        << 0 << "design" << QStringList{"question", "save_file"} << "design.svg";
    QTest::newRow("the visible area as PNG") << 1 << "view.png" << QStringList{"question", "save_file"}
                                             << "view.png";
    QTest::newRow("cancelled at the question") << 2 << "" << QStringList{"question"} << "";
    QTest::newRow("cancelled at the file") << 0 << "" << QStringList{"question", "save_file"} << "";
    // The write fails because its folder is missing, so a critical box follows the two questions
    // and no file appears.
    QTest::newRow("a folder that does not exist")
        << 0 << "missing/design.svg" << QStringList{"question", "save_file", "critical"} << "";
}

// File › Export Picture asks what to draw and where, writes the picture and says so.
void TestMainWindow::exportPictureAsksWhatAndWhere() {
    QFETCH(int, which);
    QFETCH(QString, name);
    QFETCH(QStringList, kinds);
    QFETCH(QString, written);
    ShownWindow shown;
    MainWindow& w = shown.w;
    w.new_project();
    shown.add_module("alpha");
    // Moved 400 to the side so that the two modules do not lie on top of each other in the
    // picture.
    shown.add_module("beta")->setPos(400, 0);
    // A folder apart from the window's current one, where the design keeps its cache, so the
    // listing below shows nothing but the picture.
    QTemporaryDir out;
    // Answers are used in the order in which they are planned: first the button, then the file.
    // When the question is cancelled the second is not asked for.
    shown.boxes.plan(which);
    shown.boxes.plan(name.isEmpty() ? QString() : out.filePath(name));
    w.commands->action("export_picture_action_m")->trigger();
    QStringList seen;
    for (const ScriptedDialogs::Box& box : std::as_const(shown.boxes.boxes))
        seen << box.kind;
    QCOMPARE(seen, kinds);
    // Ties the numbers of the rows to the buttons: a changed order would make 0 mean something
    // other than the whole design.
    QCOMPARE(shown.boxes.boxes.first().choices, (QStringList{"Whole Design", "Visible Area", "Cancel"}));
    // The name is compared exactly, so "design" has to be written as "design.svg" and a cancelled
    // or failed export leaves the folder without files.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
             written.isEmpty() ? QStringList() : QStringList{written});
    if (written.endsWith(".svg")) {
        QFile svg(out.filePath(written));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        const QByteArray text = svg.readAll();
        // The whole design must show both modules, and SVG is text, so their titles can be looked
        // for directly. A PNG is merely checked to decode as an image.
        QVERIFY(text.contains("<svg") && text.contains("alpha") && text.contains("beta"));
    } else if (!written.isEmpty()) {
        QVERIFY(!QImage(out.filePath(written)).isNull());
    }
    // The message names the full path with the added suffix, that is, the file really written and
    // not the name as typed.
    if (!written.isEmpty())
        QCOMPARE(w.status_bar->currentMessage(), QString::fromUtf8("✅ Picture written: ") + out.filePath(written));
    if (kinds.contains("critical"))
        QCOMPARE(shown.boxes.last().title, QString("Export Picture"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
