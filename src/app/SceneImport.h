#pragma once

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

} // namespace SceneImport
