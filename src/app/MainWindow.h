#pragma once

#include "app/ProjectData.h"
#include "settings/Settings.h"

#include <QMainWindow>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

struct BusMessage;
class CanvasView;
class DesignScene;
class FileExplorerDock;
class InspectorDock;
class MainCommands;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QStatusBar;
class QToolBar;
class UndoManager;
class ProjectInfoDialog;
class TerminalLauncher;

// The one main window: work area with the project sub-window, toolbars, docks, logo,
// and the project lifecycle.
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
    QLabel* bg_label = nullptr;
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
    void new_project();
    bool load_data(const QString& path = QString());
    bool save_data();
    bool save_as_data();
    bool ensure_cache_folder();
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

    void apply_canvas_settings(const Settings& settings) override;
    static QString about_text();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void _create_background_logo();
    void _fit_background_logo();
    void _set_project_commands(bool enabled);
    bool _write_project(const QString& path);
    bool _ask_save_before_close();
    bool _handle_escape();
    bool _close_sub_window_check();
    bool _restore_document(ProjectData data);
    void _open_scaffolded_project();
    QString _save_path_dialog(const QString& title);

    nlohmann::ordered_json empty_document_;
    std::unique_ptr<TerminalLauncher> terminal_launcher_;
    QString created_cache_folder_;
    bool opened_from_file_ = false;
};
