#pragma once

#include <QSet>

struct DesignChange;
class BaseItem;
class DesignScene;

// Carries a change of the design out on the scene, forward (redo) or backward (undo).
// Only what the change touched is put back: items that stay keep their objects (windows
// and docks may hold them), those the other side lacks go, missing ones are built, and
// children order, scene order, folds, icons and connections come back as recorded.
namespace DesignRestore {

// Returns the items of the trees it touched: no other item changed.
QSet<const BaseItem*> apply(DesignScene& scene, const DesignChange& change, bool forward);

} // namespace DesignRestore
