#pragma once

#include "app/ProjectData.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class BaseItem;
class DesignScene;

// Restores a project document into a scene: the plain design tree of its records (every
// rule of a restore applied there, see DesignTree), an item for each of its nodes, parents
// before children, then the connections. Problems are collected, not thrown: a bad record
// is skipped and the rest of the design still comes back.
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

    // What a restore makes of the records, without a scene: `on_item` gets each record that
    // comes back, in file order, with its final identifier and its parent's identifier as
    // the walk accepts it ("" for none; a restore puts a module at the root whatever it names).
    // `fresh_id` draws a replacement identifier for which `taken` is false. The problems
    // are those a restore reports.
    using OnItem = std::function<void(const ItemRecord&, const QString& id, const QString& parent_id)>;
    using FreshId = std::function<QString(const std::function<bool(const QString&)>& taken)>;
    static Result walk(const ProjectData& data, const OnItem& on_item, const FreshId& fresh_id);
    // Lists every problem of a project file without a scene (the command-line check).
    static QStringList check(const ProjectData& data);
};
