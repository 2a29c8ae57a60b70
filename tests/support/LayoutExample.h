/*
 * Builds a small fixed tree of items in a scene: the constructor installs the status callback,
 * adds the module to the scene and then hangs classes and methods below it through child().
 */
#pragma once

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"

#include <QStringList>

// The module of the layout example: class A with two methods, then class B.
struct LayoutExample {
    DesignScene scene;
    QStringList status;
    BaseItem* module;
    BaseItem *a, *m1, *m2, *b;
    LayoutExample() {
        scene.set_status_callback([this](const QString& s) { status << s; });
        module = new BaseItem("Module", nullptr, "mod");
        scene.addItem(module);
        a = child(module, "Class", "A");
        m1 = child(a, "Method", "m1");
        m2 = child(a, "Method", "m2");
        b = child(module, "Class", "B");
    }
    // Sets no identifier, module or path itself, unlike add_code_item.
    static BaseItem* child(BaseItem* parent, const QString& kind, const QString& title) {
        auto* item = new BaseItem(kind, parent, title);
        parent->add_child(item);
        return item;
    }
};
