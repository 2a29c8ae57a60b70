#include "RecordForest.h"

#include "app/ProjectData.h"
#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "canvas/ItemRecord.h"
#include "core/IdHash.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace {

using K = ItemRecord;
using nlohmann::ordered_json;

// A record's field, or the value a new item starts with when the record has none usable.
QString field(const ItemRecord& record, K::Key key, const QString& value, const char* item_default) {
    return record.holds(key) ? value : QString::fromLatin1(item_default);
}

// One restored item as the walk and the tree around it decide it.
struct Taken {
    const ItemRecord* record = nullptr;
    QString id;
    // the field a restored item keeps: its parent's, or the one a module names
    std::optional<QString> parent_id;
    int parent = -1; // index of the item it stands under, -1 for a root
    bool suppressed = false;
    // A module that names a parent stands at the root, but the restore's passes over the
    // trees pass it by: it and its subtree keep the places and paths they were read with.
    bool stray = false;
    double y = 0;
    QString path;
};

// The fields a merge reads, in record order.
ordered_json merge_record(const Taken& t) {
    const ItemRecord& r = *t.record;
    ordered_json j = ordered_json::object();
    j.get_ref<ordered_json::object_t&>().reserve(9); // growing would copy the texts
    j["item_id"] = t.id.toStdString();
    j["created_at"] = field(r, K::CreatedAt, r.created_at, "").toStdString();
    j["author"] = field(r, K::Author, r.author, "Unknown").toStdString();
    j["item_type"] = r.item_type.toStdString();
    j["title"] = field(r, K::Title, r.title, "Untitle").toStdString();
    j["revision"] = field(r, K::Revision, r.revision, "1.0").toStdString();
    j["docstring"] = field(r, K::Docstring, r.docstring, "").toStdString();
    j["code"] = field(r, K::Code, r.code, "").toStdString();
    j["item_suppress"] = t.suppressed;
    if (!r.layout.isEmpty())
        j["layout"] = r.layout.toStdString();
    if (!r.package_path.isEmpty())
        j["package_path"] = r.package_path.toStdString();
    return j;
}

// The fields the AI export reads, in record order.
ordered_json export_record(const Taken& t) {
    const ItemRecord& r = *t.record;
    ordered_json j = ordered_json::object();
    j.get_ref<ordered_json::object_t&>().reserve(14);
    j["item_id"] = t.id.toStdString();
    j["author"] = field(r, K::Author, r.author, "Unknown").toStdString();
    j["item_type"] = r.item_type.toStdString();
    j["title"] = field(r, K::Title, r.title, "Untitle").toStdString();
    j["revision"] = field(r, K::Revision, r.revision, "1.0").toStdString();
    j["item_tag"] = field(r, K::ItemTag, r.item_tag, "").toStdString();
    j["docstring"] = field(r, K::Docstring, r.docstring, "").toStdString();
    j["code"] = field(r, K::Code, r.code, "").toStdString();
    j["parent_id"] = t.parent_id ? ordered_json(t.parent_id->toStdString()) : ordered_json();
    j["path"] = t.path.toStdString();
    j["item_suppress"] = t.suppressed;
    j["item_modifire"] =
        (r.holds(K::ItemModifire) && BaseItem::is_modifier(r.item_modifire) ? r.item_modifire : QString())
            .toStdString();
    j["y"] = t.y;
    j["comment"] = field(r, K::Comment, r.comment, "").toStdString();
    return j;
}

// Converts the records' texts for the nodes, in a few threads for a large design.
std::vector<CodeNode> nodes_of(const std::vector<Taken>& taken, RecordForest::Fields fields) {
    std::vector<CodeNode> nodes(taken.size());
    const auto convert = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            nodes[i].record =
                fields == RecordForest::Fields::Merge ? merge_record(taken[i]) : export_record(taken[i]);
    };
    const size_t n = taken.size();
    const size_t threads = n < 4096 ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::vector<std::thread> running;
    for (size_t t = 1; t < threads; ++t)
        running.emplace_back(convert, n * t / threads, n * (t + 1) / threads);
    convert(0, n / threads);
    for (std::thread& t : running)
        t.join();
    return nodes;
}

// What the restore's passes after the records make of the trees: suppression handed down
// (a locked item, or one suppressed in its own record under a suppressed parent, stops
// it), each tree laid out once, paths from the parents (a stray tree keeps its recorded
// ones, or those made from the parent as each item came in).
class Passes {
public:
    Passes(std::vector<Taken>& taken, const std::vector<std::vector<int>>& kids)
        : taken_(taken), kids_(kids) {}

    void suppress() {
        for (size_t n = 0; n < taken_.size(); ++n)
            if (taken_[n].record->holds(K::ItemSuppress) && taken_[n].record->item_suppress)
                _suppress(int(n));
    }
    void place(const std::vector<int>& roots) {
        for (Taken& t : taken_)
            t.y = t.record->holds(K::Y) ? t.record->y : 0.0;
        for (int root : roots)
            if (!taken_[root].stray)
                _lay_out(root);
    }
    void paths() {
        for (Taken& t : taken_) { // parents come first
            if (t.stray && t.record->holds(K::Path) && !t.record->path.isEmpty())
                t.path = t.record->path;
            else
                t.path = t.parent < 0                  ? QStringLiteral("/")
                         : taken_[t.parent].parent < 0 ? QStringLiteral("/") + t.id
                                                       : taken_[t.parent].path + QLatin1Char('/') + t.id;
        }
    }

private:
    bool _locked(int n) const { return taken_[n].record->holds(K::ItemLock) && taken_[n].record->item_lock; }
    bool _folded(int n) const {
        const ItemRecord& r = *taken_[n].record;
        return r.holds(K::IsFolded) && r.is_folded && ItemKinds::is_foldable(r.item_type);
    }
    void _suppress(int n) {
        if (_locked(n))
            return;
        const int p = taken_[n].parent;
        if (taken_[n].suppressed && p >= 0 && taken_[p].suppressed)
            return;
        taken_[n].suppressed = true;
        for (int c : kids_[n])
            _suppress(c);
    }
    // The block height of `n` with its children laid out below it (a folded child's own
    // children keep their recorded places).
    double _lay_out(int n) {
        double y = BaseItem::ROW_HEIGHT + BaseItem::SPACING;
        for (int c : kids_[n]) {
            taken_[c].y = y;
            const double h = _folded(c) ? double(BaseItem::ROW_HEIGHT) : _lay_out(c);
            y += h + BaseItem::SPACING;
        }
        return kids_[n].empty() ? double(BaseItem::ROW_HEIGHT) : y - BaseItem::SPACING;
    }

    std::vector<Taken>& taken_;
    const std::vector<std::vector<int>>& kids_;
};

} // namespace

RecordForest::RecordForest(const ProjectData& data, Fields fields) {
    std::vector<Taken> taken;
    std::vector<std::vector<int>> kids;
    std::vector<int> root_nodes;
    IdHash<int> index;
    taken.reserve(data.items.size());
    items.reserve(data.items.size());
    problems = ProjectLoader::walk(
        data,
        [&](const ItemRecord& record, const QString& id, const QString& parent_id) {
            const int n = int(taken.size());
            const bool module = ItemKinds::is_root(record.item_type);
            // the walk names only parents it has already passed
            const int* parent = parent_id.isEmpty() ? nullptr : index.find(parent_id);
            Taken t{&record, id, std::nullopt, parent && !module ? *parent : -1};
            t.suppressed = record.holds(K::ItemSuppress) && record.item_suppress;
            t.stray = parent && (module || taken[*parent].stray);
            if (parent)
                t.parent_id = parent_id;
            else if (record.holds(K::ParentId) && record.parent_id && record.parent_id->isEmpty())
                t.parent_id = QString(); // kept as the record has it
            taken.push_back(std::move(t));
            kids.emplace_back();
            index.insert(id, n);
            items.push_back({field(record, K::Title, record.title, "Untitle"), record.item_type,
                             module ? int(root_nodes.size()) : -1});
            if (taken.back().parent >= 0)
                kids[taken.back().parent].push_back(n);
            else
                root_nodes.push_back(n);
        },
        &DesignScene::unique_id);
    if (fields == Fields::Export) {
        Passes passes(taken, kids);
        passes.suppress();
        passes.place(root_nodes);
        passes.paths();
    }
    std::vector<CodeNode> nodes = nodes_of(taken, fields);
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
