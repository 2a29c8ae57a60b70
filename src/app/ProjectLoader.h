#pragma once

#include "app/ProjectData.h"

#include <QHash>
#include <QString>
#include <QStringList>

class BaseItem;
class DesignScene;

// Restores a project document into a scene in the order the file format relies on:
// items (parents before children), connections, then the decorations in passes, then
// one layout per tree. Problems are collected, not thrown: a bad record is skipped and
// the rest of the design still comes back.
class ProjectLoader {
public:
    struct Result {
        int items = 0;
        int connections = 0;
        // Records that could not be restored (the load is reported as failed).
        QStringList errors;
        // Repairs made on the way (duplicate identifiers drawn again, missing parents, ...).
        QStringList warnings;
    };

    static Result restore(const ProjectData& data, DesignScene& scene);
    // Lists every problem of a project file without a scene (the command-line check).
    static QStringList check(const ProjectData& data);
};
