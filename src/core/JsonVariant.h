#pragma once

#include <QVariant>

#include <nlohmann/json.hpp>

#include <optional>

// Lets an ordered JSON record travel in a bus payload without losing its key order.
Q_DECLARE_METATYPE(nlohmann::ordered_json)

inline QVariant json_variant(const nlohmann::ordered_json& j) { return QVariant::fromValue(j); }

// The record a payload carries: the ordered JSON itself, or nullopt.
inline std::optional<nlohmann::ordered_json> variant_json(const QVariant& v) {
    if (v.canConvert<nlohmann::ordered_json>() && v.metaType() == QMetaType::fromType<nlohmann::ordered_json>())
        return v.value<nlohmann::ordered_json>();
    return std::nullopt;
}
