/*
 * Moves code trees between the scene and the CodeNode form used by import and sync. The query
 * functions collect keys, ids, free space and snapshots from the scene without changing it.
 * add_trees and apply_changes edit it, both building items through restore_tree. Layout is left
 * until the edits are done and then runs once per affected root, since restoring an item does not
 * lay out its tree here.
 */
#include "app/SceneImport.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "canvas/SceneCodegen.h"
#include "codegen/ProjectPaths.h"

#include <algorithm>

namespace SceneImport {

// Titles are returned as module keys, made from package path and title together, so modules with
// the same title in different packages stay distinct.
QSet<QString> module_titles(const DesignScene& scene) {
    QSet<QString> titles;
    for (const BaseItem* root : scene.root_items())
        if (ItemKinds::is_root(root->item_type))
            titles.insert(ProjectPaths::module_key(root->package_path, root->title));
    return titles;
}

QSet<QString> item_ids(const DesignScene& scene) {
    QSet<QString> ids;
    for (const BaseItem* item : scene.code_items())
        ids.insert(item->item_id());
    return ids;
}

// Finds a spot to the right of everything, level with the topmost edge. With a grid of 20 and a
// rightmost edge at 500, left becomes 500 + 2 * 20 = 540. Without root items only the grid is set.
SourceImport::Placement free_room(const DesignScene& scene) {
    SourceImport::Placement room;
    room.grid = scene.grid_size;
    bool any = false;
    QRectF bounds;
    for (const BaseItem* root : scene.root_items()) {
        // Children can reach beyond their root's own rectangle, so their bounds, given in the
        // root's coordinates, are mapped to the scene and joined in.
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
// Parents are restored before their children, which need the new item as parent. If a node cannot
// be restored its whole subtree is left out, while a failing child costs only its own branch.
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
    // Several trees added under one parent share a root; the set makes sure it is rebuilt once.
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

std::vector<CodeNode> module_snapshots(const DesignScene& scene) {
    std::vector<CodeNode> nodes;
    for (const BaseItem* root : scene.root_items())
        if (ItemKinds::is_root(root->item_type))
            nodes.push_back(SceneCodegen::snapshot(root));
    return nodes;
}

// Applies the changes in the given order and returns how many took effect. A change whose item or
// parent no longer exists is skipped and not counted.
int apply_changes(DesignScene& scene, const std::vector<DesignSync::Change>& changes) {
    int applied = 0;
    QSet<BaseItem*> touched;
    for (const DesignSync::Change& c : changes) {
        using Kind = DesignSync::Change::Kind;
        if (c.kind == Kind::Changed) {
            BaseItem* item = scene.item_by_id(c.item_id);
            if (!item)
                continue;
            item->code = c.new_code;
            item->item_title_and_modifire_refresh(c.new_code);
            item->update_tooltip();
            item->update();
            // Open editors must be told, or they would go on showing the code from before the
            // change.
            scene.editors_follow_items({c.item_id});
        } else if (c.kind == Kind::Added) {
            BaseItem* parent = scene.item_by_id(c.parent_id);
            if (!parent)
                continue;
            BaseItem* item = restore_tree(scene, c.added, parent);
            if (!item)
                continue;
            const qsizetype from = parent->children.indexOf(item);
            // The wanted position is clamped to the list, which already contains the new item.
            // With four children and the new one at index 3, position 1 moves it from 3 to 1,
            // while position 9 becomes 3 and nothing moves.
            const qsizetype to = std::clamp<qsizetype>(c.position, 0, parent->children.size() - 1);
            if (from >= 0 && from != to)
                parent->children.move(from, to);
            touched.insert(parent->get_root());
        } else {
            BaseItem* item = scene.item_by_id(c.item_id);
            if (!item)
                continue;
            // When the editors are not closed the item stays, and the change does not count as
            // applied.
            if (!scene.close_editors_of_subtree(item))
                continue;
            // The root is looked up before the deletion, while the item still exists. If the item
            // is itself a root it is taken out of the set again, even if an earlier change put it
            // there; the final loop would otherwise rebuild a deleted item.
            touched.insert(item->get_root());
            if (!item->parent_base_item())
                touched.remove(item);
            scene.delete_subtree(item);
        }
        ++applied;
    }
    for (BaseItem* root : touched)
        root->_rebuild_tree();
    scene.update();
    return applied;
}

} // namespace SceneImport
