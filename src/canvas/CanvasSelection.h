#pragma once

#include <QList>

class BaseItem;
class DesignScene;

// What a multi-item command works on, and how the keyboard walks the item trees.
namespace CanvasSelection {

// The selected code items whose ancestors are not selected, in scene order: a selected
// subtree counts once, through its top item.
QList<BaseItem*> outermost_selected(const DesignScene& scene);

// Selects every visible code item (Ctrl+A).
void select_all(DesignScene& scene);

// Where an arrow key leads from `item`: Up and Down the previous and next sibling (root
// items by their position on the canvas), Left the parent, Right the first child.
// nullptr when there is nowhere to go.
enum class Step { Up, Down, Left, Right };
BaseItem* neighbour(const DesignScene& scene, BaseItem* item, Step step);

} // namespace CanvasSelection
