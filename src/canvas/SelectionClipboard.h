#pragma once

#include <QList>
#include <QPointF>

#include <optional>

class BaseItem;
class DesignScene;

// Copy, cut and paste of several subtrees at once (a multiple selection). The clipboard file
// keeps its first subtree under "copied_item", so an instance that knows only one subtree
// still pastes that one; the others follow under "more_items".
namespace SelectionClipboard {

// True when the clipboard (memory, else file) holds more than one subtree.
bool holds_several(const DesignScene& scene);

// `items` are the outermost selected items; one item goes through the single-item copy.
void copy(DesignScene& scene, const QList<BaseItem*>& items);
void cut(DesignScene& scene, const QList<BaseItem*>& items);

// Pastes every subtree under `target`; without a target the subtrees (which must be modules)
// go to the root, the first at `root_pos`, the others keeping their places beside it.
// All or nothing: one subtree that may not go there refuses the whole paste.
QList<BaseItem*> paste(DesignScene& scene, BaseItem* target, std::optional<QPointF> root_pos = std::nullopt);

} // namespace SelectionClipboard
