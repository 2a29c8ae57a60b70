#pragma once

#include "canvas/DesignScene.h"
#include "editor/ExternalEditor.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

// The outside-editor round trips of one scene, any number at once: starts each one,
// watches its file and hands every save back to its own item (and the imports the user
// added to the item's module). Editors that save by renaming a new file over the old one,
// or by deleting and writing anew, are followed; a file is read once it has been still
// for 200 ms, so a save in pieces gives one update.
class ExternalEditorWatcher : public QObject, public DesignScene::ExternalEditing {
    Q_OBJECT
public:
    using SessionFactory = std::function<std::unique_ptr<ExternalCodeEditorLogic>(
        const QString& module_code, const QString& item_id, const QString& item_title,
        const QString& item_code, const QString& project_file_path, int item_line, const QString& item_type)>;
    // Builds each round trip; tests install one whose programs only pretend to start.
    static SessionFactory& session_factory();

    explicit ExternalEditorWatcher(DesignScene* scene);

    // Record keys "item_id", "module_id", "item_title", "item_type", "item_code", "item_line".
    void open(const QVariantMap& record) override;
    // The running round trip of an item, or null.
    const ExternalCodeEditorLogic* session_of(const QString& item_id) const;
    QStringList watched_files() const { return watcher_.files(); }

    void _on_external_file_changed(const QString& path);
    void _read_external_file(const QString& path);

private:
    struct Trip {
        std::unique_ptr<ExternalCodeEditorLogic> session;
        QString module_id;
        std::unique_ptr<QTimer> quiet; // runs out once the file has been still
        QString stamp;                 // size and modification time at the last change notice
        int rewatch_tries = 0;
        bool missing = false; // gone from the watcher: tried again every 100 ms
    };

    void _drop_trip_of(const QString& item_id);
    void _read_when_still(const QString& path);
    void _rewatch_missing();
    void _add_imports_to_module(const QString& module_id, const QStringList& entries);
    static QString _file_stamp(const QString& path);

    DesignScene* scene_;
    QFileSystemWatcher watcher_;
    QTimer rewatch_timer_;
    std::map<QString, Trip> trips_; // by file path
};
