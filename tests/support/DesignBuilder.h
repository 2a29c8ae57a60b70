#pragma once

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"

#include <QString>

// A code item with exactly the given code, under `parent` or as a root of `scene`, as the
// loader would have made it (identifier, badge, module and path).
inline BaseItem* add_code_item(DesignScene& scene, BaseItem* parent, const QString& kind,
                               const QString& title, const QString& code) {
    auto* item = new BaseItem(kind, parent, title);
    item->set_item_id(scene.new_unique_id());
    item->icon_text = ItemKinds::badge(kind);
    item->code = code;
    if (parent) {
        item->module_id = parent->module_id;
        parent->add_child(item);
        item->update_path_recursive();
    } else {
        item->module_id = item->item_id();
        item->path = "/";
        scene.addItem(item);
    }
    return item;
}
