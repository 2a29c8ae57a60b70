/*
 * Keeps `scene.code_editors` in step with the editor windows. A request to open records the code
 * in the history, then raises the listed window or asks the installed factory for a new one, whose
 * destruction later drops its entry. `close_subtree` gathers identifiers and leaves the work to
 * `close`, which stops at the first window that refuses. The factory must be installed before a
 * new window is asked for, as `open` otherwise ends without one.
 */
#include "canvas/EditorRegistry.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "codegen/ProjectPaths.h"

#include <QPointer>
#include <QWidget>

EditorRegistry::Factory& EditorRegistry::factory() {
    static Factory factory;
    return factory;
}

void EditorRegistry::open(DesignScene& scene, const QVariantList& data) {
    if (data.size() < 5)
        return;
    const QString id = data[0].toString();
    const QString code = data[3].toString();
    scene.code_history.add(id, code);
    QString module_code, module_name;
    if (BaseItem* item = scene.item_by_id(id))
        if (BaseItem* module = scene.item_by_id(item->module_id)) {
            module_code = module->code;
            module_name = ProjectPaths::module_key(module->package_path, module->title);
        }
    auto it = scene.code_editors.find(id);
    if (it != scene.code_editors.end()) {
        QWidget* window = it.value();
        if (window && !window->isHidden()) {
            window->raise();
            window->activateWindow();
            return;
        }
        scene.code_editors.erase(it);
    }
    if (!factory())
        return;
    const QStringList parents = data.size() > 6 ? data[6].toStringList() : QStringList();
    // With seven entries, the first six go on as the request and the seventh gives the parent
    // titles; with five or six the parents stay empty.
    QVariantList request = data.mid(0, 6);
    QWidget* window = factory()(request, parents, module_code, module_name, scene.oop_file_path);
    if (!window)
        return;
    scene.code_editors.insert(id, window);
    // The scene as context ends the connection when the scene goes. Qt clears QPointers before it
    // emits `destroyed`, so a null entry is a dead one, while an entry already holding a newer
    // window for this identifier stays.
    QObject::connect(window, &QObject::destroyed, &scene, [&scene, id, w = QPointer<QWidget>(window)] {
        auto e = scene.code_editors.find(id);
        if (e != scene.code_editors.end() && e.value().isNull())
            scene.code_editors.erase(e);
    });
    window->show();
}

void EditorRegistry::open_titled(DesignScene& scene, const QString& title) {
    for (BaseItem* item : scene.code_items())
        if (item->title.trimmed() == title)
            item->item_code_editor();
}

void EditorRegistry::close_all(DesignScene& scene) {
    // Iterates over a copy, as a closing window may set off the `destroyed` handler, which edits
    // the same container.
    const auto windows = scene.code_editors.values();
    scene.code_editors.clear();
    for (const QPointer<QWidget>& w : windows)
        if (w)
            w->close();
}

bool EditorRegistry::close_subtree(DesignScene& scene, BaseItem* item) {
    QStringList ids{item->item_id()};
    for (const BaseItem* d : item->get_all_descendants())
        ids.append(d->item_id());
    return close(scene, ids);
}

bool EditorRegistry::close(DesignScene& scene, const QStringList& item_ids) {
    for (const QString& id : item_ids) {
        auto it = scene.code_editors.find(id);
        if (it == scene.code_editors.end())
            continue;
        // The pointer is copied and the entry removed by identifier, not through `it`, because
        // closing may change the container. After a refusal, editors closed earlier in the list
        // stay closed.
        QPointer<QWidget> w = it.value();
        // an editor whose user cancelled its unsaved-changes question stays open and listed
        if (w && !w->close())
            return false;
        scene.code_editors.remove(id);
    }
    return true;
}

void EditorRegistry::follow_items(DesignScene& scene, const QStringList& item_ids) {
    for (const QString& id : item_ids) {
        // Null both for an identifier without an entry and for a window already destroyed.
        QWidget* w = scene.code_editors.value(id);
        const BaseItem* item = w ? scene.item_by_id(id) : nullptr;
        if (item)
            QMetaObject::invokeMethod(w, "follow_item", Q_ARG(QString, item->code),
                                      Q_ARG(QString, item->title));
    }
}
