#pragma once

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"

#include <QString>

// Generated designs for the benchmarks.
namespace BenchDesigns {

// A "Module" holding `descendants` items: classes of ten methods each, built without
// per-child layout so that building does not dominate.
inline BaseItem* module_with_descendants(DesignScene& scene, int descendants) {
    auto* module = new BaseItem("Module", nullptr, "bench");
    module->set_item_id(QString::number(0x100000, 16));
    module->path = "/";
    scene.addItem(module);
    int made = 0, n = 1;
    while (made < descendants) {
        auto* cls = new BaseItem("Class", module, QString("C%1").arg(made));
        cls->set_item_id(QString::number(0x100000 + n++, 16));
        module->add_child(cls, false);
        ++made;
        for (int m = 0; m < 10 && made < descendants; ++m, ++made) {
            auto* method = new BaseItem("Method", cls, QString("m%1").arg(m));
            method->set_item_id(QString::number(0x100000 + n++, 16));
            cls->add_child(method, false);
        }
    }
    module->_rebuild_tree();
    return module;
}

} // namespace BenchDesigns
