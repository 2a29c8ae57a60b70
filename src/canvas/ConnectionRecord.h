#pragma once

#include "canvas/ItemRecord.h"

#include <QString>

#include <nlohmann/json.hpp>

// One connection as a project file or an undo record holds it. Values of the wrong type
// leave the defaults.
struct ConnectionRecord {
    QString connection_id, from, to, line_color;
    int line_width = 2;
    int line_style = 1;
    double straight_len = 25;
    bool is_object = true;

    // Takes the member `name` when it is one of the record's keys.
    void set(std::string_view name, const FieldValue& value);
    static ConnectionRecord from_json(const nlohmann::ordered_json& record);
};
