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

void ColorMap::invalidate() { cached().reset(); }

ColorMap::Entry ColorMap::entry(const QString& key) const {
    auto it = entries_.constFind(key);
    if (it != entries_.constEnd())
        return *it;
    return {QColor(60, 60, 60), QColor(245, 247, 250)};
}
