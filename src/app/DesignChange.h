#pragma once

#include "canvas/ItemRecord.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// What one change of the design touched, and nothing else: the records of the items and
// connections it changed, with their places in the scene order, and the children order of
// the parents it changed. Everything outside it is equal before and after, so undo and
// redo put back only these parts.
struct DesignChange {
    struct Item {
        std::optional<ItemRecord> before, after; // none: the item is not there
        quint64 order_before = 0, order_after = 0;
    };
    // The identifiers of a parent's children in order (its identifier on each side).
    struct Children {
        QString parent_before, parent_after;
        QStringList before, after;
    };
    struct Link {
        std::optional<nlohmann::ordered_json> before, after;
        quint64 order = 0; // a connection keeps its place while it lives
    };

    std::vector<Item> items;
    std::vector<Children> children;
    std::vector<Link> links;

    bool empty() const { return items.empty() && children.empty() && links.empty(); }
    // One side as a document of the changed records only ("items", "connections_list").
    nlohmann::ordered_json document(bool after) const;
};
