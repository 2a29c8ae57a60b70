/*
 * Builds the colour table of the item kinds once, from the built-in defaults with valid custom
 * backgrounds laid over them, and hands the same read-only table to each caller. Invalidating
 * clears only the shared pointer: holders keep their table, and the next request builds a new one.
 */
#include "canvas/ColorMap.h"

#include "canvas/ItemKinds.h"
#include "settings/Settings.h"

namespace {
std::shared_ptr<const ColorMap>& cached() {
    static std::shared_ptr<const ColorMap> map;
    return map;
}
} // namespace

ColorMap::ColorMap() {
    const Settings& settings = get_settings();
    for (const QString& key : ItemKinds::color_keys()) {
        Entry e{ItemKinds::default_background(key), ItemKinds::default_text(key)};
        const QColor custom = settings.kind_color(key);
        if (custom.isValid())
            e.bg = custom;
        entries_.insert(key, e);
    }
}

std::shared_ptr<const ColorMap> ColorMap::shared() {
    auto& map = cached();
    if (!map)
        map.reset(new ColorMap());
    return map;
}

void ColorMap::invalidate() {
    cached().reset();
}

ColorMap::Entry ColorMap::entry(const QString& key) const {
    auto it = entries_.constFind(key);
    if (it != entries_.constEnd())
        return *it;
    return {QColor(60, 60, 60), QColor(245, 247, 250)};
}

QString ColorMap::name_of(const QColor& color) {
    // the last colour named is kept: records come kind after kind
    static thread_local QRgb last_rgb = 0;
    static thread_local QString last_name;
    const QRgb rgb = color.rgb() & 0xffffff;
    // The null test covers the first call, when black would match the initial `last_rgb` of 0 with
    // no name stored.
    if (last_name.isNull() || rgb != last_rgb) {
        static constexpr char hex[] = "0123456789abcdef";
        QChar text[7] = {u'#'};
        // Highest digit first: for 0x0078d7, shift 20 gives '0' and shift 0 gives '7'.
        for (int k = 0; k < 6; ++k)
            text[1 + k] = QLatin1Char(hex[(rgb >> (20 - 4 * k)) & 15]);
        last_rgb = rgb;
        last_name = QString(text, 7);
    }
    return last_name;
}
