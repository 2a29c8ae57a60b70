#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

class BaseItem;
class DesignScene;

// Deleting items with a record that can bring them back, and restoring such records.
namespace DeletionUndo {

// The selected code items without those that have a selected ancestor: a descendant is
// already inside its ancestor's record and must not come back twice.
QList<BaseItem*> outermost(const QList<BaseItem*>& selected);

// "Delete {n} items" record with the tree records in selection order, then what puts
// them back where they were: each item's index among its siblings ("indexes", -1 for a
// root) and the connections at any item of the deleted subtrees ("connections").
nlohmann::ordered_json deletion_record(const DesignScene& scene, const QList<BaseItem*>& items);

// Restores every item of a deletion record at its former sibling index, then the
// connections whose two ends exist again.
void undo(DesignScene& scene, const nlohmann::ordered_json& record);

// "A, B, C and 2 more"
QString names_text(const QList<BaseItem*>& items);

// Restores one item tree record (and its subtree) under `parent`, or under the item the
// record names, or as a root.
BaseItem* restore_item_from_data(DesignScene& scene, const nlohmann::ordered_json& record, BaseItem* parent);

} // namespace DeletionUndo
