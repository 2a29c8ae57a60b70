/*
 * Holds a picture of the design, one entry for each item and each connection with both ends
 * attached, and finds what changed by comparing it with the scene. Entries and scene are both
 * sorted by place number, so a single walk over the two finds what is gone, new or altered.
 * capture fills the picture afresh, update reports the differences and then brings the picture up
 * to the scene, and differs only answers whether there are differences. digest works from the
 * picture, not from the scene. Anything that alters the entries must keep them in ascending place
 * order.
 */
#include "app/DesignShadow.h"

#include "app/ProjectWriter.h"

#include "canvas/BaseItem.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DesignScene.h"
#include "canvas/NodeItem.h"
#include "canvas/SaveOrder.h"
#include "core/ParallelRanges.h"

#include <QHash>

#include <iterator>
#include <map>
#include <mutex>
#include <utility>

using nlohmann::ordered_json;

namespace {
// Texts taken from an item share its buffer until either side changes.
bool same(const QString& a, const QString& b) {
    // Shared texts are settled by address and length without reading a character; the full
    // comparison runs only for the rest.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

QStringList ids_of(const QList<BaseItem*>& items) {
    QStringList ids;
    ids.reserve(items.size());
    for (const BaseItem* item : items)
        ids.append(item->item_id());
    return ids;
}

// Both lists must have the same length, as ids is indexed without a check. shows ensures this by
// comparing the child pointers first: the ids were taken from that same list.
bool same_children(const QList<BaseItem*>& children, const QStringList& ids) {
    for (qsizetype k = 0; k < children.size(); ++k)
        if (!same(children[k]->item_id(), ids[k]))
            return false;
    return true;
}

// Must hold before link_of or shows is given a connection, since both follow the two ends to their
// items without testing them.
bool saved(const ConnectionItem& c) {
    return c.start_node && c.end_node && c.start_node->owner_item() && c.end_node->owner_item();
}

// How the elements of the scene (by place) differ from the picture's entries (by place).
template <typename T> struct Diff {
    std::vector<std::pair<std::size_t, const T*>> changed; // same place, other fields
    // Indices into the entries, ascending because the walk meets them in order; apply_to relies on
    // that.
    std::vector<std::size_t> gone;
    std::vector<std::pair<quint64, const T*>> fresh;

    bool empty() const { return changed.empty() && gone.empty() && fresh.empty(); }

    // One pass over both in order. `counts` leaves elements out of the picture, `look`
    // says whether an element that stayed in its place may have changed.
    template <typename Entry, typename Counts, typename Look, typename Shows>
    static Diff of(const std::vector<Entry>& entries, const std::map<quint64, T*>& now, Counts counts,
                   Look look, Shows shows) {
        // With entries at places 1, 2, 4 and elements at 1, 4, 5, places 1 and 4 are compared, 2
        // is gone and 5 is fresh.
        Diff d;
        std::size_t i = 0;
        auto it = now.begin();
        while (i < entries.size() || it != now.end()) {
            // Skipped before any place is compared, so a connection that lost an end counts as
            // gone although it is still in the scene.
            if (it != now.end() && !counts(*it->second)) {
                ++it;
            } else if (it == now.end() || (i < entries.size() && entries[i].order < it->first)) {
                d.gone.push_back(i++);
            } else if (i == entries.size() || it->first < entries[i].order) {
                d.fresh.emplace_back(it->first, it->second);
                ++it;
            } else {
                // Another object at the same place is a removal plus an addition. The old object
                // is compared by address alone, as it may have been deleted since.
                if (entries[i].object != it->second) {
                    d.gone.push_back(i);
                    d.fresh.emplace_back(it->first, it->second);
                } else if (look(it->second) && !shows(entries[i], *it->second)) {
                    d.changed.emplace_back(i, it->second);
                }
                ++i, ++it;
            }
        }
        return d;
    }

    // The entries take the scene's elements: `make` builds one.
    template <typename Entry, typename Make> void apply_to(std::vector<Entry>& entries, Make make) const {
        // Done first, while the indices still fit; the merge below shifts them. Changes that stay
        // in place need no new list.
        for (const auto& [k, element] : changed)
            entries[k] = make(entries[k].order, element);
        if (gone.empty() && fresh.empty())
            return;
        std::vector<Entry> next;
        next.reserve(entries.size() - gone.size() + fresh.size());
        std::size_t g = 0, f = 0;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (g < gone.size() && gone[g] == k) {
                ++g;
                continue;
            }
            // New elements go in ahead of the first kept entry with a higher place. From places 1,
            // 2, 4 with index 1 gone and 2 and 5 fresh, the result is 1, the new 2, 4, and then 5
            // from the loop after this one.
            for (; f < fresh.size() && fresh[f].first < entries[k].order; ++f)
                next.push_back(make(fresh[f].first, fresh[f].second));
            next.push_back(std::move(entries[k]));
        }
        for (; f < fresh.size(); ++f)
            next.push_back(make(fresh[f].first, fresh[f].second));
        entries = std::move(next);
    }
};
} // namespace

// Children are kept both as pointers, for a quick comparison, and as ids, which can still be
// reported once the child objects are gone.
DesignShadow::Entry DesignShadow::entry_of(quint64 order, const BaseItem* item) {
    // made in place: a record made empty first would have a list to free
    return Entry{order,
                 item,
                 item->get_record(),
                 item->color,
                 item->parent_base_item(),
                 item->children,
                 ids_of(item->children)};
}

// Every field the record is made of, cheapest first; the colour is held as a colour, so
// no name has to be formed.
bool DesignShadow::shows(const Entry& e, const BaseItem& item) {
    const ItemRecord& r = e.record;
    const BaseItem* parent = item.parent_base_item();
    if (e.parent != parent || r.line != item.line || r.item_lock != item.item_lock ||
        r.item_suppress != item.item_suppress || r.g_flag != item.g_flag || r.r_flag != item.r_flag ||
        r.is_folded != item.is_folded || r.x != double(item.pos().x()) || r.y != double(item.pos().y()) ||
        e.color != item.color || e.children != item.children)
        return false;
    if (!same(r.item_id, item.item_id()) || !same(r.code, item.code) || !same(r.title, item.title) ||
        !same(r.path, item.path) || !same(r.module_id, item.module_id) ||
        !same(r.item_type, item.item_type) || !same(r.docstring, item.docstring) ||
        !same(r.item_modifire, item.item_modifire) || !same(r.comment, item.comment) ||
        !same(r.item_tag, item.item_tag) || !same(r.created_at, item.created_at) ||
        !same(r.author, item.author) || !same(r.revision, item.revision) ||
        !same(r.icon_text, item.icon_text) || !same(r.layout, item.layout) ||
        !same(r.package_path, item.package_path))
        return false;
    // Mirrors how the id is kept: under a parent item the record must name that parent's current
    // id, otherwise it must equal the item's own parent_id, empty or not.
    if (parent ? !r.parent_id || !same(*r.parent_id, parent->item_id()) : r.parent_id != item.parent_id)
        return false;
    // The same child objects may have been given new ids, which the pointer comparison above
    // cannot notice.
    return r.todo_list == item.todo_list && same_children(item.children, e.child_ids);
}

DesignShadow::Link DesignShadow::link_of(quint64 order, const ConnectionItem* c) {
    // The plain fields are kept beside the JSON record so that shows can compare a connection
    // without building its JSON again.
    Link link;
    link.order = order;
    link.object = c;
    link.id = c->connection_id;
    link.from = c->start_node->owner_item()->item_id();
    link.to = c->end_node->owner_item()->item_id();
    link.color = c->line_color;
    link.width = c->line_width;
    link.style = int(c->line_style);
    link.straight = double(c->straight_len);
    link.record = c->get_connection_data();
    return link;
}

bool DesignShadow::shows(const Link& link, const ConnectionItem& c) {
    return link.width == c.line_width && link.style == int(c.line_style) &&
           link.straight == double(c.straight_len) && link.color == c.line_color &&
           same(link.id, c.connection_id) && same(link.from, c.start_node->owner_item()->item_id()) &&
           same(link.to, c.end_node->owner_item()->item_id());
}

QString DesignShadow::digest(const ordered_json& project_dict) const {
    // Item pointers serve as lookup keys here; the values come from the entries, so the digest
    // describes the design as last pictured even if the scene has moved on.
    QHash<const BaseItem*, const Entry*> entry_of_item;
    entry_of_item.reserve(qsizetype(items_.size()));
    std::vector<const BaseItem*> in_scene_order;
    in_scene_order.reserve(items_.size());
    for (const Entry& e : items_) {
        entry_of_item.insert(e.object, &e);
        in_scene_order.push_back(e.object);
    }
    // Gives null for an item outside the picture. The size, height and parent lookups below rely
    // on being asked about pictured items, while the children lookup allows for others.
    auto entry = [&entry_of_item](const BaseItem* item) { return entry_of_item.value(item); };
    const std::vector<const BaseItem*> saved = save_order(
        in_scene_order, [&](const BaseItem* item) { return entry(item)->record.path.size(); },
        [&](const BaseItem* item) { return entry(item)->record.y; },
        [&](const BaseItem* item) { return entry(item)->parent; },
        [&](const BaseItem* parent) -> const QList<BaseItem*>& {
            // Static because the lambda returns a reference, which must outlive the call.
            static const QList<BaseItem*> none;
            const Entry* e = entry(parent);
            return e ? e->children : none; // a parent outside the picture keeps its slots as sorted
        });
    std::vector<const ItemRecord*> records;
    records.reserve(saved.size());
    for (const BaseItem* item : saved)
        if (const Entry* e = entry(item))
            records.push_back(&e->record);
    std::vector<const ordered_json*> links;
    links.reserve(links_.size());
    // Pointers into the picture, not copies, so the entries must stay put until the digest is
    // taken.
    for (const Link& link : links_)
        links.push_back(&link.record);
    return ProjectWriter::digest(project_dict, records, links);
}

void DesignShadow::clear() {
    items_.clear();
    links_.clear();
}

void DesignShadow::capture(const DesignScene& scene) {
    clear();
    std::vector<std::pair<quint64, const BaseItem*>> order;
    // Copied into a vector because the ranges below need access by index, which a map does not
    // give.
    order.reserve(scene.scene_order().size());
    for (const auto& placed : scene.scene_order())
        order.emplace_back(placed);
    // the entries only read their items (and share their texts): a large design's are
    // taken on a few threads while this one waits, each range into a list of its own
    std::mutex parts_lock;
    // Keyed by the first index of the range, so the parts join in scene order whichever thread
    // ends first: a range starting at 5000 that finishes early still comes after the one starting
    // at 0.
    std::map<size_t, std::vector<Entry>> parts;
    ParallelRanges::run(order.size(), 4096, [&](size_t from, size_t to) {
        std::vector<Entry> part;
        part.reserve(to - from);
        for (size_t k = from; k < to; ++k)
            part.push_back(entry_of(order[k].first, order[k].second));
        // Held only while the finished part is handed over; building it needs no lock, as each
        // range fills its own list.
        const std::lock_guard<std::mutex> hold(parts_lock);
        parts.emplace(from, std::move(part));
    });
    items_.reserve(order.size());
    for (auto& [from, part] : parts) {
        std::move(part.begin(), part.end(), std::back_inserter(items_));
        // Releases the emptied list at once instead of keeping all parts until the end.
        part = {};
    }
    for (const auto& [order, c] : scene.connection_order())
        if (saved(*c))
            links_.push_back(link_of(order, c));
}

// `looked` narrows only the field comparison of items that kept their place; null means all of
// them. Items that came or went, and all connections, are found regardless.
DesignChange DesignShadow::update(const DesignScene& scene, const QSet<const BaseItem*>* looked,
                                  const std::function<void()>& before_change) {
    DesignChange change;
    bool told = false;
    // Items and connections may both differ, yet the callback runs at most once, and before the
    // picture takes anything over. It can run even when the returned change ends up empty, since
    // some differences do not reach the records.
    const std::function<void()> once = [&] {
        if (!told && before_change)
            before_change();
        told = true;
    };
    _update_items(scene, looked, change, once);
    _update_links(scene, change, once);
    return change;
}

namespace {
bool counts_every(const BaseItem&) {
    return true;
}
// Takes a plain pointer so that one function fits both items and connections.
bool look_at_every(const void*) {
    return true;
}
} // namespace

// Runs the same comparison as update but leaves the picture alone. Connections are compared only
// if the items show no difference.
bool DesignShadow::differs(const DesignScene& scene) const {
    auto item_shows = [](const Entry& e, const BaseItem& item) { return shows(e, item); };
    auto link_shows = [](const Link& link, const ConnectionItem& c) { return shows(link, c); };
    return !Diff<BaseItem>::of(items_, scene.scene_order(), counts_every, look_at_every, item_shows)
                .empty() ||
           !Diff<ConnectionItem>::of(links_, scene.connection_order(), saved, look_at_every, link_shows)
                .empty();
}

void DesignShadow::_update_items(const DesignScene& scene, const QSet<const BaseItem*>* looked,
                                 DesignChange& change, const std::function<void()>& before_change) {
    const Diff<BaseItem> d = Diff<BaseItem>::of(
        items_, scene.scene_order(), counts_every,
        [looked](const BaseItem* item) { return !looked || looked->contains(item); },
        [](const Entry& e, const BaseItem& item) { return shows(e, item); });
    if (d.empty())
        return;
    // Has to come before apply_to, so the callback still sees the old picture.
    before_change();
    // A null `before` means a new item, a null `now` a removed one.
    auto add = [&change](const Entry* before, const BaseItem* now, quint64 now_order) {
        DesignChange::Item item;
        if (before) {
            item.before = before->record;
            item.order_before = before->order;
        }
        if (now) {
            item.after = now->get_record();
            item.order_after = now_order;
        }
        // Child lists are reported apart from the records. If a parent's list goes from a, b to a,
        // b, c and nothing else about it changes, it gets a children entry but no item entry.
        QStringList kids_before = before ? before->child_ids : QStringList();
        QStringList kids_after = now ? ids_of(now->children) : QStringList();
        if (kids_before != kids_after)
            change.children.push_back({before ? before->record.item_id : QString(),
                                       now ? now->item_id() : QString(), std::move(kids_before),
                                       std::move(kids_after)});
        // Leaves out items whose place and record are unchanged, such as one noticed only because
        // its children differ.
        const bool same_record = before && now && item.order_before == item.order_after &&
                                 item.before->to_json() == item.after->to_json();
        if (!same_record)
            change.items.push_back(std::move(item));
    };
    // an item that left the scene order and came back (taken out and put in again) is one
    // item whose place changed
    QHash<QString, std::size_t> fresh_by_id;
    // If two new elements share an id, the later one is found by it and the other is reported as
    // new.
    for (std::size_t f = 0; f < d.fresh.size(); ++f)
        fresh_by_id.insert(d.fresh[f].second->item_id(), f);
    std::vector<bool> matched(d.fresh.size(), false);
    for (std::size_t g : d.gone) {
        auto f = fresh_by_id.find(items_[g].record.item_id);
        // An item gone from place 3 and back at place 9 becomes one entry with both sides and both
        // places, so a restore keeps its object instead of deleting and rebuilding it. Each new
        // element is matched once; a second gone entry with the same id is reported as removed.
        if (f != fresh_by_id.end() && !matched[*f]) {
            matched[*f] = true;
            add(&items_[g], d.fresh[*f].second, d.fresh[*f].first);
        } else {
            add(&items_[g], nullptr, 0);
        }
    }
    for (std::size_t f = 0; f < d.fresh.size(); ++f)
        if (!matched[f])
            add(nullptr, d.fresh[f].second, d.fresh[f].first);
    for (const auto& [k, item] : d.changed)
        add(&items_[k], item, items_[k].order);
    // Comes last, because the loops above read items_ by the old indices.
    d.apply_to(items_, entry_of);
}

void DesignShadow::_update_links(const DesignScene& scene, DesignChange& change,
                                 const std::function<void()>& before_change) {
    const Diff<ConnectionItem> d =
        Diff<ConnectionItem>::of(links_, scene.connection_order(), saved, look_at_every,
                                 [](const Link& link, const ConnectionItem& c) { return shows(link, c); });
    if (d.empty())
        return;
    before_change();
    // Connections are not matched by id: one that moved to another place is reported as a removal
    // and an addition.
    for (std::size_t g : d.gone)
        change.links.push_back({links_[g].record, std::nullopt, links_[g].order});
    for (const auto& [order, c] : d.fresh)
        change.links.push_back({std::nullopt, c->get_connection_data(), order});
    for (const auto& [k, c] : d.changed) {
        ordered_json now = c->get_connection_data();
        // A field may differ without altering the saved data. No change is reported then, but the
        // picture still takes the new field below.
        if (now != links_[k].record)
            change.links.push_back({links_[k].record, std::move(now), links_[k].order});
    }
    d.apply_to(links_, link_of);
}
