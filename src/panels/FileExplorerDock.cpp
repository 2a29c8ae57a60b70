/*
 * Shows one folder of the disk as a tree and lets the user create, rename, delete, open and reveal
 * its entries. Showing a folder builds a fresh file-system model and sets project_root_, which
 * bounds rename and delete, and current_path_, which follows the selection and decides where new
 * entries go. Toolbar, menu, Delete key and double-click all turn a tree index into a path first,
 * and the operations then work on the disk by that path. The model can lag behind the disk, so
 * paths are looked up again before they are changed. Outside programs start through the launcher,
 * and other parts of the program hear of events through the bus.
 */
#include "panels/FileExplorerDock.h"

#include "core/AppPaths.h"
#include "core/Bus.h"
#include "core/Dialogs.h"
#include "panels/CustomIconProvider.h"
#include "panels/CustomTreeView.h"
#include "panels/ExplorerFileModel.h"
#include "settings/Settings.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>

#include <iostream>

namespace {
// An empty path from AppPaths gives a null icon, so the toolbar falls back to the action's text.
QIcon image_icon(const QString& file) {
    const QString path = AppPaths::image(file);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

// The toolbar, path field and tree take their colours from the application's style sheet
// (by object name), so they follow a change of theme.
const char* const menu_style = R"(
QMenu { background-color: #F0F0F0; color: #333333; border: 1px solid #CCCCCC; }
QMenu::item { padding: 6px 20px; }
QMenu::item:selected { background-color: #0078D4; color: white; }
)";
// The choice between the two styles is made each time a menu is built, so a theme change shows
// from the next menu on.
const char* const dark_menu_style = R"(
QMenu { background-color: #252526; color: #D4D4D4; border: 1px solid #3C3C3C; }
QMenu::item { padding: 6px 20px; }
QMenu::item:selected { background-color: #094771; color: white; }
)";
} // namespace

// No model exists yet: fs_model_ stays null and the two New actions stay disabled until
// _show_folder runs.
FileExplorerDock::FileExplorerDock(QWidget* parent)
    : QDockWidget("File Explorer", parent), icon_provider_(std::make_unique<CustomIconProvider>()) {
    // QMainWindow saves and restores a dock's place by its object name, so a new name would make a
    // saved layout lose this dock.
    setObjectName("FileExplorerDock");
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    toolbar_ = new QToolBar(body);
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(24, 24));
    toolbar_->setObjectName("explorer_toolbar");
    open_btn_ = toolbar_->addAction(image_icon("add_folder.png"), "Open Project Folder");
    open_btn_->setToolTip("Open Project Folder");
    open_btn_->setStatusTip("Open Project Folder");
    connect(open_btn_, &QAction::triggered, this, [this] { _open_folder(); });
    toolbar_->addSeparator();
    new_file_btn_ = toolbar_->addAction(image_icon("new_file.png"), "New File");
    new_file_btn_->setToolTip("New File");
    new_file_btn_->setEnabled(false);
    connect(new_file_btn_, &QAction::triggered, this, [this] { _new_file(); });
    new_folder_btn_ = toolbar_->addAction(image_icon("add_folder.png"), "New Folder");
    new_folder_btn_->setToolTip("New Folder");
    new_folder_btn_->setEnabled(false);
    connect(new_folder_btn_, &QAction::triggered, this, [this] { _new_folder(); });

    path_display_ = new QLineEdit(body);
    path_display_->setReadOnly(true);
    path_display_->setPlaceholderText("No folder opened");
    path_display_->setObjectName("explorer_path");

    tree_ = new CustomTreeView(body);
    tree_->setIconSize(QSize(16, 16));
    tree_->setIndentation(15);
    // Double-click is not among the edit triggers, because it opens files. A click on the selected
    // entry or the platform's edit key starts the in-place rename, which the model's setData
    // checks.
    tree_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    tree_->setDragEnabled(true);
    // Entries can be dragged out to other widgets or programs, but nothing can be dropped here, so
    // a slip of the mouse moves no files.
    tree_->setDragDropMode(QAbstractItemView::DragOnly);
    tree_->setAcceptDrops(false);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->setObjectName("explorer_tree");
    connect(tree_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { _show_context_menu(pos); });
    connect(tree_, &CustomTreeView::file_double_clicked, this,
            [this](const QModelIndex& index) { _on_file_double_clicked(index); });
    // The row may outlive its entry until the model's watcher catches up; a key press on such a
    // row does nothing.
    connect(tree_, &CustomTreeView::delete_requested, this, [this](const QModelIndex& index) {
        if (fs_model_ && index.isValid()) {
            const QString path = fs_model_->filePath(index);
            if (_entry_exists(path))
                _delete_item(path);
        }
    });

    layout->addWidget(toolbar_);
    layout->addWidget(path_display_);
    layout->addWidget(tree_);
    setWidget(body);
}

FileExplorerDock::~FileExplorerDock() {
    // the model's gatherer uses the icon provider, which goes before the child objects do;
    // an open name editor goes first so it has no model left to commit to
    tree_->reset();
    // Deleting the model here also takes it out of the dock's children, so it is not deleted
    // twice. Before the first folder is shown it is null, which delete accepts.
    delete fs_model_;
}

QFileSystemModel* FileExplorerDock::model() const {
    return fs_model_;
}
QTreeView* FileExplorerDock::tree() const {
    return tree_;
}

// Both messages sent from this dock carry a list holding a single path.
void FileExplorerDock::sender(const QString& command, const QVariant& payload) {
    get_bus().send("FileExplorerDock", command, payload);
}

// ---------------------------------------------------------------- showing a folder

void FileExplorerDock::_open_folder() {
    const QString folder = dialogs().existing_directory(this, "Select Project Folder", QString());
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    _show_folder(folder);
    // Only a folder picked by the user is announced; navigate_to_path shows one without a message.
    // The root is sent in its cleaned, absolute form, not as the dialog returned it.
    sender("root_path_changed", QVariantList{project_root_});
}

void FileExplorerDock::navigate_to_path(const QString& path) {
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (!info.exists())
        return;
    _show_folder(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

// Each call replaces the model, even for the folder already shown, so expansion and selection
// start anew.
void FileExplorerDock::_show_folder(const QString& folder) {
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    auto* model = new ExplorerFileModel(this);
    // Must come before setRootPath, which starts the gathering of entries and with it the requests
    // for icons.
    model->setIconProvider(icon_provider_.get());
    const QModelIndex root_index = model->setRootPath(root);

    // A view's setModel makes a new selection model and leaves the old one to the caller. Both old
    // objects are kept until the tree has switched, so it never points at a deleted model; on the
    // first call both are null.
    QItemSelectionModel* old_selection = tree_->selectionModel();
    QFileSystemModel* old_model = fs_model_;
    fs_model_ = model;
    tree_->setModel(model);
    delete old_selection;
    delete old_model;

    // The root index belongs to the new model and setModel resets the view's root, so it can only
    // be set now.
    tree_->setRootIndex(root_index);
    // Column 0 is the name; the others hold details such as size and date.
    for (int c = 1; c < model->columnCount(); ++c)
        tree_->hideColumn(c);
    tree_->resizeColumnToContents(0);
    // Needed for each folder shown, since the earlier connection went with the old selection
    // model.
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { _on_selection_changed(); });
    // renamed in place, the entry keeps its row and selection: the path follows it
    connect(model, &QFileSystemModel::fileRenamed, this,
            [this](const QString& folder, const QString& old_name, const QString& new_name) {
                // With /p/a.py selected and renamed to b.py, current_path_ becomes /p/b.py. No
                // selection change would report this.
                if (current_path_ == QDir(folder).filePath(old_name))
                    current_path_ = QDir(folder).filePath(new_name);
            });

    is_folder_open_ = true;
    // Until an entry is selected, new files and folders go into the root.
    current_path_ = root;
    project_root_ = root;
    path_display_->setText(QDir::toNativeSeparators(root));
    new_file_btn_->setEnabled(true);
    new_folder_btn_->setEnabled(true);
    tree_->collapseAll();
}

// An emptied selection keeps the last path, so current_path_ may name an entry that is gone;
// _target_folder allows for that.
void FileExplorerDock::_on_selection_changed() {
    if (!is_folder_open_ || !fs_model_)
        return;
    const QModelIndexList rows = tree_->selectionModel()->selectedRows(0);
    if (!rows.isEmpty())
        current_path_ = fs_model_->filePath(rows.front());
}

// ---------------------------------------------------------------- new entries

QString FileExplorerDock::_target_folder() const {
    // A selected folder is the target itself, and a file stands for its folder: /p/src and
    // /p/src/a.py both give /p/src. The root is compared separately below because is_inside is
    // false for the root itself.
    const QFileInfo current(current_path_);
    QString folder = current.isDir() ? current.absoluteFilePath() : current.absolutePath();
    // a selected entry that was removed meanwhile leaves the root as the target
    if (folder != project_root_ &&
        (!QFileInfo(folder).isDir() || !ExplorerFileModel::is_inside(project_root_, folder)))
        folder = project_root_;
    return folder;
}

void FileExplorerDock::_new_file() {
    if (!is_folder_open_)
        return;
    const QDir folder(_target_folder());
    QString name = "untitled.py";
    // exists() follows links and is false for a broken one, so isSymLink is asked as well. With
    // untitled.py and untitled_1.py taken, the loop ends at untitled_2.py.
    for (int counter = 1;
         QFileInfo(folder.filePath(name)).exists() || QFileInfo(folder.filePath(name)).isSymLink(); ++counter)
        name = QString("untitled_%1.py").arg(counter);
    const QString path = folder.filePath(name);
    // NewOnly: a file that appeared meanwhile is never truncated
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        dialogs().warning(this, "Error", "Could not create file:\n" + file.errorString());
        return;
    }
    file.close();
    // Asking the model for the path lists the new file at once, without waiting for its watcher.
    const QModelIndex index = fs_model_->index(path);
    if (index.isValid()) {
        // Selecting the entry also moves current_path_ to it; the name editor then opens so the
        // user can replace the placeholder name. If the edit is cancelled, the file stays under
        // that name.
        tree_->setCurrentIndex(index);
        tree_->edit(index);
    }
}

void FileExplorerDock::_new_folder() {
    if (!is_folder_open_)
        return;
    const QDir folder(_target_folder());
    QString name = "NewFolder";
    for (int counter = 1;
         QFileInfo(folder.filePath(name)).exists() || QFileInfo(folder.filePath(name)).isSymLink(); ++counter)
        name = QString("NewFolder_%1").arg(counter);
    const QString path = folder.filePath(name);
    // mkdir makes a single level and fails if the name has been taken since the loop, so an
    // existing folder is never mistaken for the new one.
    if (!folder.mkdir(name)) {
        // QDir gives no error text, so the reason is worked out from whether the parent folder
        // still exists.
        const QString reason =
            folder.exists() ? QString("%1 could not be made").arg(QDir::toNativeSeparators(path))
                            : QString("%1 does not exist").arg(QDir::toNativeSeparators(folder.path()));
        dialogs().warning(this, "Error", "Could not create folder:\n" + reason);
        return;
    }
    const QModelIndex index = fs_model_->index(path);
    if (index.isValid()) {
        tree_->setCurrentIndex(index);
        tree_->edit(index);
    }
}

// ---------------------------------------------------------------- context menu

bool FileExplorerDock::_entry_exists(const QString& path) const {
    // A link whose target is gone still counts as an entry, so it can be renamed or deleted.
    const QFileInfo info(path);
    return !path.isEmpty() && (info.exists() || info.isSymLink());
}

std::unique_ptr<QMenu> FileExplorerDock::context_menu_for(const QPoint& pos) {
    if (!is_folder_open_ || !fs_model_)
        return nullptr;
    const QModelIndex index = tree_->indexAt(pos);
    if (!index.isValid())
        return nullptr;
    const QString path = fs_model_->filePath(index);
    if (!_entry_exists(path))
        return nullptr;

    // The caller owns the menu. The actions capture the path by value, not the index, which could
    // become invalid while the menu is open; reveal, rename and delete check the path again when
    // they run.
    auto menu = std::make_unique<QMenu>(this);
    menu->setStyleSheet(get_settings().dark_theme() ? dark_menu_style : menu_style);
    connect(menu->addAction("Open"), &QAction::triggered, this, [this, path] { _open_item(path); });
    connect(menu->addAction(QString::fromUtf8("\U0001F4C2 Reveal in File Explorer")), &QAction::triggered,
            this, [this, path] { _reveal_in_explorer(path); });
    menu->addSeparator();
    connect(menu->addAction("Rename"), &QAction::triggered, this, [this, path] { _rename_item(path); });
    connect(menu->addAction("Delete"), &QAction::triggered, this, [this, path] { _delete_item(path); });
    menu->addSeparator();
    connect(menu->addAction("Copy Path"), &QAction::triggered, this, [this, path] { _copy_path(path); });
    return menu;
}

void FileExplorerDock::_show_context_menu(const QPoint& pos) {
    // exec blocks until the menu closes and the chosen action has run, so the menu may be
    // destroyed right after. The position is relative to the viewport, not to the tree's frame.
    if (auto menu = context_menu_for(pos))
        menu->exec(tree_->viewport()->mapToGlobal(pos));
}

// ---------------------------------------------------------------- file operations

void FileExplorerDock::_open_item(const QString& path) {
    // The launcher may report back after the dock is gone; the guarded pointer is then null and
    // the error is dropped.
    QPointer<FileExplorerDock> self(this);
    launcher_.open_default(path, [self](const QString& error) {
        if (self && !error.isEmpty())
            dialogs().warning(self, "Error", "Could not open:\n" + error);
    });
}

void FileExplorerDock::_reveal_in_explorer(const QString& path) {
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    launcher_.reveal(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

void FileExplorerDock::_rename_item(const QString& path) {
    if (!_entry_exists(path))
        return;
    const QFileInfo info(path);
    bool ok = false;
    const QString typed = dialogs().text_input(this, "Rename", "Enter new name:", info.fileName(), &ok);
    if (!ok || typed.isEmpty())
        return;
    const QString name = typed.trimmed();
    // An unchanged name ends here, otherwise the check for an existing target would find the entry
    // itself and report an error.
    if (name == info.fileName())
        return;
    if (const QString refusal = ExplorerFileModel::name_refusal(name); !refusal.isEmpty()) {
        dialogs().warning(this, "Error", "Could not rename:\n" + refusal);
        return;
    }
    // This also refuses the shown root, which does not count as inside itself.
    if (!ExplorerFileModel::is_inside(project_root_, path)) {
        dialogs().warning(this, "Error",
                          "Could not rename:\n" + QDir::toNativeSeparators(path) +
                              " is outside the shown folder.");
        return;
    }
    // Built only from a name that passed the check, so the entry stays in its folder.
    const QString target = QDir(info.absolutePath()).filePath(name);
    // Gives a clear message for the usual case. QFile::rename does not overwrite either, so a file
    // that appears after this check is not replaced.
    if (_entry_exists(target)) {
        dialogs().warning(this, "Error", QString("Could not rename:\n\"%1\" already exists.").arg(name));
        return;
    }
    QFile entry(path);
    if (!entry.rename(target)) {
        dialogs().warning(this, "Error", "Could not rename:\n" + entry.errorString());
        return;
    }
    _select_entry(target);
}

void FileExplorerDock::_select_entry(const QString& path) {
    // The model learns of the rename from its watcher, later: the row under the old name
    // then goes, and the selection with it. The new name is listed and selected now.
    const QModelIndex index = fs_model_ ? fs_model_->index(path) : QModelIndex();
    if (!index.isValid())
        return;
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
    // Set directly as well, because no selection change is sent when the entry was already
    // selected.
    current_path_ = path;
}

// The menu and the Delete key both end here. No is the default answer to both questions, so
// pressing Enter deletes nothing.
void FileExplorerDock::_delete_item(const QString& path) {
    if (!_entry_exists(path))
        return;
    if (dialogs().question(this, "Delete", "Are you sure you want to delete?\n" + path,
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    if (_holds_open_project(path)) {
        const QString what = QFileInfo(path).isDir()
                                 ? QString("This folder holds the open project:\n%1").arg(open_project_file_)
                                 : QString("This is the open project's file.");
        if (dialogs().question(this, "Delete", what + "\n\nDelete " + path + " anyway?",
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    // An empty text means success: _remove_entry fills it only when it fails, so its return value
    // is not needed here.
    QString error;
    if (!ExplorerFileModel::is_inside(project_root_, path))
        error = QDir::toNativeSeparators(path) + " is outside the shown folder.";
    else
        _remove_entry(path, &error);
    if (!error.isEmpty())
        dialogs().warning(this, "Error", "Could not delete:\n" + error);
}

// The entry is the open project's file or a folder above it (a link is removed alone).
bool FileExplorerDock::_holds_open_project(const QString& path) const {
    const QFileInfo entry(path);
    if (open_project_file_.isEmpty() || entry.isSymLink())
        return false;
    // Canonical paths are compared part by part, not as text. Entry /p/app gives [p, app], the
    // first two parts of /p/app/m.oop, so it holds the project; /p/ap does not, though the text
    // begins alike. A missing file has an empty canonical path and thus no parts, which gives
    // false below.
    const QStringList entry_parts = entry.canonicalFilePath().split('/', Qt::SkipEmptyParts);
    const QStringList project_parts =
        QFileInfo(open_project_file_).canonicalFilePath().split('/', Qt::SkipEmptyParts);
    if (entry_parts.isEmpty() || project_parts.size() < entry_parts.size())
        return false;
    return project_parts.mid(0, entry_parts.size()) == entry_parts;
}

// Removes a file, a symbolic link (never what it points to) or a folder with its content.
// An entry that resists is made writable and tried once more.
bool FileExplorerDock::_remove_entry(const QString& path, QString* error) {
    const QFileInfo info(path);
    // Adds owner rights to those already set. A folder also needs the execute right, without which
    // its content cannot be reached on Unix.
    auto make_writable = [](const QString& p, bool folder) {
        QFile::Permissions perms = QFile(p).permissions() | QFile::WriteOwner | QFile::ReadOwner;
        if (folder)
            perms |= QFile::ExeOwner;
        QFile(p).setPermissions(perms);
    };
    // isDir() follows links, so the link test comes first: a link to a folder is removed as a
    // single entry and its target is never entered.
    if (info.isSymLink() || !info.isDir()) {
        QFile file(path);
        if (file.remove())
            return true;
        // Changing permissions through a link would change its target, so links are left out.
        if (!info.isSymLink())
            make_writable(path, false);
        if (file.remove())
            return true;
        *error = file.errorString();
        return false;
    }
    QDir folder(path);
    // Hidden and system entries, which include broken links on Unix, must be listed too, since one
    // left behind would keep the folder from being removed. Leaving out "." and ".." keeps the
    // recursion from climbing back up.
    auto entries = [&] {
        return folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };
    QFileInfoList children = entries();
    // Removing children needs write and execute rights on the folder itself. The list is read
    // again afterwards, as the first one may have been empty or partial for lack of rights.
    if (!QFileInfo(path).isWritable() || !QFileInfo(path).isExecutable()) {
        make_writable(path, true);
        children = entries();
    }
    // Stops at the first child that cannot be removed, with its error passed up. What was removed
    // before it stays removed.
    for (const QFileInfo& child : children)
        if (!_remove_entry(child.absoluteFilePath(), error))
            return false;
    QDir parent = QFileInfo(path).dir();
    // rmdir removes only an empty folder, so a file that appeared after the listing makes this
    // fail and is not lost.
    if (parent.rmdir(info.fileName()))
        return true;
    make_writable(path, true);
    if (parent.rmdir(info.fileName()))
        return true;
    *error = QDir::toNativeSeparators(path) + " could not be removed.";
    return false;
}

void FileExplorerDock::_copy_path(const QString& path) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QDir::toNativeSeparators(path));
}

// ---------------------------------------------------------------- double-click

void FileExplorerDock::_on_file_double_clicked(const QModelIndex& index) {
    if (!fs_model_ || !index.isValid())
        return;
    const QString path = fs_model_->filePath(index);
    const QFileInfo info(path);
    if (info.isDir())
        return;
    // Tested before the other kinds: the file goes to the program itself over the bus, and no
    // outside program starts.
    if (path.endsWith(".oop")) {
        std::cout << "[FileExplorer] OOP file double-clicked: " << path.toStdString() << std::endl;
        sender("oop_file_opened", QVariantList{path});
        return;
    }
    // The last suffix decides, in either case: main.PY and a.test.py both go to the editor.
    if (info.suffix().toLower() == QLatin1String("py")) {
        _open_in_external_editor(path);
        return;
    }
    _open_item(path);
}

void FileExplorerDock::_open_in_external_editor(const QString& path) {
    QString setting = get_settings().get_string("external_editor");
    if (setting.isEmpty())
        setting = "sublime";
    // No command means the editor was not found or the setting names none. That case and a failed
    // start both fall through to the default application, so the failure is only logged and no
    // dialog appears for it.
    if (const auto command = launcher_.editor_command(setting, path)) {
        QString error;
        if (launcher_.start_detached(*command, QFileInfo(path).absolutePath(), &error))
            return;
        std::cerr << "[ERROR] Could not open file: " << error.toStdString() << std::endl;
    }
    _open_item(path);
}
