#pragma once

#include "importer/DesignSync.h"
#include "importer/SourceImport.h"

#include <QList>
#include <QSet>
#include <QString>

#include <vector>

class BaseItem;
class DesignScene;

// The scene's side of importing Python and taking edits back: what the scene holds
// (titles, identifiers, free room) for the plain-data importer, and putting its module
// trees into the scene.
namespace SceneImport {

QSet<QString> module_titles(const DesignScene& scene);
QSet<QString> item_ids(const DesignScene& scene);
// Right of every item already on the canvas, on the grid.
SourceImport::Placement free_room(const DesignScene& scene);
// Restores the trees (records in tree order) and lays each one out; the new root items.
QList<BaseItem*> add_trees(DesignScene& scene, const std::vector<CodeNode>& trees,
                           BaseItem* parent = nullptr);

// Module snapshots of the scene, as the merge and the sync read them.
std::vector<CodeNode> module_snapshots(const DesignScene& scene);
// Applies accepted changes: code taken, new items put in place, removed items deleted.
// The number applied.
int apply_changes(DesignScene& scene, const std::vector<DesignSync::Change>& changes);

} // namespace SceneImport
