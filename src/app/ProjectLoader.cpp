/*
 * Checks the records of a project document one by one, repairs what can be repaired and collects a
 * message for each problem. The shared pass is Walk::items, which remembers the depth of each
 * record it accepts, so a record can find only parents that stand before it in the file. check()
 * runs it with no receiver and then tests the connections against the identifiers it left behind,
 * while walk() hands the accepted records to the caller. restore() leaves its work to StagedOpen.
 */
#include "app/ProjectLoader.h"

#include "app/StagedOpen.h"

#include "canvas/ConnectionRecord.h"
#include "canvas/ItemKinds.h"
#include "canvas/ItemRecord.h"
#include "core/IdHash.h"

#include <algorithm>
#include <functional>

namespace {
// Exactly six lowercase hex digits: "00a1f3" passes, "00A1F3" and "a1f3" do not and are replaced
// by the walk.
bool is_identifier(const QString& id) {
    return id.size() == 6 && std::all_of(id.begin(), id.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

// Walks the records in file order and reports what a restore will meet. `item` is
// called for every restorable record with its final identifier and parent identifier.
// Deeper trees than this are no design: every level lengthens every path below it, so a
// long chain of parents costs quadratic time and memory. Deeper records start a new tree.
constexpr int MAX_TREE_DEPTH = 64;

struct Walk {
    QStringList errors, warnings;
    // identifier -> depth in its tree, for every record taken so far
    IdHash<int> depth;
    bool seen(const QString& id) const { return depth.contains(id); }

    // A record that is not an object or has an unknown type is skipped before it enters `depth`,
    // so its children find no parent and become roots.
    template <typename OnItem>
    void items(const ProjectData& data, OnItem on_item, const std::function<QString()>& fresh_id) {
        if (data.items_list == ProjectData::List::Other)
            errors << "\"items\" is not a list";
        depth.reserve(qsizetype(data.items.size()));
        int index = 0;
        for (const ItemRecord& record : data.items) {
            ++index;
            if (!record.is_object) {
                errors << QString("item record %1 is not an object").arg(index);
                continue;
            }
            const QString kind = record.holds(ItemRecord::ItemType) ? record.item_type : QString();
            if (!ItemKinds::is_known(kind)) {
                errors << QString("item record %1 has an unknown item type: %2")
                              .arg(index)
                              .arg(kind.isEmpty() ? record.item_type_json : kind);
                continue;
            }
            QString id = record.holds(ItemRecord::ItemId) ? record.item_id : QString();
            // Runs before the identifier is repaired, so the message shows it as the file has it,
            // or the record's position counted from 1 when it has none.
            if (record.wrong_type)
                for (int k = 0; k < ItemRecord::KEY_COUNT; ++k)
                    if (record.has_wrong_type(ItemRecord::Key(k)))
                        warnings << QString("item %1: \"%2\" has the wrong type; the default is used")
                                        .arg(id.isEmpty() ? QString::number(index) : id,
                                             QString::fromLatin1(ItemRecord::key_name(ItemRecord::Key(k))));
            // The first record with an identifier keeps it, and later records that name it as
            // parent attach to that first one. Only earlier records are known here, so a valid
            // identifier equal to a replacement already drawn counts as a duplicate in its turn.
            if (const bool duplicate = seen(id); duplicate || !is_identifier(id)) {
                const QString replacement = fresh_id();
                warnings << QString("item record %1: identifier \"%2\" is %3; it becomes %4")
                                .arg(index)
                                .arg(id, duplicate ? "a duplicate" : "not valid", replacement);
                id = replacement;
            }
            const QString parent =
                record.holds(ItemRecord::ParentId) && record.parent_id ? *record.parent_id : QString();
            QString parent_found = parent;
            const int* parent_depth = parent.isEmpty() ? nullptr : depth.find(parent);
            // A record that names itself as parent ends here too, because its own identifier is
            // inserted only at the end of the pass.
            if (!parent.isEmpty() && !parent_depth) {
                warnings << QString("item %1: parent %2 is not restored before it; it becomes a root")
                                .arg(id, parent);
                parent_found.clear();
            } else if (parent == id) {
                parent_found.clear();
            }
            // parent_depth can be read here because a parent that was not found has been cleared
            // above. A root kind counts as level 0 but still passes its parent identifier on to
            // on_item.
            int level = parent_found.isEmpty() || ItemKinds::is_root(kind) ? 0 : *parent_depth + 1;
            // A child of a level 63 record gets level 64 and stays; a child of that one would get
            // 65, so it restarts at 0 and its own children count from 1.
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

// Tries f00000, f00001 and so on until one is unused, so a check of the same file names the same
// replacements each time.
QString fresh_check_id(const Walk& walk) {
    for (int n = 0;; ++n) {
        const QString id = QString("%1").arg(0xf00000 + n, 6, 16, QChar('0'));
        if (!walk.seen(id))
            return id;
    }
}
} // namespace

QStringList ProjectLoader::check(const ProjectData& data) {
    Walk walk;
    walk.items(
        data, [](const ItemRecord&, const QString&, const QString&) {},
        [&walk] { return fresh_check_id(walk); });
    // Null is an error for the connections, whereas Walk::items objects only to Other for the
    // items.
    if (data.connections_list == ProjectData::List::Other || data.connections_list == ProjectData::List::Null)
        walk.errors << "\"connections_list\" is not a list";
    int index = 0;
    for (const ConnectionRecord& c : data.connections) {
        ++index;
        if (!c.is_object) {
            walk.errors << QString("connection record %1 is not an object").arg(index);
            continue;
        }
        // Needs the finished item pass. The ends are compared with final identifiers, so a
        // connection that names an identifier the walk had to replace is reported as well, unless
        // another record holds it.
        if (!walk.seen(c.from) || !walk.seen(c.to))
            walk.warnings << QString("connection %1 names a missing item; it is dropped")
                                 .arg(c.connection_id.isEmpty() ? QString::number(index) : c.connection_id);
    }
    return walk.errors + walk.warnings;
}

ProjectLoader::Result ProjectLoader::walk(const ProjectData& data, const OnItem& on_item,
                                          const FreshId& fresh_id) {
    Result result;
    Walk walk;
    // The caller's generator gets a test bound to this walk, so it can avoid the identifiers taken
    // up to the current record. Result::connections stays 0 here.
    walk.items(
        data,
        [&](const ItemRecord& record, const QString& id, const QString& parent_id) {
            ++result.items;
            on_item(record, id, parent_id);
        },
        [&] { return fresh_id([&walk](const QString& id) { return walk.seen(id); }); });
    result.errors = walk.errors;
    result.warnings = walk.warnings;
    return result;
}

ProjectLoader::Result ProjectLoader::restore(const ProjectData& data, DesignScene& scene) {
    return StagedOpen(data, scene).finish();
}
