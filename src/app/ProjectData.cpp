/*
 * Splits an already parsed JSON document into item records, connection records and a shell with
 * the other top-level members, following the same key rules as the reader of project files.
 */
#include "app/ProjectData.h"

using nlohmann::ordered_json;

ProjectData ProjectData::from_json(const ordered_json& document) {
    ProjectData data;
    // Anything but an object gives the default data, with both lists Missing.
    if (!document.is_object())
        return data;
    auto kind_of = [](const ordered_json& v) {
        // Missing is not among the answers: it is the default that remains when the key never
        // turns up.
        return v.is_array() ? List::Array : v.is_null() ? List::Null : List::Other;
    };
    for (auto it = document.begin(); it != document.end(); ++it) {
        const ordered_json& v = it.value();
        if (it.key() == "items") {
            data.items_list = kind_of(v);
            data.items.clear();
            if (v.is_array())
                for (const ordered_json& r : v)
                    data.items.push_back(ItemRecord::from_json(r));
            data.shell[it.key()] = ordered_json::array();
        } else if (it.key() == "connections_list") {
            data.connections_list = kind_of(v);
            data.connections.clear();
            if (v.is_array())
                for (const ordered_json& r : v)
                    data.connections.push_back(ConnectionRecord::from_json(r));
            data.shell[it.key()] = ordered_json::array();
        } else {
            data.shell[it.key()] = v;
        }
    }
    return data;
}
