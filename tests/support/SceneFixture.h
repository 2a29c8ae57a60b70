/*
 * Gives a test a scene whose status texts collect in a list, and builds items in it with
 * identifier, module and badge set.
 */
#pragma once

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"

#include <QStringList>

// A scene without a view whose status texts are kept, with helpers that build items
// as the creation commands do.
struct SceneFixture {
    // Declared before the scene, so it exists before the callback can run and outlives the scene.
    QStringList status;
    DesignScene scene{[this](const QString& s) { status << s; }, nlohmann::ordered_json(), QString()};

    BaseItem* root(const QString& kind, const QString& title = "mod") {
        auto* item = new BaseItem(kind, nullptr, title);
        item->set_item_id(scene.new_unique_id());
        // A root is its own module, so its identifier must be set first.
        item->module_id = item->item_id();
        item->path = "/";
        item->icon_text = ItemKinds::badge(kind);
        scene.addItem(item);
        return item;
    }
    BaseItem* child(BaseItem* parent, const QString& kind, const QString& title) {
        auto* item = new BaseItem(kind, parent, title);
        item->set_item_id(scene.new_unique_id());
        item->module_id = parent->module_id;
        item->icon_text = ItemKinds::badge(kind);
        parent->add_child(item);
        item->update_path_recursive();
        return item;
    }
    void select(BaseItem* item) {
        // Clearing first leaves at most this item selected; null selects nothing.
        scene.clearSelection();
        if (item)
            item->setSelected(true);
    }
};
