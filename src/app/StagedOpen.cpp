#include "app/StagedOpen.h"

#include "app/ProjectData.h"
#include "canvas/BaseItem.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DesignScene.h"
#include "canvas/TreeRows.h"
#include "core/IdHash.h"

#include <algorithm>
#include <utility>

namespace {
// Room around an item's box for its ports and outline.
constexpr qreal MARGIN = 20;
} // namespace

StagedOpen::StagedOpen(const ProjectData& data, DesignScene& scene)
    : scene_(scene), tree_(data), connections_(data.connections) {
    made_.assign(tree_.nodes.size(), nullptr);
    tree_built_.assign(tree_.roots.size(), 0);
    link_tried_.assign(connections_.size(), 0);
    first_place_ = scene_.next_place();
    scene_.reserve_items(qsizetype(tree_.nodes.size()));
}

// Each tree's box on the canvas, from the places the tree gave its nodes.
void StagedOpen::_measure_trees() {
    const size_t count = tree_.nodes.size();
    root_of_.assign(count, -1);
    boxes_.assign(tree_.roots.size(), QRectF());
    for (size_t r = 0; r < tree_.roots.size(); ++r)
        root_of_[size_t(tree_.roots[r])] = int(r);
    std::vector<QPointF> at(count);
    for (size_t n = 0; n < count; ++n) { // parents come first
        const DesignTree::Node& node = tree_.nodes[n];
        const QPointF own(node.record.x, node.record.y);
        if (node.parent >= 0) {
            at[n] = at[size_t(node.parent)] + own;
            root_of_[n] = root_of_[size_t(node.parent)];
        } else {
            at[n] = own;
        }
        if (root_of_[n] < 0)
            continue;
        const QRectF box(at[n], QSizeF(TreeRows::ROW_WIDTH, TreeRows::ROW_HEIGHT));
        QRectF& tree_box = boxes_[size_t(root_of_[n])];
        tree_box = tree_box.isNull() ? box : tree_box.united(box);
    }
    for (QRectF& box : boxes_)
        box.adjust(-MARGIN, -MARGIN, MARGIN, MARGIN);
}

void StagedOpen::build_shown(const QRectF& shown) {
    if (finished_ || staged_)
        return;
    staged_ = true;
    _measure_trees();
    std::vector<char> wanted(tree_.roots.size(), 0);
    for (size_t r = 0; r < boxes_.size(); ++r)
        wanted[r] = boxes_[r].intersects(shown);
    // a connection whose line may cross the view brings both of its trees
    std::vector<char> link_wanted(connections_.size(), 0);
    if (!connections_.empty()) {
        IdHash<int> tree_of;
        tree_of.reserve(qsizetype(tree_.nodes.size()));
        for (size_t n = 0; n < tree_.nodes.size(); ++n)
            tree_of.insert(tree_.nodes[n].record.item_id, root_of_[n]);
        for (size_t k = 0; k < connections_.size(); ++k) {
            const int* from = tree_of.find(connections_[k].from);
            const int* to = tree_of.find(connections_[k].to);
            if (!from || !to || *from < 0 || *to < 0)
                continue;
            if (boxes_[size_t(*from)].united(boxes_[size_t(*to)]).intersects(shown)) {
                wanted[size_t(*from)] = wanted[size_t(*to)] = 1;
                link_wanted[k] = 1;
            }
        }
    }
    for (size_t r = 0; r < wanted.size(); ++r)
        if (wanted[r])
            _build_tree(int(r));
    for (size_t k = 0; k < connections_.size(); ++k)
        if (link_wanted[k])
            _build_connection(k);
    for (size_t r = 0; r < wanted.size(); ++r)
        if (wanted[r] && made_[size_t(tree_.roots[r])] && !tree_.nodes[size_t(tree_.roots[r])].stray)
            made_[size_t(tree_.roots[r])]->_rebuild_tree();
}

// The nodes of one tree, parents before children; each record goes into its item.
void StagedOpen::_build_tree(int r) {
    if (tree_built_[size_t(r)])
        return;
    tree_built_[size_t(r)] = 1;
    const int root = tree_.roots[size_t(r)];
    const auto build = [this](int n, const auto& self) -> void {
        DesignTree::Node& node = tree_.nodes[size_t(n)];
        BaseItem* parent = node.parent >= 0 ? made_[size_t(node.parent)] : nullptr;
        if (node.parent >= 0 && !parent)
            return;
        made_[size_t(n)] = scene_.restore_item(std::move(node.record), parent, false);
        shown_items_ += made_[size_t(n)] != nullptr;
        for (int c : node.children)
            self(c, self);
    };
    build(root, build);
}

void StagedOpen::_build_connection(size_t k) {
    if (link_tried_[k])
        return;
    link_tried_[k] = 1;
    links_.resize(connections_.size(), nullptr);
    links_[k] = scene_.restore_connection(connections_[k]);
    link_ahead_.resize(connections_.size(), 0);
    link_ahead_[k] = !finished_;
}

ProjectLoader::Result StagedOpen::finish() {
    ProjectLoader::Result result = tree_.problems;
    if (!finished_) {
        finished_ = true;
        // the rest in file order, as a restore in one go makes them
        for (size_t n = 0; n < tree_.nodes.size(); ++n) {
            DesignTree::Node& node = tree_.nodes[n];
            if (made_[n] || (staged_ && root_of_[n] >= 0 && tree_built_[size_t(root_of_[n])]))
                continue;
            BaseItem* parent = node.parent >= 0 ? made_[size_t(node.parent)] : nullptr;
            if (node.parent < 0 || parent) // the record goes into its item: the tree is not read again
                made_[n] = scene_.restore_item(std::move(node.record), parent, false);
        }
        for (size_t k = 0; k < connections_.size(); ++k)
            _build_connection(k);
        // the items stand where the tree placed them; the layout takes them as they are
        for (size_t r = 0; r < tree_.roots.size(); ++r) {
            const int root = tree_.roots[r];
            if (made_[size_t(root)] && !tree_.nodes[size_t(root)].stray && !tree_built_[r])
                made_[size_t(root)]->_rebuild_tree();
        }
        if (staged_) {
            _restore_places();
            _restore_stacking();
        }
    }
    result.items = int(std::count_if(made_.begin(), made_.end(), [](BaseItem* item) { return item; }));
    result.connections =
        int(std::count_if(links_.begin(), links_.end(), [](ConnectionItem* c) { return c; }));
    return result;
}

// The scene order a restore in one go gives: the items in file order, then the
// connections in file order.
void StagedOpen::_restore_places() {
    quint64 place = first_place_;
    std::vector<std::pair<BaseItem*, quint64>> items;
    items.reserve(made_.size());
    for (BaseItem* item : made_)
        if (item)
            items.emplace_back(item, place++);
    scene_.restore_scene_order(items);
    std::vector<std::pair<ConnectionItem*, quint64>> links;
    for (ConnectionItem* c : links_)
        if (c)
            links.emplace_back(c, place++);
    scene_.restore_connection_order(links);
}

// Top-level elements stack in the order they entered the scene: what was built ahead
// (and so stands below everything built later) goes back among the rest. Taken in the
// order of a restore in one go, each element built later that belongs below one built
// ahead moves just below the next such; the others keep their order.
void StagedOpen::_restore_stacking() {
    struct Top {
        QGraphicsItem* element;
        bool ahead;
    };
    std::vector<Top> top;
    for (size_t r = 0; r < tree_.roots.size(); ++r)
        if (BaseItem* root = made_[size_t(tree_.roots[r])]; root && !root->parentItem())
            top.push_back({root, tree_built_[r] != 0});
    for (size_t k = 0; k < links_.size(); ++k)
        if (links_[k])
            top.push_back({links_[k], link_ahead_[k] != 0});
    std::vector<QGraphicsItem*> next_ahead(top.size(), nullptr);
    for (size_t i = top.size(); i-- > 1;)
        next_ahead[i - 1] = top[i].ahead ? top[i].element : next_ahead[i];
    for (size_t i = 0; i < top.size(); ++i)
        if (!top[i].ahead && next_ahead[i])
            top[i].element->stackBefore(next_ahead[i]);
}
