#pragma once

#include "app/ProjectLoader.h"
#include "codegen/CodeNode.h"

#include <QString>

#include <vector>

struct ProjectData;

// The design a restore would build, as plain data: the trees of a project file's
// records with the identifiers and parents the loader gives them, and in each record the
// fields a merge or an AI export reads as a restored item gives them (its defaults for a
// missing or mistyped one, its laid-out place, the suppression it inherits). The command
// line merges, checks and exports these trees without making items.
class RecordForest {
public:
    // The merge reads a few texts of each item; the AI export more, with places and paths.
    enum class Fields { Merge, Export };
    // Identifiers that must be replaced are drawn as the scene draws them.
    explicit RecordForest(const ProjectData& data, Fields fields = Fields::Merge);

    // One restored item, in the scene's order (the file's).
    struct Entry {
        QString title;
        QString kind;
        int root = -1; // its index in `roots` when it is a module, else -1
    };

    std::vector<CodeNode> roots;
    std::vector<Entry> items;
    ProjectLoader::Result problems;
};
