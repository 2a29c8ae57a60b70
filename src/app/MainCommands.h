#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;

// Every user command of the main window: the menu bar, the main toolbar and the item
// toolbar, with their texts, tips, icons and enabled state. Actions are looked up by the
// field name they are known by (`save_m`, `merge_action`, `class_action`, ...).
class MainCommands : public QObject {
    Q_OBJECT
public:
    MainCommands(QMainWindow* window, QToolBar* main_toolbar, QToolBar* item_toolbar, QLineEdit* search_input);

    void create_menu_bar(QMenuBar* bar);
    void _main_toolbar();
    void _item_toolbar();

    QAction* action(const QString& field) const { return actions_.value(field, nullptr); }
    QStringList fields() const { return order_; }
    bool needs_project(const QString& field) const { return project_fields_.contains(field); }

    // Binds `field` to `operation`, replacing any earlier binding.
    void bind(const QString& field, std::function<void()> operation);
    // Enables or disables every command that needs a project.
    void set_project_commands_enabled(bool enabled);
    // Toolbar icons for the theme: "d_" files for dark, falling back to the light file.
    void theme_icon_setting(const QString& theme);

    // File › Recent Projects, filled by the window's recent-projects list.
    QMenu* recent_menu() const { return recent_menu_; }

    static QString move_mode_tip(bool colour_words);
    static QString entry_point_tip();

protected:
    // The search field keeps Ctrl+Z and the redo keys only while it has typing to take back.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* _make(const QString& field, const QString& text, const QString& status_tip, const QString& tooltip,
                   const QString& icon, bool needs_project, bool toolbar_icon);
    void _run(const QString& field);
    // The icon of an image in assets/image (none when missing); each file is decoded once,
    // as menus and toolbars show many of the same.
    QIcon _icon(const QString& file);

    QMainWindow* window_;
    QToolBar* main_toolbar_;
    QToolBar* item_toolbar_;
    QLineEdit* search_input_;
    QHash<QString, QAction*> actions_;
    QStringList order_;
    QHash<QString, std::function<void()>> bindings_;
    QHash<QString, QString> toolbar_icons_;
    QHash<QString, QIcon> icons_;
    QSet<QString> project_fields_;
    QMenu* recent_menu_ = nullptr;
};
