#pragma once

#include <QColor>
#include <QHash>
#include <QString>

#include <memory>

// Background and text colour of the 23 colour keys, with the "color_<key>" settings
// applied to the backgrounds. Items created under the same settings share one map.
class ColorMap {
public:
    struct Entry {
        QColor bg;
        QColor fg;
    };

    // The map for the current settings; built once and shared until `invalidate`.
    static std::shared_ptr<const ColorMap> shared();
    // The next `shared` reads the settings again (they changed, or a project opens).
    static void invalidate();

    // The entry of a key; a key missing from the map falls back to a neutral dark look.
    Entry entry(const QString& key) const;
    bool contains(const QString& key) const { return entries_.contains(key); }

    // "#rrggbb", as QColor::name gives it, without its formatting cost: records and the
    // digest name the colour of every item, and items of one kind share it.
    static QString name_of(const QColor& color);

private:
    ColorMap();
    QHash<QString, Entry> entries_;
};
