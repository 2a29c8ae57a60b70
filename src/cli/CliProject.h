#pragma once

#include <QString>

class DesignScene;
class QTextStream;

// Reads and restores a project into `scene` through the application's own loader;
// false when it could not be used (reported on `err`).
bool load_project(const QString& path, DesignScene& scene, QTextStream& err);
