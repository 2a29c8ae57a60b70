/*
 * Creates items in two ways, chosen by kind in create. A child is checked against the selected
 * item, filled with its kind's defaults and attached at once. A root is put in the scene
 * unattached and held in placing_item with is_placing set, until finalize_placement keeps it or
 * cancel_placement deletes it. While that state lasts, create_root refuses another root.
 */
#include "canvas/ItemCreation.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"

BaseItem* ItemCreation::create_child(DesignScene& scene, const QString& kind) {
    const ItemKinds::CreationTexts texts = ItemKinds::creation_texts(kind);
    // The checks run from selection to lock, suppression and parent kind. The first that fails
    // sets the status text, before any item is made.
    BaseItem* target = scene.first_selected_code_item();
    if (!target) {
        scene.status(texts.no_selection);
        return nullptr;
    }
    if (target->item_lock) {
        scene.status(texts.locked);
        return nullptr;
    }
    if (target->item_suppress) {
        scene.status(texts.suppressed);
        return nullptr;
    }
    const QString id = scene.new_unique_id();
    const QString stamp = DesignScene::generate_time_stamp();
    if (!ItemKinds::creation_parents(kind).contains(target->item_type)) {
        scene.status(texts.wrong_parent);
        return nullptr;
    }
    // A target takes one entry point: if a direct child already is one, the result is nullptr and
    // the status text stays as it was.
    if (kind == "Entry Point")
        for (const BaseItem* c : std::as_const(target->children))
            if (c->item_type == "Entry Point")
                return nullptr;
    auto* item = new BaseItem(kind, target,
                              kind == "Entry Point" ? QString("Module Entry Point") : QString("Untitle"));
    item->set_item_id(id);
    item->created_at = stamp;
    item->icon_text = ItemKinds::badge(kind);
    item->code = ItemKinds::default_code(kind);
    // A child takes over its target's module id, and a root uses its own id, so the id passes down
    // from the module to what is created under it.
    item->module_id = target->module_id;
    // the new child is meant to be seen: a folded target opens
    if (target->is_folded)
        target->set_folded_no_layout(false);
    target->add_child(item);
    item->update_path_recursive();
    scene.status(texts.success.arg(target->title));
    return item;
}

BaseItem* ItemCreation::create_root(DesignScene& scene, const QString& kind) {
    const bool test = kind == "Test Module";
    if (scene.is_placing) {
        scene.status(test ? "Please finish placing current module first"
                          : "Please Finish Placing the Current Module First");
        return nullptr;
    }
    const QString id = scene.new_unique_id();
    auto* item = new BaseItem(kind, nullptr, "Untitle");
    item->set_item_id(id);
    item->created_at = DesignScene::generate_time_stamp();
    item->path = "/";
    item->module_id = id;
    item->icon_text = ItemKinds::badge(kind);
    item->code = ItemKinds::default_code(kind);
    item->setPos(0, 0);
    scene.addItem(item);
    scene.placing_item = item;
    scene.is_placing = true;
    scene.status(test ? "Click to place new Test Module" : "Click to place new module");
    return item;
}

void ItemCreation::finalize_placement(DesignScene& scene) {
    // The item is already in the scene, so placing it means no more than snapping its position and
    // letting go of the pointer.
    if (scene.placing_item)
        scene.placing_item->setPos(scene.snap_to_grid(scene.placing_item->pos()));
    scene.placing_item = nullptr;
    scene.is_placing = false;
}

void ItemCreation::cancel_placement(DesignScene& scene) {
    if (scene.placing_item) {
        BaseItem* item = scene.placing_item;
        // The pointer is cleared before the removal, so the scene no longer refers to an item that
        // is about to be deleted. removeItem hands ownership back to the caller, hence the delete.
        scene.placing_item = nullptr;
        scene.removeItem(item);
        delete item;
    }
    scene.is_placing = false;
    scene.status("Placement cancelled");
}

BaseItem* ItemCreation::create(DesignScene& scene, const QString& kind) {
    // An unknown kind has to stop here, since anything that is not a root would go on to
    // create_child.
    if (!ItemKinds::is_known(kind))
        return nullptr;
    return ItemKinds::is_root(kind) ? create_root(scene, kind) : create_child(scene, kind);
}
