#pragma once

#include <QString>

class BaseItem;
class DesignScene;

// The creation commands: a new item of a kind under the selected item, or a new module
// that follows the pointer until a click places it. Refusals are status texts.
class ItemCreation {
public:
    // The operation of a kind by its name; nullptr for a kind that is no item's.
    static BaseItem* create(DesignScene& scene, const QString& kind);
    // A new child of the selected item, shown (a folded parent opens).
    static BaseItem* create_child(DesignScene& scene, const QString& kind);
    // A new module or test module at the origin, to be placed.
    static BaseItem* create_root(DesignScene& scene, const QString& kind);
    // The module being placed stays where it is, on the grid.
    static void finalize_placement(DesignScene& scene);
    // Escape during placement: the new module goes away.
    static void cancel_placement(DesignScene& scene);
};
