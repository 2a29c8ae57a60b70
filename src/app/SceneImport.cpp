#include "app/SceneImport.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"

namespace SceneImport {

QSet<QString> module_titles(const DesignScene& scene) {
    QSet<QString> titles;
    for (const BaseItem* root : scene.root_items())
        if (ItemKinds::is_root(root->item_type))
            titles.insert(root->title);
    return titles;
}

QSet<QString> item_ids(const DesignScene& scene) {
    QSet<QString> ids;
    for (const BaseItem* item : scene.code_items())
        ids.insert(item->item_id());
    return ids;
}

SourceImport::Placement free_room(const DesignScene& scene) {
    SourceImport::Placement room;
    room.grid = scene.grid_size;
    bool any = false;
    QRectF bounds;
    for (const BaseItem* root : scene.root_items()) {
        const QRectF r = root->sceneBoundingRect() | root->mapRectToScene(root->childrenBoundingRect());
        bounds = any ? bounds | r : r;
        any = true;
    }
    if (any) {
        room.left = bounds.right() + 2 * room.grid;
        room.top = bounds.top();
    }
    return room;
}

namespace {
BaseItem* restore_tree(DesignScene& scene, const CodeNode& node, BaseItem* parent) {
    BaseItem* item = scene.restore_item(node.record, parent, false);
    if (!item)
        return nullptr;
    for (const CodeNode& child : node.children)
        restore_tree(scene, child, item);
    return item;
}
} // namespace

QList<BaseItem*> add_trees(DesignScene& scene, const std::vector<CodeNode>& trees, BaseItem* parent) {
    QList<BaseItem*> roots;
    for (const CodeNode& tree : trees)
        if (BaseItem* item = restore_tree(scene, tree, parent))
            roots.append(item);
    QSet<BaseItem*> laid_out;
    for (BaseItem* item : roots) {
        BaseItem* root = item->get_root();
        if (!laid_out.contains(root)) {
            laid_out.insert(root);
            root->_rebuild_tree();
        }
    }
    return roots;
}

} // namespace SceneImport
