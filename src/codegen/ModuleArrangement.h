#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

// Where the modules of a design go so that their imports read left to right: a module
// stands right of every module it imports (in a later layer of columns), modules of one
// layer stack top to bottom in design order, wrapping into further columns of the layer
// when it grows taller than the design is wide. Import cycles are broken in design order.
class ModuleArrangement {
public:
    struct Module {
        QString title;
        QStringList imports; // titles of other modules it imports
        QSizeF size;         // of the module's whole block (its tree)
    };
    struct Options {
        QPointF origin;
        qreal column_gap = 60;
        qreal row_gap = 60;
        int grid = 30; // top-left corners snap to it (0: no snapping)
    };

    // The top-left corner of each module, in the order given.
    static std::vector<QPointF> arrange(const std::vector<Module>& modules, const Options& options);
    // The layer of each module: 0 for modules that import none of the others.
    static std::vector<int> layers(const std::vector<Module>& modules);
};
