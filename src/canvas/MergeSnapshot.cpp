/*
 * Copies the fields a merge reads into trees of CodeNode, either from live items or from stored
 * records. Items already form a tree, which is walked recursively; records are a flat list, which
 * CodeNode::forest_from_nodes() arranges. Both share one field copier, so the two sources give
 * nodes with the same members.
 */
#include "canvas/MergeSnapshot.h"

#include "canvas/BaseItem.h"

namespace MergeSnapshot {

namespace {
// `id` apart: an item keeps its identifier behind an accessor, a record as a field.
template <class Source> nlohmann::ordered_json merge_fields(const Source& s, const QString& id) {
    nlohmann::ordered_json r = nlohmann::ordered_json::object();
    // Ten covers the nine fields below and the "parent_id" that forest() may add.
    r.get_ref<nlohmann::ordered_json::object_t&>().reserve(10); // growing would copy the texts
    r["item_id"] = id.toStdString();
    r["created_at"] = s.created_at.toStdString();
    r["author"] = s.author.toStdString();
    r["item_type"] = s.item_type.toStdString();
    r["title"] = s.title.toStdString();
    r["revision"] = s.revision.toStdString();
    r["docstring"] = s.docstring.toStdString();
    r["code"] = s.code.toStdString();
    r["item_suppress"] = s.item_suppress;
    return r;
}
} // namespace

// The item must not be null. Children keep their order, and each call copies the whole subtree.
CodeNode of(const BaseItem* item) {
    CodeNode node{merge_fields(*item, item->item_id()), {}};
    node.children.reserve(item->children.size());
    for (const BaseItem* c : item->children)
        node.children.push_back(of(c));
    return node;
}

std::vector<CodeNode> forest(const std::vector<ItemRecord>& records) {
    std::vector<CodeNode> nodes;
    nodes.reserve(records.size());
    for (const ItemRecord& r : records) {
        // A record that was no object still gets a node, holding null, so the list passed on has
        // one node per record.
        if (!r.is_object) {
            nodes.push_back(CodeNode{nullptr, {}});
            continue;
        }
        CodeNode node{merge_fields(r, r.item_id), {}};
        // The key is added only for a real parent; a missing, null or wrongly typed one leaves it
        // out.
        if (r.holds(ItemRecord::ParentId) && r.parent_id)
            node.record["parent_id"] = r.parent_id->toStdString();
        nodes.push_back(std::move(node));
    }
    return CodeNode::forest_from_nodes(std::move(nodes));
}

} // namespace MergeSnapshot
