#include "app/MainWindow.h"

#include "app/DesignHistory.h"
#include "app/CacheFolder.h"
#include "app/DeferredOpen.h"
#include "app/MainCommands.h"
#include "app/OpenEditors.h"
#include "app/OpenSizeGuard.h"
#include "app/ProjectFile.h"
#include "app/ProjectLoader.h"
#include "app/ProjectWriter.h"
#include "app/RecentProjects.h"
#include "app/StagedOpen.h"
#include "app/StartScreen.h"
#include "app/TerminalLauncher.h"
#include "app/UndoManager.h"
#include "app/WindowCommandBindings.h"
#include "app/WindowUndo.h"
#include "canvas/BaseItem.h"
#include "canvas/CanvasView.h"
#include "canvas/ColorMap.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "core/AppPaths.h"
#include "core/AtomicFile.h"
#include "core/Bus.h"
#include "core/Dialogs.h"
#include "core/FreedAside.h"
#include "core/JsonVariant.h"
#include "editor/CodeEditorWindow.h"
#include "editor/DesignCompletion.h"
#include "editor/ExternalEditorWatcher.h"
#include "panels/FileExplorerDock.h"
#include "panels/InspectorDock.h"
#include "panels/IsolationItems.h"
#include "panels/VariableTableWindow.h"
#include "scaffold/ProjectInfoDialog.h"
#include "settings/SettingsDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QResizeEvent>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <utility>

using nlohmann::ordered_json;

MainWindow::MainWindow()
    : empty_document_(ProjectFile::empty_document()),
      terminal_launcher_(std::make_unique<TerminalLauncher>()) {
    installEventFilter(this);
    // the check reads the file's stamp; what it does to the design asks for the scene first
    DeferredOpen::let_through(&disk_check_);
    terminal_launcher_->show_status = [this](const QString& text, int ms) {
        statusBar()->showMessage(text, ms);
    };
    get_bus().listen(this, [this](const BusMessage& m) { reciver(m); });
    // the scene opens editor windows through this, so the canvas need not know the editor
    DesignScene::editor_factory() = [](const QVariantList& request, const QStringList& parents,
                                       const QString& module_code, const QString& module_name,
                                       const QString& oop_file) -> QWidget* {
        return CodeEditorWindow::from_request(request, parents, module_code, module_name, oop_file);
    };
    DesignScene::external_editing_factory() = [](DesignScene* scene) -> std::unique_ptr<DesignScene::ExternalEditing> {
        return std::make_unique<ExternalEditorWatcher>(scene);
    };
    // completion reads the open design, merged or not
    DesignCompletion::design() = [window = QPointer<MainWindow>(this)]() -> DesignScene* {
        return window ? window->scene() : nullptr;
    };
    // an outside editor's round trip stands on the open project's cache folder
    ExternalCodeEditorLogic::project_cache_folder() = [window = QPointer<MainWindow>(this)](
                                                          const QString& project_file, QString* problem) {
        if (window)
            return window->cache_folder_for(project_file, problem);
        if (problem)
            *problem = QStringLiteral("there is no cache folder");
        return QString();
    };
    DesignScene::isolation_factory() = [](DesignScene* scene) -> QWidget* {
        return new IsolationItems(scene);
    };
    DesignScene::var_inspector_factory() = [](QWidget* parent) -> QWidget* {
        return new VariableTableWindow(parent);
    };
    get_settings().apply(this);
    guard_.set_autosave_seconds(get_settings().get_int("autosave_seconds"));
    init_ui();
    theme_icon_setting(get_settings().get_string("theme"));
}

MainWindow::~MainWindow() {
    get_bus().disconnect_listener(this);
    // An open sub-window is destroyed with the work area after this body; its clean-up
    // must not run on a half-destroyed window (it would free the undo stack twice).
    if (sub_window) {
        sub_window->disconnect(this);
        sub_window->removeEventFilter(this);
    }
    // the stack says it is clean as it goes: the mark is no more to be looked at then
    if (history_)
        history_->stack()->disconnect(this);
    delete undo_manager;
    undo_manager = nullptr;
}

// Returns the open scene's document, or the window's own empty one when nothing is open. The
// reference belongs to that scene, so it must not be kept past the closing of the project.
ordered_json& MainWindow::project_dict() {
    if (DesignScene* s = scene())
        return s->project_dict;
    return empty_document_;
}

DesignScene* MainWindow::scene() const {
    _settle_open();
    return canvas ? canvas->design_scene() : nullptr;
}

void MainWindow::init_ui() {
    setWindowTitle("Quorvin");
    mdi_area = new QMdiArea(this);
    // One project at a time: its sub-window fills the area under a tab that names it, with
    // no window controls in the menu bar and nothing to minimise into an icon bar.
    mdi_area->setViewMode(QMdiArea::TabbedView);
    mdi_area->setDocumentMode(true);
    mdi_area->setTabsClosable(true);
    mdi_area->setTabsMovable(false);
    setCentralWidget(mdi_area);
    const QString icon = AppPaths::image("icon.png");
    if (!icon.isEmpty())
        setWindowIcon(QIcon(icon));

    main_toolbar = new QToolBar("Main ToolBar", this);
    main_toolbar->setObjectName("main_toolbar");
    main_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    main_toolbar->setIconSize(QSize(24, 24));
    main_toolbar->setOrientation(Qt::Horizontal);
    main_toolbar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, main_toolbar);

    item_toolbar = new QToolBar("Item Toolbar", this);
    item_toolbar->setObjectName("item_toolbar");
    item_toolbar->setOrientation(Qt::Vertical);
    item_toolbar->setMovable(false);
    item_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    item_toolbar->setIconSize(QSize(24, 24));
    addToolBar(Qt::LeftToolBarArea, item_toolbar);

    search_input = new QLineEdit(this);
    commands = new MainCommands(this, main_toolbar, item_toolbar, search_input);
    commands->create_menu_bar(menuBar());
    recent_projects_ =
        new RecentProjects(commands->recent_menu(), get_settings(), [this](const QString& path) { load_data(path); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        search_input->setFocus(Qt::ShortcutFocusReason);
        search_input->selectAll();
    });
    commands->_main_toolbar();
    commands->_item_toolbar();
    connect(search_input, &QLineEdit::textChanged, this, &MainWindow::on_search_text_changed);

    WindowCommandBindings::bind_window_commands(*this);
    _set_project_commands(false);

    _create_start_screen();

    file_dock = new FileExplorerDock(this);
    addDockWidget(Qt::LeftDockWidgetArea, file_dock);
    resizeDocks({file_dock}, {280}, Qt::Horizontal);

    inspector_dock = new InspectorDock(this);
    addDockWidget(Qt::RightDockWidgetArea, inspector_dock);
    inspector_dock->clear_and_disable_item_dock();
    resizeDocks({inspector_dock}, {280}, Qt::Horizontal);
}

void MainWindow::_create_start_screen() {
    start_screen = new StartScreen(mdi_area->viewport());
    connect(start_screen, &StartScreen::new_project_requested, this, [this] { define_project_structure(); });
    connect(start_screen, &StartScreen::new_file_requested, this, [this] { new_project(); });
    connect(start_screen, &StartScreen::open_requested, this, [this] { load_data(); });
    connect(start_screen, &StartScreen::recent_chosen, this, [this](const QString& path) { load_data(path); });
    _show_start_screen(true);
}

void MainWindow::_show_start_screen(bool shown) {
    if (!start_screen)
        return;
    if (shown)
        start_screen->set_recent_projects(recent_projects_->paths());
    start_screen->setVisible(shown);
}

// Writes to the status bar inside the project's sub-window, not to the window's own statusBar().
// Without a project the text is dropped.
void MainWindow::project_status_bar(const QString& text) {
    if (status_bar)
        status_bar->showMessage(text, 3000);
}

void MainWindow::toggle_inspector_dock() {
    inspector_dock->setVisible(!inspector_dock->isVisible());
}
void MainWindow::toggle_file_dock() {
    file_dock->setVisible(!file_dock->isVisible());
}

// Gives the dialog hooks for what it cannot reach itself: default kind colours, recolouring the
// open design and switching the theme icons. The scene is looked up when a hook runs, so the
// dialog also works with no project.
void MainWindow::open_settings() {
    SettingsDialogHooks hooks;
    hooks.default_color = [](const QString& kind) { return ItemKinds::default_background(kind); };
    hooks.recolor_items = [this] {
        DesignScene* s = scene();
        if (!s)
            return;
        // the store's apply has already dropped the old map; this one holds the new kind colours
        ColorMap::invalidate();
        const auto map = ColorMap::shared();
        // Each item holds its own handle on the colour map, so giving out a new shared map is not
        // enough: every item must get the handle and its colour again.
        for (BaseItem* item : s->code_items()) {
            item->COLOR_MAP = map;
            item->color = map->entry(item->item_type).bg;
            item->update();
        }
        s->update();
        for (QGraphicsView* v : s->views())
            v->viewport()->update();
    };
    hooks.theme_icons = [this](const QString& theme) { theme_icon_setting(theme); };
    // modal but not blocking, so nothing waits on a nested event loop
    auto* dialog = new SettingsDialog(this, hooks);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Asks for the parent folder and shows the project form without blocking. The result comes back
// later as the "project open" message, and _open_scaffolded_project then reads the folder from
// this dialog, which is why it is kept in a member.
void MainWindow::define_project_structure() {
    const QString location = dialogs().existing_directory(
        this, "Select Project Location - (Only Location , No Project Folder)", QDir::homePath());
    if (location.isEmpty())
        return;
    // A form left from an earlier request is replaced; deleteLater lets it finish any event it is
    // still handling.
    if (define_new_project)
        define_new_project->deleteLater();
    define_new_project = new ProjectInfoDialog(location, this);
    define_new_project->show();
}

// Derives all project paths from the folder name. "/work/shop/" is trimmed to "/work/shop", the
// name is "shop", the sources are in "/work/shop/src/shop" and the design file is
// "/work/shop/shop.oop". A folder made only of slashes ends up empty and is ignored.
void MainWindow::_open_scaffolded_project() {
    if (!define_new_project)
        return;
    QString folder = define_new_project->target_folder();
    while (folder.endsWith('/'))
        folder.chop(1);
    const QString name = folder.mid(folder.lastIndexOf('/') + 1);
    if (folder.isEmpty() || name.isEmpty())
        return;
    // the paths take effect once the open project is gone; a refused close abandons the request
    const bool created = lifecycle_.create([this, folder, name] {
        project_path = folder;
        project_name = name;
        project_src_path = folder + "/src/" + name;
        oop_file_path = folder + "/" + name + ".oop";
    });
    if (created)
        file_dock->navigate_to_path(folder);
}

QString MainWindow::about_text() {
    // One table row; `link` only colours the value blue and adds no anchor.
    auto row = [](const QString& label, const QString& value, bool link) {
        const QString shown = link ? "<span style='color:#2196F3;'>" + value + "</span>" : value;
        return "<tr><td style='padding:2px 10px;'><b>" + label + "</b></td><td style='padding:2px 10px;'>" +
               shown + "</td></tr>";
    };
    // the dark theme keeps the layout and lifts the grey texts that would vanish on its background
    const bool dark = get_settings().dark_theme();
    const QString rule =
        QString("<hr style='border:1px solid %1; margin:10px 0;'>").arg(dark ? "#3C3C3C" : "#e0e0e0");
    return "<div style='text-align:center; margin:10px;'>"
           "<h1 style='color:#4CAF50; font-size:28px; margin:0;'>Quorvin</h1>"
           "<p style='color:" +
           QString(dark ? "#AAAAAA" : "#666666") +
           "; font-size:14px; font-weight:bold; margin-top:0;'>"
           "Object-Oriented Python Design Tool</p>"
           "<p style='color:#888888; font-size:12px;'><b>Version:</b> 1.0.0</p>" +
           rule + "<p style='color:" + QString(dark ? "#D4D4D4" : "#333333") +
           "; font-size:13px; line-height:1.6;'>"
           "A visual tool for designing Python OOP structures.<br>"
           "Easily create and manage modules, classes, methods, and functions<br>"
           "with an intuitive graphical interface.</p>" +
           rule + "<table align='center' style='font-size:12px; text-align:left;'>" +
           row("Author:", "The Quorvin developers", false) + row("Email:", "-", true) +
           row("Website:", "-", true) + row("GitHub:", "-", true) + row("LinkedIn:", "-", true) + "</table>" +
           rule + "</div>";
}

void MainWindow::show_about() {
    dialogs().message(Dialogs::Kind::About, this, "About Quorvin", about_text());
}

void MainWindow::theme_icon_setting(const QString& theme) {
    commands->theme_icon_setting(theme);
}

// Beyond the general switch, the toolbar's New Project button goes off while a project opened from
// a file is shown. It stays on for a freshly created design and with nothing open.
// opened_from_file_ must therefore be set before this runs.
void MainWindow::_set_project_commands(bool enabled) {
    commands->set_project_commands_enabled(enabled);
    if (QAction* a = commands->action("new_proj_action"))
        a->setEnabled(!(enabled && opened_from_file_));
}

// ---------------------------------------------------------------- bus

namespace {
// A box lists at most 20 problems, however many a damaged file holds.
QString capped_lines(const QStringList& lines) {
    return QStringList(lines.mid(0, 20)).join("\n") +
           (lines.size() > 20 ? QString("\n... and %1 more").arg(lines.size() - 20) : QString());
}
} // namespace

namespace {
// Messages after which the design differs from its file.
bool changes_design(const BusMessage& m) {
    // A delete request from an item is not in the list; what counts is the deletion record that
    // arrives as "DesignScene" / "undo".
    return (m.channel == QLatin1String("CodeEditorWindow") && m.command == QLatin1String("returned-code")) ||
           (m.channel == QLatin1String("InspectorDock") && m.command == QLatin1String("refresh_item_data")) ||
           (m.channel == QLatin1String("DesignScene") &&
            (m.command == QLatin1String("undo") || m.command == QLatin1String("external_code_update")));
}
} // namespace

// Handles every bus message for the window. A message that changes the design sets the modified
// mark immediately, and the delayed check scheduled after it may take the mark away again if the
// design turns out equal to the saved one.
void MainWindow::reciver(const BusMessage& m) {
    if (sub_window && changes_design(m))
        setWindowModified(true);
    _schedule_modified_check();
    if (m.channel == QLatin1String("BaseItem")) {
        if (m.command == QLatin1String("statusbar")) {
            statusBar()->showMessage(Bus::first_text(m.payload));
        } else if (m.command == QLatin1String("delete")) {
            if (DesignScene* s = scene())
                s->delete_items_with_undo();
        }
    } else if (m.channel == QLatin1String("DesignScene") && m.command == QLatin1String("undo")) {
        if (!undo_manager)
            undo_manager = new UndoManager;
        // A payload that does not convert to JSON is ignored. The history reads the record first,
        // because the push moves it away.
        if (auto record = variant_json(m.payload)) {
            if (history_)
                history_->note_deletion(*record);
            undo_manager->push(std::move(*record));
        }
    } else if (m.channel == QLatin1String("Canvas") && m.command == QLatin1String("undo")) {
        // Undo asked for on the canvas goes through do_undo, which confirms a deletion first; the
        // menu and toolbar use undo_delete, which does not.
        do_undo();
    } else if (m.channel == QLatin1String("ProjectInfoDialog") &&
               m.command == QLatin1String("project open")) {
        _open_scaffolded_project();
    } else if (m.channel == QLatin1String("FileExplorerDock") &&
               m.command == QLatin1String("oop_file_opened")) {
        load_data(Bus::first_text(m.payload));
    }
}

// ---------------------------------------------------------------- lifecycle

bool MainWindow::ensure_cache_folder() {
    cache_elsewhere_.clear();
    // a design without a file has no folder of its own: none is made where the program started
    if (oop_file_path.isEmpty()) {
        cache_.reset();
        cache_folder.clear();
        return true;
    }
    const QString cache = QDir(QFileInfo(oop_file_path).path()).filePath("__oopcache__");
    // shared with other instances of the folder; a link in its place is refused
    auto shared = std::make_unique<CacheFolder>(cache);
    QString problem = shared->enter();
    if (!problem.isEmpty()) {
        // a read-only folder or a full disk: the project opens all the same
        auto own = std::make_unique<CacheFolder>(CacheFolder::per_user_path(oop_file_path));
        const QString second = own->enter();
        cache_elsewhere_ = second.isEmpty()
                               ? QString("the cache folder is in %1, since beside the project %2")
                                     .arg(own->path(), problem)
                               : QString("there is no cache folder: beside the project %1; in %2 %3")
                                     .arg(problem, own->path(), second);
        if (second.isEmpty()) {
            shared = std::move(own);
            problem.clear();
        }
    }
    if (!problem.isEmpty()) {
        statusBar()->showMessage(QString::fromUtf8("\u274c Cache folder refused: ") + problem);
        return false;
    }
    cache_ = std::move(shared);
    statusBar()->showMessage("[Cache] Cache folder is ready ");
    cache_folder = cache_->path();
    return true;
}

QString MainWindow::cache_folder_for(const QString& project_file, QString* problem) {
    QString why = cache_elsewhere_.isEmpty() ? QStringLiteral("there is no cache folder") : cache_elsewhere_;
    if (cache_ && QFileInfo(project_file) == QFileInfo(oop_file_path)) {
        // made again when it went missing since the project opened
        why = cache_->enter();
        if (why.isEmpty())
            return cache_->path();
    }
    if (problem)
        *problem = why;
    return QString();
}

void MainWindow::new_project() {
    lifecycle_.create();
}

bool MainWindow::load_data(const QString& path) {
    return lifecycle_.open(path);
}

bool MainWindow::close_project() {
    return lifecycle_.close();
}

void MainWindow::create_design() {
    if (!ensure_cache_folder()) {
        // a design opens all the same: the cache folder only serves outside editors
        if (oop_file_path.isEmpty())
            return;
        cache_folder.clear();
        cache_.reset();
    }
    created_cache_folder_ = oop_file_path.isEmpty() ? QString() : cache_folder;
    const QString file_for_scene = oop_file_path;

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    canvas = new CanvasView([this](const QString& t) { project_status_bar(t); }, content);
    status_bar = new QStatusBar(content);
    status_bar->addPermanentWidget(canvas->zoom_readout(status_bar));
    layout->addWidget(canvas);
    layout->addWidget(status_bar);
    apply_canvas_settings(get_settings());
    canvas->design_scene()->oop_file_path = file_for_scene;
    // the inspector follows its item when the item changes under it
    DesignScene* design = canvas->design_scene();
    connect(design, &DesignScene::item_code_changed, this, [this, design](const QString& id) {
        if (inspector_dock->current_item_id() == id)
            if (BaseItem* item = design->item_by_id(id))
                inspector_dock->reload_item_data(item->data_for_inspector_dock());
    });
    // after Apply the dock shows the item as it took the edit (a locked one refused it)
    connect(inspector_dock, &InspectorDock::item_applied, design, [this, design](const QString& id) {
        if (BaseItem* item = design->item_by_id(id))
            inspector_dock->load_item_data_to_dock(item->data_for_inspector_dock());
    });
    connect(design, &DesignScene::item_removed, this, [this](const QString& id) {
        if (inspector_dock->current_item_id() == id)
            inspector_dock->clear_and_disable_item_dock();
    });
    // edits on the canvas may change the design: look again once the user pauses
    canvas->installEventFilter(this);
    canvas->viewport()->installEventFilter(this);

    _set_project_commands(true);
    _show_start_screen(false);
    sub_window = mdi_area->addSubWindow(content);
    sub_window->setAttribute(Qt::WA_DeleteOnClose);
    // its menu's Close key would make Ctrl+W ambiguous beside File › Close Project
    sub_window->setSystemMenu(nullptr);
    sub_window->setWindowTitle(project_name.isEmpty() ? QString("New Project") : project_name);
    if (!windowIcon().isNull())
        sub_window->setWindowIcon(windowIcon()); // the window's, decoded once
    sub_window->resize(500, 500);
    sub_window->installEventFilter(this);
    connect(sub_window, &QObject::destroyed, this, [this] { project_closed(); });
    connect(sub_window, &QWidget::windowTitleChanged, this, [this] { _update_title(); });

    delete undo_manager;
    undo_manager = new UndoManager;
    sub_window->showMaximized();
    history_ = std::make_unique<DesignHistory>(canvas->design_scene(), this);
    _bind_history();
    control_item_toolbar_button();
    // an opened file is shown in the explorer once it is restored
    if (!opened_from_file_)
        show_oop_file_in_explorer();
    _mark_saved();
}

void MainWindow::_bind_history() {
    WindowUndo::show_steps(*commands, history_->stack());
    connect(history_->stack(), &QUndoStack::cleanChanged, this, [this] { _show_modified(); });
}

bool MainWindow::open_project_file(const QString& path, const std::function<void()>& close_current) {
    get_settings().set("last_project_path", path);
    get_settings().save();

    // the file is read before the open project is let go: a file that cannot be opened keeps it
    std::optional<ProjectFile::ReadResult> guarded = OpenSizeGuard::read(this, path);
    if (!guarded) // cancelled, or too large for the memory free
        return false;
    ProjectFile::ReadResult read = std::move(*guarded);
    if (read.status == ProjectFile::ReadResult::Status::Missing) {
        dialogs().warning(this, "Error", "File not found:\n" + path);
        return false;
    }
    if (read.status == ProjectFile::ReadResult::Status::Invalid) {
        dialogs().critical(this, "Error",
                           read.unreadable ? "Could not open file:\n" + path + "\n" + read.error
                                           : QString("Invalid file format!"));
        return false;
    }
    const ProjectGuard::OpenPlan plan = guard_.prepare_open(path);
    if (!plan.go)
        return false;
    recent_projects_->add(path);
    close_current();
    oop_file_path = path;
    project_name = QFileInfo(path).completeBaseName();
    opened_from_file_ = true;
    create_design();
    if (!scene())
        return false;
    // a save killed between writing and renaming leaves its temporary file
    AtomicFile::remove_orphans(path);
    bool restored = true;
    if (plan.recovered) {
        restored = _restore_document(ProjectData::from_json(plan.recovered->document));
        project_hash_code.clear(); // the recovered work is not saved
        saved_digest_in_history_ = false;
        history_->mark_unsaved();
        setWindowModified(true);
        OpenEditors::reopen(this, scene(), plan.recovered->editors);
    } else if (read.status == ProjectFile::ReadResult::Status::Empty) {
        _mark_saved();
        _set_project_commands(true);
        show_oop_file_in_explorer();
    } else {
        // the open's own messages below stand last: nothing may follow them then
        restored = _restore_document(std::move(read.data), !plan.read_only && cache_elsewhere_.isEmpty());
    }
    guard_.opened(path, plan);
    const QString cache_note = cache_elsewhere_.isEmpty() ? QString() : "; " + cache_elsewhere_;
    if (plan.read_only) {
        if (sub_window)
            sub_window->setWindowTitle(project_name + " [read-only]");
        statusBar()->showMessage(
            QString::fromUtf8("\U0001F512 Opened read-only: %1%2. Saving asks for a new place.")
                .arg(plan.read_only_reason, cache_note));
    } else if (!cache_elsewhere_.isEmpty()) {
        statusBar()->showMessage(QString::fromUtf8("\u26a0\ufe0f Opened, but %1.").arg(cache_elsewhere_));
    }
    return restored;
}



void MainWindow::_reload_project(QString path) {
    // Typed editor text is in no file: the editors of the items the file still has open
    // again with it, unsaved. The file is read before the design goes, so one that cannot
    // be read keeps it.
    const QList<RecoveryStore::EditorText> typed = OpenEditors::typed_texts(scene());
    if (open_project_file(path, [this] { _detach_project(false); }))
        OpenEditors::reopen(this, scene(), typed);
}

void MainWindow::check_project_on_disk() {
    // While lifecycle_ is busy a question may be on screen, and closing such a box activates the
    // window again; the test keeps a second question from starting inside the first.
    if (!sub_window || lifecycle_.busy())
        return;
    switch (guard_.on_focus()) {
    case ProjectGuard::DiskAnswer::Reload:
        _reload_project(oop_file_path);
        break;
    case ProjectGuard::DiskAnswer::KeepMine:
        _write_project(oop_file_path);
        break;
    case ProjectGuard::DiskAnswer::SaveAs:
        save_as_data();
        break;
    default:
        break;
    }
}

bool MainWindow::_restore_document(ProjectData data, bool may_defer) {
    DesignScene* s = scene();
    auto stages = std::make_unique<StagedOpen>(data, *s);
    // keys other than the two lists are written back unchanged
    s->project_dict = std::move(data.shell);
    // the records are in the tree now: freeing a large design's takes a while nobody waits for
    free_aside(std::move(data.items));
    const ProjectLoader::Result& problems = stages->problems();
    if (may_defer && problems.errors.isEmpty() && problems.warnings.isEmpty() && canvas->isVisible()) {
        stages->build_shown(DeferredOpen::first_frame_area(*canvas));
        _set_project_commands(true);
        deferred_open_ = std::make_unique<DeferredOpen>(std::move(stages), *canvas,
                                                        [this](const ProjectLoader::Result&) { _finish_restore(); });
        return true;
    }
    const ProjectLoader::Result result = stages->finish();
    const bool failed = !result.errors.isEmpty();
    if (failed) {
        // Saving what could be restored over the file would drop the records that could
        // not: the design is shown detached from its file, so a save asks for a new one.
        oop_file_path.clear();
        s->oop_file_path.clear();
        dialogs().critical(this, "Load Error",
                           "Could not load file: " + capped_lines(result.errors) +
                               "\n\nThe file was left unchanged; save the design under a new name to keep "
                               "what was restored.");
    } else if (!result.warnings.isEmpty())
        dialogs().warning(this, "Load Warning",
                          "The project file had problems that were repaired while loading:\n" +
                              capped_lines(result.warnings));
    _set_project_commands(true);
    _finish_restore();
    return !failed;
}

void MainWindow::_finish_restore() {
    refresh(); // the marking of parent classes is part of opening
    _mark_saved(); // opening is not a step: nothing before it can be undone
    show_oop_file_in_explorer();
    for (const std::function<void()>& done : std::exchange(built_waiters_, {}))
        done();
}

void MainWindow::when_open_built(std::function<void()> done) {
    if (deferred_open_ && deferred_open_->pending())
        built_waiters_.push_back(std::move(done));
    else
        done();
}

void MainWindow::_settle_open() const {
    if (deferred_open_)
        deferred_open_->finish();
}

int MainWindow::opened_item_count() const {
    if (deferred_open_ && deferred_open_->pending())
        return deferred_open_->item_count();
    const DesignScene* s = scene();
    return s ? int(s->scene_order().size()) : 0;
}

// Digest of the design as it stands, or an empty string without a scene.
QString MainWindow::calculate_project_hash() {
    DesignScene* s = scene();
    return s ? ProjectWriter::digest(*s) : QString();
}

QString MainWindow::_save_path_dialog(const QString& title) {
    QString path = dialogs().save_file(this, title, QString(), "Quorvin Project Files (*.oop)");
    if (path.isEmpty())
        return {};
    // A name typed without the suffix gets it: "shop" becomes "shop.oop". An empty result means
    // the dialog was cancelled, and callers treat it as a refused save.
    if (!path.endsWith(".oop"))
        path += ".oop";
    return path;
}

// Every save ends here. The guard may first turn it into a reload, a save elsewhere or a cancel;
// then the file is written and the scene, recent list, guard, history and title are told of it. It
// returns true only when the design was written, which callers such as send_code_for_merging rely
// on before going on.
bool MainWindow::_write_project(const QString& path) {
    DesignScene* s = scene();
    if (!s)
        return false;
    switch (guard_.before_save(path)) {
    case ProjectGuard::DiskAnswer::Reload:
        // after the save that asked has returned (it may be part of a close)
        QTimer::singleShot(0, this, [this, path] { _reload_project(path); });
        return false;
    case ProjectGuard::DiskAnswer::SaveAs:
        // Leads back into this method with the newly chosen path, which the guard checks in turn.
        return save_as_data();
    case ProjectGuard::DiskAnswer::Cancel:
        return false;
    default:
        break;
    }
    // A successful write also leaves the digest in project_hash_code. From then on design_changed
    // compares with that, not with the history's digest, hence the flag cleared next.
    const QString error = ProjectWriter::write(path, *s, &project_hash_code);
    saved_digest_in_history_ = false;
    if (!error.isEmpty()) {
        // the document still differs from the file: keep it marked as changed
        project_hash_code.clear();
        if (history_)
            history_->mark_unsaved();
        setWindowModified(true);
        dialogs().critical(this, "Error", "Could not save file:\n" + error);
        return false;
    }
    s->oop_file_path = path;
    recent_projects_->add(path);
    guard_.saved(path);
    statusBar()->showMessage("OOP File saved: " + path, 3000);
    if (sub_window)
        sub_window->setWindowTitle(project_name);
    if (history_)
        history_->mark_saved();
    // Works the mark out again instead of just clearing it: text typed in an open editor is not
    // part of the saved file and keeps the window marked.
    _show_modified();
    _update_title();
    show_oop_file_in_explorer();
    return true;
}

bool MainWindow::save_data() {
    // a read-only project is saved in a new place
    if (oop_file_path.isEmpty() || guard_.read_only()) {
        const QString path = _save_path_dialog(guard_.read_only() ? "Save As Project" : "Save Project");
        if (path.isEmpty())
            return false;
        oop_file_path = path;
        project_name = path.mid(path.lastIndexOf('/') + 1);
    }
    return _write_project(oop_file_path);
}

bool MainWindow::save_as_data() {
    const QString path = _save_path_dialog("Save As Project");
    if (path.isEmpty())
        return false;
    oop_file_path = path;
    project_name = path.mid(path.lastIndexOf('/') + 1);
    return _write_project(oop_file_path);
}

// Every project closed leaves its cache folder, not only the last one of the run;
// another instance working in the same folder keeps it.
void MainWindow::_leave_cache_folder() {
    if (!created_cache_folder_.isEmpty() && cache_ &&
        cache_->path() == QFileInfo(created_cache_folder_).absoluteFilePath()) {
        const QString error = cache_->leave();
        if (!error.isEmpty())
            std::cout << "[Cleanup] Error: " << error.toStdString() << std::endl;
    }
    cache_.reset();
    cache_folder.clear();
    created_cache_folder_.clear();
}

void MainWindow::project_closed() {
    if (canvas && canvas->design_scene())
        canvas->design_scene()->disconnect_bus();
    _leave_cache_folder();
    canvas = nullptr;
    sub_window = nullptr;
    status_bar = nullptr;
    delete undo_manager;
    undo_manager = nullptr;
    history_.reset();
    WindowUndo::show_steps(*commands, nullptr);
    opened_from_file_ = false;
    _set_project_commands(false);
    project_name.clear();
    oop_file_path.clear();
    project_path.clear();
    project_src_path.clear();
    inspector_dock->clear_and_disable_item_dock();
    if (file_dock)
        file_dock->set_open_project_file(QString());
    setWindowModified(false);
    _update_title();
    _show_start_screen(true);
}

// The project goes at once: its sub-window leaves the work area now and is destroyed
// from the event loop, so the next design never shares the work area or the bus with it.
// Inside the sub-window's own close its deletion on close does that part.
void MainWindow::_detach_project(bool in_own_close) {
    QMdiSubWindow* old = sub_window;
    if (!old)
        return;
    deferred_open_.reset(); // what was not built yet goes with the design
    built_waiters_.clear(); // and so does the wait for it
    guard_.closed();
    old->removeEventFilter(this);
    old->disconnect(this);
    OpenEditors::close_all_discarding(scene());
    project_closed();
    if (in_own_close)
        return;
    mdi_area->removeSubWindow(old);
    old->hide(); // once out of the area: a box shown before its deletion must not show it on its own
    old->deleteLater();
}

// The toolbar's Load button. Like the menu entry it ends in load_data, and closing the open
// project is left to lifecycle_.
void MainWindow::close_open() {
    load_data();
}

void MainWindow::close_new_project() {
    new_project();
}

// Returns true once the dock shows the project's folder. Selecting the file in the tree is an
// extra: if the model has no valid index for it, only the folder message remains.
bool MainWindow::show_oop_file_in_explorer() {
    auto say = [this](const QString& t) { statusBar()->showMessage(t, 3000); };
    if (oop_file_path.isEmpty()) {
        say(QString::fromUtf8("\u274c No OOP File is Currently Open"));
        return false;
    }
    const QFileInfo info(oop_file_path);
    if (!info.exists()) {
        say(QString::fromUtf8("\u274c File not found: ") + oop_file_path);
        return false;
    }
    if (!QFileInfo(info.path()).isDir()) {
        say(QString::fromUtf8("\u274c Folder not found: ") + info.path());
        return false;
    }
    if (!file_dock) {
        say(QString::fromUtf8("\u274c File Explorer dock not available"));
        return false;
    }
    file_dock->set_open_project_file(info.absoluteFilePath());
    file_dock->navigate_to_path(info.absolutePath());
    say(QString::fromUtf8("\U0001F4C1 Navigated to Folder: ") + info.absolutePath());
    if (QFileSystemModel* model = file_dock->model()) {
        const QModelIndex index = model->index(info.absoluteFilePath());
        if (index.isValid()) {
            file_dock->tree()->setCurrentIndex(index);
            file_dock->tree()->scrollTo(index);
            say(QString::fromUtf8("\U0001F4C4 File Highlighted: ") + info.fileName());
        }
    }
    return true;
}

// Marking parent classes can change the design, so _restore_document calls this before it marks
// the design as saved.
void MainWindow::refresh() {
    DesignScene* s = scene();
    if (!s) {
        statusBar()->showMessage(QString::fromUtf8("\u274c No project loaded"), 2000);
        return;
    }
    s->find_parent_classes_and_set_modifier();
    s->invalidate_tooltips();
    s->refresh_graphics();
    statusBar()->showMessage(QString::fromUtf8("\u2705 Full Items refreshed"), 3000);
}





// Declares the present design saved and restarts the history from it. With a history the digest is
// not computed here; project_hash_code stays empty and the flag tells design_changed to ask the
// history.
void MainWindow::_mark_saved() {
    // the history's picture of the opened design gives its digest once a change needs it
    saved_digest_in_history_ = history_ != nullptr;
    project_hash_code = history_ ? QString() : calculate_project_hash();
    if (history_)
        history_->reset(true);
    setWindowModified(false);
    _update_title();
}

void MainWindow::_update_title() {
    // the tab shows the project's title; the window names it too
    setWindowTitle(sub_window ? QString("Quorvin[*] - [%1]").arg(sub_window->windowTitle()) : QString("Quorvin"));
}

// The mark follows the history: its checkpoint is cheap on large designs too, and undoing
// back to the saved design is back to no mark. It waits for a pause, as the history does.
void MainWindow::_schedule_modified_check() {
    if (!sub_window)
        return;
    if (!modified_check_) {
        modified_check_ = new QTimer(this);
        modified_check_->setSingleShot(true);
        modified_check_->setInterval(DesignHistory::IDLE_MS);
        connect(modified_check_, &QTimer::timeout, this, [this] {
            // The project may have been closed, or a close or open begun, while the timer was
            // running.
            if (!sub_window || lifecycle_.busy())
                return;
            // Takes pending edits into the history first, since the mark is read from its stack.
            if (history_)
                history_->checkpoint();
            _show_modified();
        });
    }
    modified_check_->start();
}

void MainWindow::_show_modified() {
    if (!sub_window)
        return;
    setWindowModified(host_.differs_from_saved() || !host_.modified_editors().isEmpty());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!oop_file_path.isEmpty()) {
        get_settings().set("last_project_path", oop_file_path);
        get_settings().save();
    }
    if (!lifecycle_.allow_exit()) {
        event->ignore();
        return;
    }
    // no editor may outlive the project, nor run on in the cache folder removed below
    _detach_project(false);
    _leave_cache_folder();
    if (undo_manager)
        undo_manager->clear();
    delete undo_manager;
    undo_manager = nullptr;
    event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sub_window && event->type() == QEvent::Close) {
        if (!lifecycle_.allow_sub_window_close()) {
            event->ignore();
            return true;
        }
        // the sub-window deletes itself once closed; the project ends now
        _detach_project(true);
        return false;
    }
    if (canvas && (watched == canvas || watched == canvas->viewport()) &&
        (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease))
        _schedule_modified_check();
    if (watched == this && event->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, &disk_check_, [this] { check_project_on_disk(); });
    if (watched == this && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        return _handle_escape();
    return QMainWindow::eventFilter(watched, event);
}

// Clears the search in any case. With a project open the canvas also gets the key and it stops
// there; otherwise it is passed on.
bool MainWindow::_handle_escape() {
    clear_search();
    if (!canvas)
        return false;
    canvas->handle_escape();
    return true;
}

// ---------------------------------------------------------------- commands

bool MainWindow::set_terminal_command_from_file() {
    if (!terminal_launcher_->set_terminal_command_from_file(this))
        return false;
    command = terminal_launcher_->command->text;
    return true;
}

// The launcher may have obtained a command during the run, so its text is copied afterwards if
// there is one.
void MainWindow::run_project() {
    terminal_launcher_->run_project(oop_file_path);
    if (terminal_launcher_->command)
        command = terminal_launcher_->command->text;
}

void MainWindow::control_item_toolbar_button() {
    if (canvas)
        WindowCommandBindings::bind_project_commands(*this, *canvas, *scene());
}

// Merges only if some root item has exactly the type "Module". The design is saved first, as
// merging is given the project file's path; a cancelled or failed save stops it. The scene pointer
// stays valid over the save because a reload chosen there is only queued.
void MainWindow::send_code_for_merging(bool with_docstrings) {
    DesignScene* s = scene();
    if (!s)
        return;
    bool has_module = false;
    for (BaseItem* item : s->root_items())
        has_module = has_module || item->item_type == "Module";
    if (!has_module)
        return;
    if (!save_data())
        return;
    s->code_merging(oop_file_path, with_docstrings);
}

void MainWindow::on_search_text_changed(const QString& text) {
    DesignScene* s = scene();
    if (!s)
        return;
    // the folds the search opens to show its hits are no change of the user's
    if (history_)
        history_->checkpoint();
    s->filter_items_by_title(text);
    if (history_)
        history_->absorb();
}

void MainWindow::clear_search() {
    // With the signal blocked, the filter runs once through the explicit call below. That call
    // also covers a box that was already empty, for which textChanged would not fire.
    const QSignalBlocker block(search_input);
    search_input->clear();
    on_search_text_changed(QString());
}

// ---------------------------------------------------------------- undo

void MainWindow::do_undo() {
    WindowUndo::undo(*this);
}

void MainWindow::undo_delete() {
    WindowUndo::undo_without_asking(*this);
}

void MainWindow::redo() {
    WindowUndo::redo(*this);
}

// Applies settings to the open canvas. The autosave interval comes before the canvas test, so it
// takes effect without a project too; create_design calls this again for each new canvas.
void MainWindow::apply_canvas_settings(const Settings& settings) {
    guard_.set_autosave_seconds(settings.get_int("autosave_seconds"));
    if (!canvas)
        return;
    canvas->zoom_step = settings.get_double("zoom_step");
    canvas->zoom_min = settings.get_double("zoom_min");
    canvas->zoom_max = settings.get_double("zoom_max");
    canvas->scroll_step = settings.get_int("scroll_step");
    ColorMap::invalidate(); // items built from now on take the new kind colours
    if (DesignScene* s = scene()) {
        s->apply_settings();
        s->update();
        canvas->viewport()->update();
    }
}
