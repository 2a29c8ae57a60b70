#pragma once

#include "app/ProjectData.h"
#include "app/ProjectGuard.h"
#include "app/ProjectLifecycle.h"
#include "app/WindowProjectHost.h"
#include "settings/Settings.h"

#include <QMainWindow>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct BusMessage;
class CacheFolder;
class CanvasView;
class DesignScene;
class FileExplorerDock;
class InspectorDock;
class MainCommands;
class QLabel;
class RecentProjects;
class StartScreen;
class DesignHistory;
class DeferredOpen;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QStatusBar;
class QTimer;
class QToolBar;
class UndoManager;
class ProjectInfoDialog;
class TerminalLauncher;

// The one main window: work area with the project sub-window (or the start screen),
// toolbars, docks, and the steps of the project lifecycle that build and drop the project.
class MainWindow : public QMainWindow, public CanvasSettingsTarget {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // --- fields ---
    QPointer<CanvasView> canvas;
    QPointer<QMdiSubWindow> sub_window;
    QString project_path;
    QString project_name;
    QString oop_file_path;
    QString cache_folder;
    QString project_src_path;
    QString project_hash_code;
    UndoManager* undo_manager = nullptr;
    std::optional<QString> command;
    QPointer<ProjectInfoDialog> define_new_project;
    QMdiArea* mdi_area = nullptr;
    QToolBar* main_toolbar = nullptr;
    QToolBar* item_toolbar = nullptr;
    FileExplorerDock* file_dock = nullptr;
    InspectorDock* inspector_dock = nullptr;
    // the work area's face while no project is open (in place of a bare logo)
    StartScreen* start_screen = nullptr;
    QPointer<QStatusBar> status_bar;
    QLineEdit* search_input = nullptr;
    MainCommands* commands = nullptr;

    // The project document: the open scene's, or an empty one without a project.
    nlohmann::ordered_json& project_dict();
    DesignScene* scene() const;

    void init_ui();
    void project_status_bar(const QString& text);
    void toggle_inspector_dock();
    void toggle_file_dock();
    void open_settings();
    void show_about();
    void theme_icon_setting(const QString& theme);
    void reciver(const BusMessage& message);

    // --- project lifecycle ---
    // Both settle the open project first (one question) and refuse while another
    // request is running.
    void new_project();
    bool load_data(const QString& path = QString());
    // Closes the open project with its question; true when none is open afterwards.
    bool close_project();
    const ProjectLifecycle& lifecycle() const { return lifecycle_; }
    // The lock, the watch on the project file, and the autosave of unsaved work.
    ProjectGuard& guard() { return guard_; }
    // Asks when the project file was changed by someone else (the window got the focus).
    void check_project_on_disk();
    bool save_data();
    bool save_as_data();
    bool ensure_cache_folder();
    // The cache folder of the open project `project_file`, made again when it went missing;
    // "" with `problem` set when there is none.
    QString cache_folder_for(const QString& project_file, QString* problem);
    QString calculate_project_hash();
    void project_closed();
    void close_open();
    void close_new_project();
    bool show_oop_file_in_explorer();
    void refresh();
    void define_project_structure();

    // --- commands ---
    void control_item_toolbar_button();
    // The terminal launcher: choose the file to run, run it in a terminal.
    bool set_terminal_command_from_file();
    void run_project();
    TerminalLauncher& terminal_launcher() { return *terminal_launcher_; }
    void send_code_for_merging(bool with_docstrings);
    void on_search_text_changed(const QString& text);
    void clear_search();

    // --- undo ---
    void do_undo();
    void undo_delete();
    void redo();

    void apply_canvas_settings(const Settings& settings) override;
    static QString about_text();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void _create_start_screen();
    void _show_start_screen(bool shown);
    void _set_project_commands(bool enabled);
    bool _write_project(const QString& path);
    bool _handle_escape();
    // `may_defer`: the trees out of view may follow the first frame (see DeferredOpen).
    bool _restore_document(ProjectData data, bool may_defer = false);
    // The rest of an open once every item is built: marks, the saved design, the explorer.
    void _finish_restore();
    // Completes an open whose rest is still to follow the first frame.
    void _settle_open() const;
    void _detach_project(bool in_own_close);
    // The design as it is now is the file's (opened, or new): the base of the history and
    // the saved design.
    void _mark_saved();
    void _schedule_modified_check();
    // "*" in the title: the design is not the saved one, or an editor holds unsaved text.
    void _show_modified();
    void _update_title();
    void _open_scaffolded_project();
    void _reload_project(QString path);
    QString _save_path_dialog(const QString& title);

    // The lifecycle's steps that build the project's sub-window and fill it from a file.
    bool open_project_file(const QString& path, const std::function<void()>& close_current);
    void create_design();
    void _leave_cache_folder();

    friend class WindowProjectHost;
    WindowProjectHost host_{*this};
    ProjectLifecycle lifecycle_{host_};
    ProjectGuard guard_{host_};
    std::unique_ptr<CacheFolder> cache_;
    QString cache_elsewhere_; // why the cache folder is not beside the project, or ""
    QTimer* modified_check_ = nullptr;
    nlohmann::ordered_json empty_document_;
    std::unique_ptr<TerminalLauncher> terminal_launcher_;
    QString created_cache_folder_;
    bool opened_from_file_ = false;
    // the saved design's digest is the history's to give (opened, not saved since)
    bool saved_digest_in_history_ = false;
    RecentProjects* recent_projects_ = nullptr;
    std::unique_ptr<DesignHistory> history_;
    std::unique_ptr<DeferredOpen> deferred_open_;
    QObject disk_check_; // where the check of the file on disk after activation is queued
    void _bind_history();

public:
    DesignHistory* history() const {
        _settle_open();
        return history_.get();
    }
    // The number of items the open project holds (those still to be built included).
    int opened_item_count() const;
    // `done` runs once every item of the open is built (at once when nothing is left).
    void when_open_built(std::function<void()> done);

private:
    std::vector<std::function<void()>> built_waiters_;
};
