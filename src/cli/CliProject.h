#pragma once

#include "app/DesignTree.h"
#include "app/ProjectData.h"

#include <QString>

#include <optional>

class DesignScene;
class QTextStream;

// Reads a project file; nothing when it could not be read (reported on `err`).
std::optional<ProjectData> read_project(const QString& path, QTextStream& err);
// Reads and restores a project into `scene` through the application's own loader;
// false when it could not be used (reported on `err`).
bool load_project(const QString& path, DesignScene& scene, QTextStream& err);
// Reads a project into the design tree the loader restores, with the same messages;
// nothing when it could not be used. `whole_only`: nothing too when the loader had to
// repair the design (records out of order, parent cycles, ...), which would write modules
// without the items it could not place.
std::optional<DesignTree> load_tree(const QString& path, QTextStream& err, bool whole_only = false);
