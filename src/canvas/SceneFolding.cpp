/*
 * Changes which items of a scene are folded. A command passes apply_folds a list of items, either
 * the selection or the whole scene, and a small function that answers fold, unfold or leave alone
 * for an item. Fold states change first and positions are rebuilt afterwards, tree by tree. The
 * unfold_parents functions work upwards instead, climbing from an item through its ancestors.
 */
#include "canvas/SceneFolding.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"

#include <QSet>

QList<BaseItem*> SceneFolding::selected_code_items(const DesignScene& scene) {
    QList<BaseItem*> out;
    // The type check is what makes the static_cast valid; selected graphics items of another type
    // are skipped.
    for (QGraphicsItem* g : scene.selectedItems())
        if (g->type() == BaseItem::Type)
            out.append(static_cast<BaseItem*>(g));
    return out;
}

void SceneFolding::relayout_roots(const QList<BaseItem*>& items) {
    // A set, so two items of the same tree cause one rebuild.
    QSet<BaseItem*> roots;
    for (BaseItem* item : items)
        roots.insert(item->get_root());
    for (BaseItem* root : roots)
        root->_rebuild_positions();
}

namespace {
void deselect_descendants(BaseItem* item) {
    for (BaseItem* d : item->get_all_descendants())
        if (d->isSelected())
            d->setSelected(false);
}
} // namespace

int SceneFolding::apply_folds(DesignScene& scene, const QList<BaseItem*>& items,
                              const std::function<std::optional<bool>(BaseItem*)>& want) {
    QList<BaseItem*> changed;
    for (BaseItem* item : items) {
        // `want` is not asked about an item that cannot fold.
        const std::optional<bool> folded = item->is_foldable ? want(item) : std::nullopt;
        if (!folded)
            continue;
        // `items` was collected before this loop, so a descendant deselected here still gets its
        // own turn if it is in the list.
        if (*folded)
            deselect_descendants(item); // no hidden item stays selected
        item->set_folded_no_layout(*folded);
        changed.append(item);
    }
    relayout_roots(changed);
    scene.update();
    return int(changed.size());
}

void SceneFolding::fold_selected(DesignScene& scene) {
    // The answer is true even for an item that is folded already, so n counts the foldable items
    // of the selection and 0 means there were none.
    const int n =
        apply_folds(scene, selected_code_items(scene), [](BaseItem*) { return std::optional<bool>(true); });
    scene.status(n ? QString("Folded %1 item(s)").arg(n) : QString("No foldable items selected"));
}

void SceneFolding::unfold_selected(DesignScene& scene) {
    const int n = apply_folds(scene, selected_code_items(scene), [](BaseItem* item) {
        return item->is_folded ? std::optional<bool>(false) : std::nullopt;
    });
    scene.status(n ? QString("Unfolded %1 item(s)").arg(n) : QString("No folded items selected"));
}

void SceneFolding::toggle_fold_selected(DesignScene& scene) {
    if (scene.selectedItems().isEmpty()) {
        scene.status("Select an item first");
        return;
    }
    // Each item flips by its own state, so a mixed selection swaps rather than ending up uniform.
    const int n = apply_folds(scene, selected_code_items(scene),
                              [](BaseItem* item) { return std::optional<bool>(!item->is_folded); });
    scene.status(n ? QString("Toggled %1 item(s)").arg(n) : QString("No foldable items selected"));
}

void SceneFolding::fold_all(DesignScene& scene) {
    const int n = apply_folds(scene, scene.code_items(), [](BaseItem* item) {
        return item->is_folded ? std::nullopt : std::optional<bool>(true);
    });
    scene.status(QString("Folded all (%1 item(s))").arg(n));
}

void SceneFolding::unfold_all(DesignScene& scene) {
    const int n = apply_folds(scene, scene.code_items(), [](BaseItem* item) {
        return item->is_folded ? std::optional<bool>(false) : std::nullopt;
    });
    scene.status(QString("Unfolded %1 item(s)").arg(n));
}

void SceneFolding::fold_to_class_level(DesignScene& scene) {
    // Counted apart because the result of apply_folds includes the modules that were opened: one
    // folded module with two open classes gives 3 there, but 2 here.
    int classes = 0;
    apply_folds(scene, scene.code_items(), [&classes](BaseItem* item) -> std::optional<bool> {
        if (ItemKinds::is_root(item->item_type) && item->is_folded)
            return false;
        if (ItemKinds::is_class_like(item->item_type) && !item->is_folded) {
            ++classes;
            return true;
        }
        return std::nullopt;
    });
    scene.status(QString("Folded %1 class(es)").arg(classes));
}

void SceneFolding::unfold_parents(BaseItem* item) {
    if (!item)
        return;
    for (BaseItem* p = item->parent_base_item(); p; p = p->parent_base_item())
        if (p->is_folded)
            p->unfold();
}

void SceneFolding::unfold_parents_of(DesignScene& scene, const QList<BaseItem*>& items) {
    QSet<BaseItem*> roots;
    // The climb starts at the parent, so an item's own fold stays as it is; a null item ends the
    // loop at once.
    for (BaseItem* item : items)
        for (BaseItem* p = item ? item->parent_base_item() : nullptr; p; p = p->parent_base_item())
            if (p->is_folded && p->set_folded_no_layout(false))
                roots.insert(p->get_root());
    for (BaseItem* root : roots)
        root->_rebuild_positions();
    if (!roots.isEmpty())
        scene.update();
}
