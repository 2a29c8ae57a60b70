#include "editor/ExternalEditorWatcher.h"

#include "canvas/BaseItem.h"
#include "canvas/ItemKinds.h"
#include "editor/EditorDiagnostics.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <iostream>

namespace {
BaseItem* module_item(const DesignScene* scene, const QString& module_id) {
    BaseItem* module = scene->item_by_id(module_id);
    return module && (module->item_type == QLatin1String("Module") ||
                      module->item_type == QLatin1String("Test Module"))
               ? module
               : nullptr;
}

// one item's code; anything this large is not what the user meant to save
constexpr qint64 max_saved_size = 64LL * 1024 * 1024;
constexpr int rewatch_attempts = 30;
} // namespace

ExternalEditorWatcher::SessionFactory& ExternalEditorWatcher::session_factory() {
    static SessionFactory factory = [](const QString& module_code, const QString& item_id,
                                       const QString& item_title, const QString& item_code,
                                       const QString& project_file_path, int item_line, const QString& item_type) {
        return std::make_unique<ExternalCodeEditorLogic>(module_code, item_id, item_title, item_code,
                                                         project_file_path, item_line, item_type);
    };
    return factory;
}

ExternalEditorWatcher::ExternalEditorWatcher(DesignScene* scene) : scene_(scene) {
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this,
            [this](const QString& path) { _on_external_file_changed(path); });
    rewatch_timer_.setInterval(100);
    connect(&rewatch_timer_, &QTimer::timeout, this, [this] { _rewatch_missing(); });
}

void ExternalEditorWatcher::open(const QVariantMap& record) {
    const QString module_id = record.value("module_id").toString();
    const BaseItem* module = module_item(scene_, module_id);
    const QString item_id = record.value("item_id").toString();
    const QString title = record.value("item_title").toString();
    std::unique_ptr<ExternalCodeEditorLogic> session = session_factory()(
        module ? module->code : QString(), item_id, title, record.value("item_code").toString(),
        scene_->oop_file_path, record.value("item_line").toInt(), record.value("item_type").toString());
    // a failed start keeps the running round trips: their files go on feeding their items
    if (!session || !session->open_editor()) {
        scene_->status("Failed to open external editor");
        return;
    }
    // a second round trip of one item replaces its first; other items' go on
    _drop_trip_of(item_id);
    const QString path = session->get_file_path();
    const QString notice = session->notice();
    Trip& trip = trips_[path];
    trip.session = std::move(session);
    trip.module_id = module_id;
    trip.quiet = std::make_unique<QTimer>();
    trip.quiet->setSingleShot(true);
    trip.quiet->setInterval(200);
    connect(trip.quiet.get(), &QTimer::timeout, this, [this, path] { _read_when_still(path); });
    watcher_.addPath(path);
    scene_->status("External editor opened for: " + title);
    if (!notice.isEmpty())
        scene_->status(notice);
}

void ExternalEditorWatcher::_drop_trip_of(const QString& item_id) {
    for (auto it = trips_.begin(); it != trips_.end();) {
        if (it->second.session->session_item_id() == item_id) {
            watcher_.removePath(it->first);
            it = trips_.erase(it);
        } else {
            ++it;
        }
    }
}

const ExternalCodeEditorLogic* ExternalEditorWatcher::session_of(const QString& item_id) const {
    for (const auto& [path, trip] : trips_)
        if (trip.session->session_item_id() == item_id)
            return trip.session.get();
    return nullptr;
}

void ExternalEditorWatcher::_on_external_file_changed(const QString& path) {
    const auto it = trips_.find(path);
    if (it == trips_.end())
        return;
    Trip& trip = it->second;
    // the watcher drops a file that was replaced by renaming a new one over it
    if (!watcher_.files().contains(path) && !watcher_.addPath(path)) {
        trip.missing = true;
        trip.rewatch_tries = 0;
        rewatch_timer_.start();
    }
    trip.stamp = _file_stamp(path);
    trip.quiet->start();
}

QString ExternalEditorWatcher::_file_stamp(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? QString::number(info.size()) + QLatin1Char('@') +
                               QString::number(info.lastModified().toMSecsSinceEpoch())
                         : QString();
}

void ExternalEditorWatcher::_read_when_still(const QString& path) {
    const auto it = trips_.find(path);
    if (it == trips_.end())
        return;
    const QString stamp = _file_stamp(path);
    if (stamp != it->second.stamp) {
        // changed since the last notice without one of its own: wait for quiet again
        it->second.stamp = stamp;
        it->second.quiet->start();
        return;
    }
    _read_external_file(path);
}

void ExternalEditorWatcher::_rewatch_missing() {
    bool still_missing = false;
    for (auto& [path, trip] : trips_) {
        if (!trip.missing)
            continue;
        if (watcher_.addPath(path)) {
            trip.missing = false;
            _on_external_file_changed(path);
        } else if (++trip.rewatch_tries >= rewatch_attempts) {
            trip.missing = false;
            std::cerr << "[ERROR] External editor file is gone: " << path.toStdString() << std::endl;
        } else {
            still_missing = true;
        }
    }
    if (!still_missing)
        rewatch_timer_.stop();
}

void ExternalEditorWatcher::_read_external_file(const QString& path) {
    const auto it = trips_.find(path);
    if (it == trips_.end())
        return;
    const Trip& trip = it->second;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // still missing: the re-watch reads it once it is back
        if (!trip.missing)
            std::cerr << "[ERROR] Could not read external editor file: " << file.errorString().toStdString()
                      << std::endl;
        return;
    }
    if (file.size() > max_saved_size) {
        std::cerr << "[ERROR] External editor file is too large: " << path.toStdString() << std::endl;
        return;
    }
    const ExternalCodeEditorLogic::Saved saved = trip.session->read_saved(QString::fromUtf8(file.readAll()));
    if (saved.code.isEmpty())
        return;
    const QString id = trip.session->session_item_id();
    if (!scene_->item_by_id(id)) {
        // deleted (or undone away) since the round trip began: the text stays in the outside
        // editor and its file, and the user must know it went nowhere
        scene_->status(QString::fromUtf8("\u26a0\ufe0f The item of the external editor no longer exists; its "
                                         "code was not taken (it is still in ") +
                       path + ")");
        return;
    }
    _add_imports_to_module(trip.module_id, saved.imports);
    scene_->sender("external_code_update", QVariantList{id, saved.code});
    scene_->editors_follow_items({id});
    EditorDiagnostics::check_saved(id, saved.code); // code that does not compile shows on the canvas
    scene_->status("Code updated from external editor");
    // The block shows the module's imports so that the outside editor knows the names; its
    // file holds one item, so an import looks unused there that other items need: taking
    // one out of the block never takes it out of the module.
    QStringList kept;
    if (!ItemKinds::is_root(trip.session->item_type)) // a module's own file has no block
        for (const QString& entry : trip.session->imports)
            if (!saved.imports.contains(entry) && !kept.contains(entry))
                kept << entry;
    if (!kept.isEmpty())
        scene_->status(QString::fromUtf8("\u26a0\ufe0f Imports taken out of the block stay in the module: ") +
                       kept.join("; "));
}

void ExternalEditorWatcher::_add_imports_to_module(const QString& module_id, const QStringList& entries) {
    BaseItem* module = module_item(scene_, module_id);
    if (!module || entries.isEmpty())
        return;
    const QString code = ExternalCodeEditorLogic::with_imports(module->code, entries);
    if (code == module->code)
        return;
    scene_->sender("external_code_update", QVariantList{module_id, code});
    scene_->editors_follow_items({module_id});
}
