#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <set>
#include <string>

class QWidget;
class Settings;

// A window that can take the canvas keys of the settings (zoom, scroll, grid, snapping).
class CanvasSettingsTarget {
public:
    virtual ~CanvasSettingsTarget() = default;
    virtual void apply_canvas_settings(const Settings& settings) = 0;
};

// The user's preferences and remembered paths, backed by "settings.json".
class Settings {
public:
    // A store backed by `file_path`, read once now. The program uses the one of get_settings().
    explicit Settings(const QString& file_path);

    // The default table, a fresh copy each time.
    static nlohmann::ordered_json _defaults();
    // "settings.json" in the program's folder when it is writable, else in the user's
    // configuration folder.
    static QString default_file_path();

    QVariant get(const QString& key, const QVariant& fallback = QVariant()) const;
    QString get_string(const QString& key) const;
    int get_int(const QString& key) const;
    double get_double(const QString& key) const;
    bool get_bool(const QString& key) const;
    // The stored colour of "color_<kind>", or an invalid colour when none is stored.
    QColor kind_color(const QString& kind) const;

    // Stores in memory; a value that differs from the stored one marks the key as changed.
    void set(const QString& key, const QVariant& value);
    // The whole map becomes the default table again (colour keys and remembered paths go too).
    void reset_to_defaults();
    // Writes the keys this store changed, merged into what the file holds now: another
    // instance's preferences saved meanwhile stay in the file, but not in this store's
    // memory (a running window never takes another one's look).
    bool save();
    // Style sheet and font for the theme; canvas keys into `window` when it has a canvas.
    void apply(QWidget* window = nullptr) const;

    static QString style_sheet(const QString& theme);
    // Kept at hand: items ask it on every paint.
    bool dark_theme() const { return dark_; }
    // The default grid colour of a theme: light lines on the light canvas, dark on the dark one.
    static QString default_grid_color(const QString& theme);
    // The stored grid colour; the light default is read as the dark default in the dark theme,
    // so switching themes never leaves glaring lines on a dark canvas.
    QColor grid_color() const;

    const nlohmann::ordered_json& data() const { return data_; }
    QString file_path() const { return file_path_; }
    // True when the file existed but could not be used; the next save keeps it as ".bad".
    bool file_was_unreadable() const { return unreadable_; }

private:
    void _load();
    void _take_from_file(const nlohmann::ordered_json& parsed, nlohmann::ordered_json& into) const;
    nlohmann::ordered_json data_;
    std::set<std::string> changed_; // keys set or removed since the last save
    bool reset_ = false;            // reset to the defaults since the last save
    bool dark_ = false;             // "theme" is "dark"
    void _note_theme();
    QString file_path_;
    bool unreadable_ = false;
};

Settings& get_settings();

// Helpers between QVariant and JSON values, shared by the stores of the program.
nlohmann::ordered_json variant_to_json(const QVariant& v);
QVariant json_to_variant(const nlohmann::ordered_json& j);
