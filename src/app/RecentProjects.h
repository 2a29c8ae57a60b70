#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QMenu;
class Settings;

// File › Recent Projects: the last ten project files opened or saved, newest first, kept in
// the setting "recent_projects". Entries show the file name; their tooltip shows the folder.
class RecentProjects : public QObject {
    Q_OBJECT
public:
    static constexpr int max_entries = 10;
    using OpenCallback = std::function<void(const QString& path)>;

    RecentProjects(QMenu* menu, Settings& settings, OpenCallback open);

    // Puts `path` first (once), keeps ten, saves the settings and refreshes the menu.
    void add(const QString& path);
    void clear();
    // The stored paths whose files still exist, newest first.
    QStringList paths() const;
    void rebuild_menu();

private:
    void _store(const QStringList& paths);

    QMenu* menu_;
    Settings& settings_;
    OpenCallback open_;
};
