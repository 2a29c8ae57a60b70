#pragma once

#include "app/ProjectLoader.h"
#include "canvas/ItemRecord.h"
#include "codegen/CodeNode.h"

#include <vector>

struct ProjectData;

// The design of a project file as plain data, with every rule of a restore applied once:
// identifiers repaired, parents found, a default for each missing or mistyped field,
// suppression and locks handed down, modules and paths from the tree, each tree laid out.
// The scene makes its items from it; the command line reads it without making items.
class DesignTree {
public:
    struct Node {
        // Every field as the restored item holds it; all of them present.
        ItemRecord record;
        int parent = -1; // index of the node it stands under, -1 for a root
        std::vector<int> children;
        // A module that names a parent stands at the root, but the passes over the trees
        // leave it alone: it and its subtree keep the places, paths and modules they were
        // read with.
        bool stray = false;
    };

    // Identifiers that must be replaced are drawn as the scene draws them.
    explicit DesignTree(const ProjectData& data);

    // In file order: a parent comes before its children.
    std::vector<Node> nodes;
    // The nodes without a parent, in file order.
    std::vector<int> roots;
    // What the walk over the records met, as a restore reports it.
    ProjectLoader::Result problems;

    // The trees as the code generation classes take them, with the fields a merge reads or
    // those the AI export reads (places and paths included).
    enum class Fields { Merge, Export };
    std::vector<CodeNode> code_nodes(Fields fields) const;

private:
    void _hand_down_suppression();
    void _hand_down_locks();
    void _lay_out();
    void _name_places();
};
