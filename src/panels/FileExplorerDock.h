#pragma once

#include "panels/FileLauncher.h"

#include <QDockWidget>

#include <memory>

class CustomIconProvider;
class CustomTreeView;
class QAction;
class QFileSystemModel;
class QLineEdit;
class QMenu;
class QToolBar;
class QTreeView;

// One folder of the disk (normally the project folder) as a tree, with the file
// operations of its toolbar and context menu.
class FileExplorerDock : public QDockWidget {
    Q_OBJECT
public:
    explicit FileExplorerDock(QWidget* parent = nullptr);
    ~FileExplorerDock() override;

    // Shows a folder; a file path shows the file's folder, a missing path is ignored.
    void navigate_to_path(const QString& path);
    void sender(const QString& command, const QVariant& payload);

    // The model of the shown folder; nullptr before the first folder is shown.
    QFileSystemModel* model() const;
    QTreeView* tree() const;

    const QString& current_path() const { return current_path_; }
    const QString& project_root() const { return project_root_; }
    bool is_folder_open() const { return is_folder_open_; }
    QToolBar* toolbar() const { return toolbar_; }
    QAction* open_btn() const { return open_btn_; }
    QAction* new_file_btn() const { return new_file_btn_; }
    QAction* new_folder_btn() const { return new_folder_btn_; }
    QLineEdit* path_display() const { return path_display_; }

    // The menu for the entry at `pos` (tree viewport coordinates), or nullptr where
    // none opens: no folder shown, empty space, or an entry that no longer exists.
    std::unique_ptr<QMenu> context_menu_for(const QPoint& pos);

    // The open project's file ("" for none): deleting it, or a folder that holds it,
    // asks a second time.
    void set_open_project_file(const QString& path) { open_project_file_ = path; }
    const QString& open_project_file() const { return open_project_file_; }

    // The way out to outside programs.
    FileLauncher& launcher() { return launcher_; }

private:
    void _open_folder();
    void _show_folder(const QString& folder);
    void _on_selection_changed();
    void _new_file();
    void _new_folder();
    QString _target_folder() const;
    void _show_context_menu(const QPoint& pos);
    void _open_item(const QString& path);
    void _reveal_in_explorer(const QString& path);
    void _rename_item(const QString& path);
    void _select_entry(const QString& path);
    void _delete_item(const QString& path);
    bool _remove_entry(const QString& path, QString* error);
    bool _holds_open_project(const QString& path) const;
    void _copy_path(const QString& path);
    void _on_file_double_clicked(const QModelIndex& index);
    void _open_in_external_editor(const QString& path);
    bool _entry_exists(const QString& path) const;

    QString current_path_;
    QString project_root_;
    QString open_project_file_;
    bool is_folder_open_ = false;
    QFileSystemModel* fs_model_ = nullptr;
    std::unique_ptr<CustomIconProvider> icon_provider_;
    QToolBar* toolbar_ = nullptr;
    QAction* open_btn_ = nullptr;
    QAction* new_file_btn_ = nullptr;
    QAction* new_folder_btn_ = nullptr;
    QLineEdit* path_display_ = nullptr;
    CustomTreeView* tree_ = nullptr;
    FileLauncher launcher_;
};
