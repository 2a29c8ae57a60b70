#pragma once

#include "codegen/ModuleArrangement.h"

#include <QList>

#include <vector>

class BaseItem;
class DesignScene;

// View › Arrange Modules: the scene's module trees laid out by their imports.
namespace SceneArrangement {

// What the arrangement needs of each root: its title, the titles it imports, its block size.
std::vector<ModuleArrangement::Module> modules_of(const QList<BaseItem*>& roots);
// Moves every root to its place, keeping the design's top-left corner; the number moved.
int arrange_modules(DesignScene& scene);

} // namespace SceneArrangement
