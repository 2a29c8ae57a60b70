#pragma once

#include <QHash>

#include <algorithm>
#include <vector>

// The order a design's items are written in: shorter paths first, then from top to bottom
// (ties keep scene order). Siblings then take their parent's slots in children order: the
// y of a folded parent's hidden children is stale, and the file order is the order they
// come back in. Works on the items themselves and on pictures of them alike: `Key` names
// an item, `path_length(key)`, `y(key)`, `parent(key)` (a null key for none) and
// `children(parent)` (in order) describe it.
template <typename Key, typename PathLength, typename Y, typename Parent, typename Children>
std::vector<Key> save_order(const std::vector<Key>& scene_order, PathLength path_length, Y y, Parent parent,
                            Children children) {
    struct Entry {
        qsizetype path_length;
        double y;
        Key key;
    };
    std::vector<Entry> entries;
    entries.reserve(scene_order.size());
    for (const Key& key : scene_order)
        entries.push_back({path_length(key), double(y(key)), key});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.path_length != b.path_length)
            return a.path_length < b.path_length;
        return a.y < b.y;
    });
    QHash<Key, std::vector<size_t>> sibling_slots;
    for (size_t i = 0; i < entries.size(); ++i)
        if (const Key p = parent(entries[i].key))
            sibling_slots[p].push_back(i);
    for (auto it = sibling_slots.cbegin(); it != sibling_slots.cend(); ++it) {
        const auto& kids = children(it.key());
        if (size_t(kids.size()) != it.value().size())
            continue;
        for (size_t k = 0; k < it.value().size(); ++k)
            entries[it.value()[k]].key = kids[qsizetype(k)];
    }
    std::vector<Key> out;
    out.reserve(entries.size());
    for (const Entry& e : entries)
        out.push_back(e.key);
    return out;
}
