#pragma once

#include "canvas/ConnectionRecord.h"
#include "canvas/ItemRecord.h"

#include <nlohmann/json.hpp>

#include <vector>

// A project file as read: the item and connection records, and the other top-level
// members kept as JSON to be written back unchanged.
struct ProjectData {
    enum class List { Missing, Null, Array, Other };

    // Every top-level member in file order; "items" and "connections_list" stand in it as
    // empty arrays (their records are below), so a save keeps the file's key order.
    nlohmann::ordered_json shell = nlohmann::ordered_json::object();
    std::vector<ItemRecord> items;
    std::vector<ConnectionRecord> connections;
    List items_list = List::Missing;
    List connections_list = List::Missing;

    // The same from a parsed document (tests, the fuzzer, the clipboard of old).
    static ProjectData from_json(const nlohmann::ordered_json& document);
};
