#pragma once

#include "settings/Settings.h"

#include <QMainWindow>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <optional>

struct BusMessage;
class CanvasView;
class FileExplorerDock;
class InspectorDock;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QStatusBar;
class QToolBar;
class UndoManager;
class ProjectInfoDialog;

// The one main window: work area with the project sub-window, toolbars, docks, logo.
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
    nlohmann::ordered_json project_dict;
    QMdiArea* mdi_area = nullptr;
    QToolBar* main_toolbar = nullptr;
    QToolBar* item_toolbar = nullptr;
    FileExplorerDock* file_dock = nullptr;
    InspectorDock* inspector_dock = nullptr;
    QLabel* bg_label = nullptr;
    QPointer<QStatusBar> status_bar;
    QLineEdit* search_input = nullptr;

    void init_ui();
    void project_status_bar(const QString& text);
    void toggle_inspector_dock();
    void toggle_file_dock();
    void open_settings();
    void show_about();
    void theme_icon_setting(const QString& theme);
    void reciver(const BusMessage& message);

    // Opens a project file; with an empty path asks for one.
    void load_data(const QString& path = QString());

    void apply_canvas_settings(const Settings& settings) override;

    static QString about_text();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _create_background_logo();
    void _fit_background_logo();
};
