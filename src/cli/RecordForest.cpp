#include "RecordForest.h"

#include "app/ProjectData.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "canvas/ItemRecord.h"
#include "core/IdHash.h"

namespace {

// A record's field, or the value a new item starts with when the record has none usable.
QString field(const ItemRecord& record, ItemRecord::Key key, const QString& value, const char* item_default) {
    return record.holds(key) ? value : QString::fromLatin1(item_default);
}

// The fields a merge reads, in record order, as a restored item gives them.
CodeNode merge_node(const ItemRecord& r, const QString& id) {
    using K = ItemRecord;
    CodeNode node;
    nlohmann::ordered_json& j = node.record;
    j.get_ref<nlohmann::ordered_json::object_t&>().reserve(9); // growing would copy the texts
    j["item_id"] = id.toStdString();
    j["created_at"] = field(r, K::CreatedAt, r.created_at, "").toStdString();
    j["author"] = field(r, K::Author, r.author, "Unknown").toStdString();
    j["item_type"] = r.item_type.toStdString();
    j["title"] = field(r, K::Title, r.title, "Untitle").toStdString();
    j["revision"] = field(r, K::Revision, r.revision, "1.0").toStdString();
    j["docstring"] = field(r, K::Docstring, r.docstring, "").toStdString();
    j["code"] = field(r, K::Code, r.code, "").toStdString();
    j["item_suppress"] = r.holds(K::ItemSuppress) && r.item_suppress;
    return node;
}

} // namespace

RecordForest::RecordForest(const ProjectData& data) {
    std::vector<CodeNode> nodes;
    std::vector<std::vector<int>> kids;
    std::vector<int> root_nodes;
    IdHash<int> index;
    nodes.reserve(data.items.size());
    items.reserve(data.items.size());
    problems = ProjectLoader::walk(
        data,
        [&](const ItemRecord& record, const QString& id, const QString& parent_id) {
            const int n = int(nodes.size());
            nodes.push_back(merge_node(record, id));
            kids.emplace_back();
            index.insert(id, n);
            const bool module = ItemKinds::is_root(record.item_type);
            items.push_back({record.holds(ItemRecord::Title) ? record.title : QStringLiteral("Untitle"),
                             record.item_type, module ? int(root_nodes.size()) : -1});
            // the walk names only parents it has already passed
            if (const int* parent = parent_id.isEmpty() ? nullptr : index.find(parent_id))
                kids[*parent].push_back(n);
            else
                root_nodes.push_back(n);
        },
        &DesignScene::unique_id);
    // Children come after their parent in the file: built from the last record back, each
    // node's children are complete when they move into it.
    for (int n = int(nodes.size()) - 1; n >= 0; --n) {
        nodes[n].children.reserve(kids[n].size());
        for (int k : kids[n])
            nodes[n].children.push_back(std::move(nodes[k]));
    }
    roots.reserve(root_nodes.size());
    for (int n : root_nodes)
        roots.push_back(std::move(nodes[n]));
}
