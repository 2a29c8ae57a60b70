#pragma once

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"

#include "app/ProjectWriter.h"
#include "canvas/ConnectionItem.h"
#include "canvas/NodeItem.h"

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

// A project of `count` items as users build them: modules of about a hundred items (ten
// classes of nine methods), with code and docstrings, side by side on the canvas; and
// `connections` connections, each from a method to a method of the next module.
inline void project_design(DesignScene& scene, int count, int connections = 0) {
    int made = 0;
    QList<BaseItem*> methods;
    for (int m = 0; made < count; ++m) {
        auto* module = new BaseItem("Module", nullptr, QString("module_%1").arg(m));
        module->set_item_id(QString("%1").arg(0x100000 + made, 6, 16, QChar('0')));
        module->module_id = module->item_id();
        module->code = "import math\n";
        module->setPos((m % 40) * 260.0, (m / 40) * 5000.0);
        scene.addItem(module);
        ++made;
        for (int c = 0; c < 10 && made < count; ++c) {
            auto* cls = new BaseItem("Class", module, QString("Class%1").arg(c));
            cls->set_item_id(QString("%1").arg(0x100000 + made, 6, 16, QChar('0')));
            cls->code = QString("class Class%1(Base):\n    \"\"\"Doc.\"\"\"\n    x = 1\n").arg(c);
            cls->module_id = module->item_id();
            module->add_child(cls, false);
            ++made;
            for (int i = 0; i < 9 && made < count; ++i, ++made) {
                auto* method = new BaseItem("Method", cls, QString("method_%1").arg(i));
                method->set_item_id(QString("%1").arg(0x100000 + made, 6, 16, QChar('0')));
                method->code = QString("def method_%1(self, a, b=2):\n    total = a + b * %1\n"
                                       "    self.last = total\n    return total\n")
                                   .arg(i);
                method->docstring = "Adds things.";
                method->module_id = module->item_id();
                cls->add_child(method, false);
                methods.append(method);
            }
        }
        module->update_path_recursive();
        module->_rebuild_tree();
    }
    for (int i = 0; i < connections && !methods.isEmpty(); ++i) {
        BaseItem* from = methods[i % methods.size()];
        BaseItem* to = methods[(i * 7919 + 90) % methods.size()];
        auto* link = new ConnectionItem(from->right_node(), to->left_node());
        scene.addItem(link);
    }
}

// The project file of `project_design`, written as the program saves it.
inline void write_project_file(const QString& path, int count, int connections = 0) {
    DesignScene scene;
    project_design(scene, count, connections);
    ProjectWriter::write(path, scene);
}

} // namespace BenchDesigns
