#pragma once

#include "app/ProjectLoader.h"
#include "codegen/CodeNode.h"

#include <QString>

#include <vector>

struct ProjectData;

// The design a restore would build, as plain data: the trees of a project file's
// records with the identifiers and parents the loader gives them, and in each record the
// fields a merge reads as a restored item holds them (its defaults for a missing or
// mistyped one). The command line merges and checks these trees without making items.
class RecordForest {
public:
    // Identifiers that must be replaced are drawn as the scene draws them.
    explicit RecordForest(const ProjectData& data);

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
