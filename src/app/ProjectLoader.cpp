#include "app/ProjectLoader.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"

#include <QRegularExpression>
#include <QSet>

#include <unordered_map>

using nlohmann::ordered_json;

namespace {
enum class Want { Text, Bool, Int, Number, Array, TextOrNull };

struct Field {
    const char* key;
    Want want;
};

const Field RECORD_FIELDS[] = {
    {"item_id", Want::Text},       {"created_at", Want::Text},   {"author", Want::Text},
    {"item_lock", Want::Bool},     {"item_type", Want::Text},    {"title", Want::Text},
    {"revision", Want::Text},      {"item_tag", Want::Text},     {"docstring", Want::Text},
    {"code", Want::Text},          {"todo_list", Want::Array},   {"parent_id", Want::TextOrNull},
    {"path", Want::Text},          {"item_suppress", Want::Bool}, {"item_modifire", Want::Text},
    {"line", Want::Int},           {"module_id", Want::Text},    {"g_flag", Want::Bool},
    {"r_flag", Want::Bool},        {"is_folded", Want::Bool},    {"x", Want::Number},
    {"y", Want::Number},           {"color", Want::Text},        {"comment", Want::Text},
    {"icon_text", Want::Text},
};

const std::unordered_map<std::string, Want>& field_types() {
    static const std::unordered_map<std::string, Want> types = [] {
        std::unordered_map<std::string, Want> t;
        for (const Field& f : RECORD_FIELDS)
            t.emplace(f.key, f.want);
        return t;
    }();
    return types;
}

bool has_type(const ordered_json& v, Want want) {
    switch (want) {
    case Want::Text: return v.is_string();
    case Want::Bool: return v.is_boolean();
    case Want::Int: return v.is_number_integer();
    case Want::Number: return v.is_number();
    case Want::Array: return v.is_array();
    case Want::TextOrNull: return v.is_string() || v.is_null();
    }
    return false;
}

QString text_of(const ordered_json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool is_identifier(const QString& id) {
    static const QRegularExpression form("^[0-9a-f]{6}$");
    return form.match(id).hasMatch();
}

// Walks the records in file order and reports what a restore will meet. `item` is
// called for every restorable record with its final identifier and parent identifier.
// Deeper trees than this are no design: every level lengthens every path below it, so a
// long chain of parents costs quadratic time and memory. Deeper records start a new tree.
constexpr int MAX_TREE_DEPTH = 64;

struct Walk {
    QStringList errors, warnings;
    QSet<QString> seen;
    QHash<QString, int> depth;

    template <typename OnItem>
    void items(const ordered_json& list, OnItem on_item, const std::function<QString()>& fresh_id) {
        if (!list.is_array()) {
            if (!list.is_null())
                errors << "\"items\" is not a list";
            return;
        }
        int index = 0;
        for (const auto& record : list) {
            ++index;
            if (!record.is_object()) {
                errors << QString("item record %1 is not an object").arg(index);
                continue;
            }
            const QString kind = text_of(record, "item_type");
            if (!ItemKinds::is_known(kind)) {
                errors << QString("item record %1 has an unknown item type: %2")
                              .arg(index)
                              .arg(kind.isEmpty() ? QString::fromStdString(record.value("item_type", ordered_json())
                                                                               .dump(-1, ' ', false,
                                                                                     ordered_json::error_handler_t::replace))
                                                  : kind);
                continue;
            }
            QString id = text_of(record, "item_id");
            for (auto it = record.begin(); it != record.end(); ++it) {
                auto want = field_types().find(it.key());
                if (want != field_types().end() && !has_type(it.value(), want->second))
                    warnings << QString("item %1: \"%2\" has the wrong type; the default is used")
                                    .arg(id.isEmpty() ? QString::number(index) : id,
                                         QString::fromStdString(it.key()));
            }
            if (!is_identifier(id) || seen.contains(id)) {
                const QString replacement = fresh_id();
                warnings << QString("item record %1: identifier \"%2\" is %3; it becomes %4")
                                .arg(index)
                                .arg(id, seen.contains(id) ? "a duplicate" : "not valid", replacement);
                id = replacement;
            }
            seen.insert(id);
            const QString parent = text_of(record, "parent_id");
            QString parent_found = parent;
            if (!parent.isEmpty() && !seen.contains(parent)) {
                warnings << QString("item %1: parent %2 is not restored before it; it becomes a root").arg(id, parent);
                parent_found.clear();
            } else if (parent == id) {
                parent_found.clear();
            }
            int level = parent_found.isEmpty() || ItemKinds::is_root(kind) ? 0 : depth.value(parent_found) + 1;
            if (level > MAX_TREE_DEPTH) {
                warnings << QString("item %1: nested more than %2 levels deep; it becomes a root")
                                .arg(id)
                                .arg(MAX_TREE_DEPTH);
                parent_found.clear();
                level = 0;
            }
            depth.insert(id, level);
            on_item(record, id, parent_found);
        }
    }
};

QString fresh_check_id(const QSet<QString>& seen) {
    for (int n = 0;; ++n) {
        const QString id = QString("%1").arg(0xf00000 + n, 6, 16, QChar('0'));
        if (!seen.contains(id))
            return id;
    }
}
} // namespace

QStringList ProjectLoader::check(const ordered_json& document) {
    Walk walk;
    if (!document.is_object())
        return {"the file does not hold a JSON object"};
    walk.items(document.value("items", ordered_json::array()), [](const ordered_json&, const QString&, const QString&) {},
               [&walk] { return fresh_check_id(walk.seen); });
    const ordered_json connections = document.value("connections_list", ordered_json::array());
    if (connections.is_array()) {
        int index = 0;
        for (const auto& c : connections) {
            ++index;
            if (!c.is_object()) {
                walk.errors << QString("connection record %1 is not an object").arg(index);
                continue;
            }
            const QString from = text_of(c, "from"), to = text_of(c, "to");
            if (!walk.seen.contains(from) || !walk.seen.contains(to))
                walk.warnings << QString("connection %1 names a missing item; it is dropped")
                                     .arg(text_of(c, "connection_id").isEmpty() ? QString::number(index)
                                                                                : text_of(c, "connection_id"));
        }
    } else {
        walk.errors << "\"connections_list\" is not a list";
    }
    return walk.errors + walk.warnings;
}

ProjectLoader::Result ProjectLoader::restore(const ordered_json& document, DesignScene& scene) {
    Result result;
    Walk walk;
    QHash<QString, BaseItem*> restored;
    QList<BaseItem*> order;
    QList<bool> folded;
    QList<BaseItem*> roots;

    walk.items(
        document.value("items", ordered_json::array()),
        [&](const ordered_json& record, const QString& id, const QString& parent_id) {
            BaseItem* parent = parent_id.isEmpty() ? nullptr : restored.value(parent_id, nullptr);
            BaseItem* item = nullptr;
            if (!parent && !text_of(record, "parent_id").isEmpty()) {
                // The walk decided this item has no parent (missing, itself, or too deep).
                // Left in the record, the link would be looked up by the scene anyway and
                // written back, so the next open could attach the item after all.
                ordered_json orphan = record;
                orphan["parent_id"] = nullptr;
                item = scene.restore_item(orphan, nullptr, false);
            } else {
                item = scene.restore_item(record, parent, false);
            }
            if (!item)
                return;
            if (item->item_id() != id)
                item->set_item_id(id);
            folded.append(item->is_folded);
            item->is_folded = false; // folded in the pass below, once the subtree exists
            restored.insert(id, item);
            order.append(item);
            if (!parent)
                roots.append(item);
        },
        [&scene] { return scene.new_unique_id(); });

    const ordered_json connections = document.value("connections_list", ordered_json::array());
    if (connections.is_array()) {
        for (const auto& c : connections) {
            if (!c.is_object())
                continue;
            if (scene.restore_connection(c))
                ++result.connections;
        }
    }

    for (BaseItem* item : order)
        if (!item->item_modifire.isEmpty())
            item->set_third_icon(item->item_modifire);
    for (BaseItem* item : order)
        if (item->item_suppress)
            item->toggle_suppress(true);
    for (BaseItem* item : order)
        if (item->item_lock)
            item->toggle_lock(true);
    for (int i = 0; i < order.size(); ++i)
        if (folded[i] && order[i]->is_foldable)
            order[i]->set_folded_no_layout(true);
    for (BaseItem* root : roots) {
        // repaired identifiers and parents make recorded paths stale; consistent files are unchanged
        root->update_path_recursive();
        root->module_id = root->item_id();
        for (BaseItem* d : root->get_all_descendants())
            d->module_id = root->item_id();
        root->_rebuild_tree();
    }

    result.items = int(order.size());
    result.errors = walk.errors;
    result.warnings = walk.warnings;
    return result;
}
