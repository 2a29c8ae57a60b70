#pragma once

#include "app/DesignTree.h"
#include "app/ProjectLoader.h"
#include "canvas/ConnectionRecord.h"

#include <QRectF>

#include <vector>

class BaseItem;
class ConnectionItem;
class DesignScene;
struct ProjectData;

// Restores a project document into a scene in two stages: first the trees (and the
// connections) a view of some part of the canvas shows, then everything else. Once
// `finish` has run the scene holds exactly what a restore in one go gives: the same items,
// the same scene order, connection order and stacking, each tree laid out.
class StagedOpen {
public:
    StagedOpen(const ProjectData& data, DesignScene& scene);

    // What the walk over the records met; known before any item is made.
    const ProjectLoader::Result& problems() const { return tree_.problems; }
    // Builds the trees that stand in `shown` (scene coordinates) or that a connection
    // crossing it joins, with those connections. Once only, before `finish`.
    void build_shown(const QRectF& shown);
    // Builds what is left; the result a restore reports.
    ProjectLoader::Result finish();
    bool finished() const { return finished_; }
    // The items `build_shown` made, and those the open makes in all.
    int shown_items() const { return shown_items_; }
    int item_count() const { return int(tree_.nodes.size()); }

private:
    void _measure_trees();
    void _build_tree(int root);
    void _build_connection(size_t index);
    void _restore_places();
    void _restore_stacking();

    DesignScene& scene_;
    DesignTree tree_;
    std::vector<ConnectionRecord> connections_;
    std::vector<BaseItem*> made_;
    std::vector<ConnectionItem*> links_;
    std::vector<char> tree_built_; // by root position in tree_.roots
    std::vector<char> link_tried_; // by connection index
    std::vector<char> link_ahead_; // by connection index: built by build_shown
    std::vector<int> root_of_;     // node -> its root's position in tree_.roots
    std::vector<QRectF> boxes_;    // by root position: where the tree stands
    quint64 first_place_ = 0;      // the scene order the first item takes
    bool staged_ = false;          // something was built ahead of the rest
    bool finished_ = false;
    int shown_items_ = 0;
};
