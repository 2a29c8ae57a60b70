#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class BaseItem;
class DesignScene;
class QWidget;

// The code editor windows of a scene's items: at most one per item (the scene's
// `code_editors`), opened through the factory the application installs (the canvas does
// not know the editor), closed before their items go, and told when their item's code
// changed from elsewhere.
class EditorRegistry {
public:
    using Factory = std::function<QWidget*(const QVariantList& request, const QStringList& parents,
                                           const QString& module_code, const QString& module_name,
                                           const QString& oop_file_path)>;
    static Factory& factory();

    // Opens the editor an item asks for (its request: identifier, kind, title, code, ...,
    // and the titles of its parents), or raises the one it has.
    static void open(DesignScene& scene, const QVariantList& request);
    // Opens the editors of the items with this title.
    static void open_titled(DesignScene& scene, const QString& title);
    static void close_all(DesignScene& scene);
    // False when an editor stayed open because its user cancelled.
    static bool close_subtree(DesignScene& scene, BaseItem* item);
    static bool close(DesignScene& scene, const QStringList& item_ids);
    // Each open editor of these items takes the item's new code as its baseline.
    static void follow_items(DesignScene& scene, const QStringList& item_ids);
};
