/*
 * Fills a connection record from JSON one member at a time, ignoring unknown names and values of
 * the wrong type. Input that is not an object gives the defaults with `is_object` false, so
 * callers can tell it from an empty object.
 */
#include "canvas/ConnectionRecord.h"

#include <algorithm>
#include <cmath>

void ConnectionRecord::set(std::string_view name, const FieldValue& v) {
    using T = FieldValue::Type;
    auto text = [&](QString& field) {
        if (v.type == T::String)
            field = QString::fromUtf8(v.text.data(), qsizetype(v.text.size()));
    };
    if (name == "connection_id")
        text(connection_id);
    else if (name == "from")
        text(from);
    else if (name == "to")
        text(to);
    else if (name == "line_color")
        text(line_color);
    else if (name == "line_width" && v.type == T::Int)
        line_width = int(std::clamp<long long>(v.integer, 0, 100));
    else if (name == "line_style" && v.type == T::Int)
        line_style = int(std::clamp<long long>(v.integer, 0, 6));
    else if (name == "straight_len" && v.is_number() && std::isfinite(v.number()))
        straight_len = std::clamp(v.number(), -10000.0, 10000.0);
}

ConnectionRecord ConnectionRecord::from_json(const nlohmann::ordered_json& record) {
    ConnectionRecord r;
    if (!record.is_object()) {
        r.is_object = false;
        return r;
    }
    for (auto it = record.begin(); it != record.end(); ++it)
        r.set(it.key(), FieldValue::of(it.value()));
    return r;
}
