#include "app/DesignTree.h"

#include "app/ProjectData.h"
#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "canvas/TreePaths.h"
#include "canvas/TreeRows.h"
#include "core/IdHash.h"

#include <algorithm>
#include <climits>
#include <thread>

namespace {

using K = ItemRecord;
using nlohmann::ordered_json;

// The record as an item restored from it holds it: what the record has with the right
// type, the item's own default for the rest. Identifier, parent, path, module, place,
// suppression and lock are decided by the tree afterwards.
ItemRecord completed(const ItemRecord& record) {
    ItemRecord r = record;
    auto or_default = [&record](K::Key key, QString& field, const char* value) {
        if (!record.holds(key))
            field = QString::fromLatin1(value);
    };
    or_default(K::Title, r.title, K::NEW_TITLE);
    or_default(K::Author, r.author, K::NEW_AUTHOR);
    or_default(K::Revision, r.revision, K::NEW_REVISION);
    if (!BaseItem::is_modifier(r.item_modifire))
        r.item_modifire.clear();
    r.line = std::clamp<long long>(r.line, 0, INT_MAX);
    r.is_folded = r.is_folded && ItemKinds::is_foldable(r.item_type);
    // the colour stays as read: an item takes it when it names one, else its kind's
    r.present = (1u << K::KEY_COUNT) - 1;
    r.wrong_type = 0;
    return r;
}

// An object's members appended in order: the keys are distinct, so none is looked for
// first (a record of a large design is made for every item).
class Members {
public:
    explicit Members(size_t count) { object_.reserve(count); } // growing would copy the texts
    Members& add(const char* key, ordered_json value) {
        object_.emplace_back(key, std::move(value));
        return *this;
    }
    Members& add(const char* key, const QString& value) { return add(key, ordered_json(value.toStdString())); }
    ordered_json take() { return ordered_json(std::move(object_)); }

private:
    ordered_json::object_t object_;
};

// The fields a merge reads, in record order.
ordered_json merge_record(const ItemRecord& r) {
    Members j(11);
    j.add("item_id", r.item_id).add("created_at", r.created_at).add("author", r.author);
    j.add("item_type", r.item_type).add("title", r.title).add("revision", r.revision);
    j.add("docstring", r.docstring).add("code", r.code).add("item_suppress", r.item_suppress);
    if (!r.layout.isEmpty())
        j.add("layout", r.layout);
    if (!r.package_path.isEmpty())
        j.add("package_path", r.package_path);
    return j.take();
}

// The fields the AI export reads, in record order.
ordered_json export_record(const ItemRecord& r) {
    Members j(14);
    j.add("item_id", r.item_id).add("author", r.author).add("item_type", r.item_type).add("title", r.title);
    j.add("revision", r.revision).add("item_tag", r.item_tag).add("docstring", r.docstring).add("code", r.code);
    j.add("parent_id", r.parent_id ? ordered_json(r.parent_id->toStdString()) : ordered_json());
    j.add("path", r.path).add("item_suppress", r.item_suppress).add("item_modifire", r.item_modifire);
    j.add("y", r.y).add("comment", r.comment);
    return j.take();
}

} // namespace

DesignTree::DesignTree(const ProjectData& data) {
    IdHash<int> index;
    nodes.reserve(data.items.size());
    problems = ProjectLoader::walk(
        data,
        [&](const ItemRecord& record, const QString& id, const QString& parent_id) {
            const int n = int(nodes.size());
            const bool module = ItemKinds::is_root(record.item_type);
            // the walk names only parents it has already passed
            const int* parent = parent_id.isEmpty() ? nullptr : index.find(parent_id);
            Node node{completed(record), parent && !module ? *parent : -1, {}, false};
            node.record.item_id = id;
            node.stray = parent && (module || nodes[size_t(*parent)].stray);
            // the parent an item keeps: its own, or the one a module names; "" as the record
            // has it; none for a parent the walk did not find
            if (parent)
                node.record.parent_id = parent_id;
            else if (!(record.holds(K::ParentId) && record.parent_id && record.parent_id->isEmpty()))
                node.record.parent_id.reset();
            index.insert(id, n);
            if (node.parent >= 0)
                nodes[size_t(node.parent)].children.push_back(n);
            else
                roots.push_back(n);
            nodes.push_back(std::move(node));
        },
        &DesignScene::unique_id);
    _hand_down_suppression();
    _hand_down_locks();
    _lay_out();
    _name_places();
}

// A suppressed item suppresses its subtree; a locked item stops it, and so does one
// suppressed in its own record under a suppressed parent.
void DesignTree::_hand_down_suppression() {
    const size_t count = nodes.size();
    std::vector<char> own(count);
    for (size_t n = 0; n < count; ++n)
        own[n] = nodes[n].record.item_suppress;
    const auto suppress = [&](int n, const auto& self) -> void {
        Node& node = nodes[size_t(n)];
        if (node.record.item_lock)
            return;
        if (node.record.item_suppress && node.parent >= 0 && nodes[size_t(node.parent)].record.item_suppress)
            return;
        node.record.item_suppress = true;
        for (int c : node.children)
            self(c, self);
    };
    for (size_t n = 0; n < count; ++n)
        if (own[n])
            suppress(int(n), suppress);
}

// A lock goes down to every item below that is not suppressed, and stops there.
void DesignTree::_hand_down_locks() {
    std::vector<char> passes(nodes.size());     // the lock goes on below this node
    for (size_t n = 0; n < nodes.size(); ++n) { // parents come first
        Node& node = nodes[n];
        const bool reached = node.record.item_lock || (node.parent >= 0 && passes[size_t(node.parent)]);
        passes[n] = reached && !node.record.item_suppress;
        node.record.item_lock = node.record.item_lock || passes[n];
    }
}

void DesignTree::_lay_out() {
    const auto block = [this](int n, const auto& self) -> double {
        return TreeRows::stack(
            nodes[size_t(n)].children, [this](int c) { return nodes[size_t(c)].record.is_folded; },
            [this](int c, double y) {
                nodes[size_t(c)].record.x = TreeRows::INDENT;
                nodes[size_t(c)].record.y = y;
            },
            [&self](int c) { return self(c, self); });
    };
    for (int root : roots)
        if (!nodes[size_t(root)].stray)
            block(root, block);
}

// Paths and modules from the parents (a stray tree keeps those it was read with, or takes
// them from its parent as each item comes in).
void DesignTree::_name_places() {
    for (Node& node : nodes) { // parents come first
        ItemRecord& r = node.record;
        const ItemRecord* parent = node.parent >= 0 ? &nodes[size_t(node.parent)].record : nullptr;
        if (!node.stray || r.path.isEmpty())
            TreePaths::set(r.path, parent ? &parent->path : nullptr,
                           parent && nodes[size_t(node.parent)].parent < 0, r.item_id);
        if (!node.stray || r.module_id.isEmpty())
            r.module_id = parent ? parent->module_id : r.item_id;
    }
}

std::vector<CodeNode> DesignTree::code_nodes(Fields fields) const {
    std::vector<CodeNode> made(nodes.size());
    // the texts are converted in a few threads for a large design
    const auto convert = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            made[i].record =
                fields == Fields::Merge ? merge_record(nodes[i].record) : export_record(nodes[i].record);
    };
    const size_t n = nodes.size();
    const size_t threads = n < 4096 ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::vector<std::thread> running;
    for (size_t t = 1; t < threads; ++t)
        running.emplace_back(convert, n * t / threads, n * (t + 1) / threads);
    convert(0, n / threads);
    for (std::thread& t : running)
        t.join();
    // Children come after their parent: built from the last node back, each node's
    // children are complete when they move into it.
    for (size_t i = n; i-- > 0;) {
        made[i].children.reserve(nodes[i].children.size());
        for (int k : nodes[i].children)
            made[i].children.push_back(std::move(made[size_t(k)]));
    }
    std::vector<CodeNode> trees;
    trees.reserve(roots.size());
    for (int r : roots)
        trees.push_back(std::move(made[size_t(r)]));
    return trees;
}
