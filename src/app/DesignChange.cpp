/*
 * Builds one side of a change as a JSON document. An item or connection missing on that side is
 * left out, so an added item appears only in document(true).
 */
#include "app/DesignChange.h"

using nlohmann::ordered_json;

ordered_json DesignChange::document(bool after) const {
    ordered_json records = ordered_json::array();
    for (const Item& item : items)
        if (const std::optional<ItemRecord>& r = after ? item.after : item.before)
            records.push_back(r->to_json());
    ordered_json doc = ordered_json::object();
    doc["items"] = std::move(records);
    ordered_json connections = ordered_json::array();
    for (const Link& link : links)
        if (const std::optional<ordered_json>& r = after ? link.after : link.before)
            connections.push_back(*r);
    doc["connections_list"] = std::move(connections);
    return doc;
}
