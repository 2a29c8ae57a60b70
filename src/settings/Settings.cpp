/*
 * Keeps the preferences as one JSON object in memory and mirrors it in a file. The constructor
 * starts from the default table and lays the file's values over it; the typed getters then read
 * from memory, and set() records which keys this instance changed. save() reads the file again
 * under a lock and merges by those recorded keys, so several running instances can share one file.
 * apply() pushes theme, font and canvas values to the interface and is separate from saving, so a
 * caller that wants both must call both. The JSON and QVariant converters at the end carry values
 * across the untyped get() and set().
 */
#include "settings/Settings.h"

#include "core/AppPaths.h"
#include "core/AtomicFile.h"
#include "core/MonospaceFont.h"
#include "settings/DefaultAiPrompt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLockFile>
#include <QStandardPaths>
#include <QWidget>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using nlohmann::ordered_json;

namespace {
const char* const SETTINGS_FILE = "settings.json";

// A file value replaces a default only when it has the default's type.
bool same_kind(const ordered_json& def, const ordered_json& value) {
    // Booleans are tested by themselves, so a 1 in the file does not pass for true.
    if (def.is_boolean())
        return value.is_boolean();
    // Needs its own test because the parser stores 12 as unsigned while a default written as 10 is
    // signed. Comparing type() would reject every non-negative integer from the file. A value of
    // 10.5 is still refused for an integer default.
    if (def.is_number_integer())
        return value.is_number_integer();
    // Accepts integers too: a hand-written "zoom_max": 4 is a fair value for the default 5.0.
    if (def.is_number_float())
        return value.is_number();
    if (def.is_string())
        return value.is_string();
    // Reached for arrays, objects and null. Only the outer type is compared, so the elements of a
    // list such as "recent_projects" are not checked here.
    return def.type() == value.type();
}

// Tells whether the folder belongs to the user running the process. Being writable is not enough
// on Unix, where a shared folder may be writable for several accounts.
bool owned_by_user(const QFileInfo& dir) {
#ifdef Q_OS_WIN
    Q_UNUSED(dir);
    return true;
#else
    return dir.ownerId() == ::getuid();
#endif
}

bool is_colour_key(const std::string& key) { return key.rfind("color_", 0) == 0; }

// Demands the leading '#' because QColor also accepts names: "#ff8800" passes, "red" does not.
bool is_colour_text(const ordered_json& value) {
    if (!value.is_string())
        return false;
    const QString text = QString::fromStdString(value.get<std::string>());
    return text.startsWith('#') && QColor::isValidColorName(text);
}
} // namespace

// Besides supplying values, this table decides which keys are read back from the file and with
// which type. A new preference must be added here, or it is written by save() and ignored at the
// next start. Only valid "color_" keys are exempt from that.
ordered_json Settings::_defaults() {
    ordered_json d = ordered_json::object();
    d["theme"] = "light";
    d["font_family"] = "Consolas";
    d["font_size"] = 10;
    d["grid_size"] = 30;
    // Must stay equal to default_grid_color("light"): grid_color() recognises an untouched grid
    // colour by comparing with that text.
    d["grid_color"] = "#e5e5e5";
    d["snap_enabled"] = true;
    d["editor_bg"] = "#1E1E1E";
    d["editor_fg"] = "#D4D4D4";
    d["editor_font_family"] = "Consolas";
    d["editor_font_size"] = 11;
    d["editor_tab_size"] = 4;
    d["line_number_bg"] = "#232327";
    d["line_number_fg"] = "#969696";
    d["autocomplete"] = true;
    // completion that opens by itself after "." or three letters of a name
    d["autocomplete_as_you_type"] = false;
    d["zoom_step"] = 1.15;
    d["zoom_min"] = 0.2;
    // The ".0" matters. Written as 5, the default would be an integer, and same_kind() would then
    // refuse a stored 4.5.
    d["zoom_max"] = 5.0;
    d["scroll_step"] = 30;
    d["last_command_path"] = "";
    d["last_project_path"] = "";
    d["external_editor"] = "sublime";
    d["ai_prompt"] = DEFAULT_AI_PROMPT;
    d["python_interpreter"] = "";
    d["autosave_seconds"] = 60;
    // Starts as an empty array rather than null, so that a stored list has the same type and is
    // accepted.
    d["recent_projects"] = ordered_json::array();
    return d;
}

// Picks the program's folder when all the conditions below hold and otherwise the configuration
// folder. It only builds a path: nothing is created here, save() makes the folder when it is
// needed.
QString Settings::default_file_path() {
    // Test runs never touch a real user's file.
    // Beside the program only in a build tree the user owns: an installed program's folder
    // is shared (or merely happens to be writable) and never holds a user's file.
    if (!QStandardPaths::isTestModeEnabled() && !AppPaths::is_installed()) {
        const QString program_dir = QCoreApplication::applicationDirPath();
        const QFileInfo dir(program_dir);
        if (!program_dir.isEmpty() && dir.isDir() && dir.isWritable() && owned_by_user(dir))
            return QDir(program_dir).filePath(SETTINGS_FILE);
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir(config).filePath(SETTINGS_FILE);
}

// Created on the first call, which also fixes the file path for the rest of the run.
// QCoreApplication should exist by then, since the path depends on it. The object is never
// deleted, so code that runs during static destruction can still use it.
Settings& get_settings() {
    static Settings* settings = new Settings(Settings::default_file_path());
    return *settings;
}

// The defaults must be in data_ before _load() runs, because file values are checked against them.
// _note_theme() follows because loading writes data_ directly and not through set().
Settings::Settings(const QString& file_path) : data_(_defaults()), file_path_(file_path) {
    _load();
    _note_theme();
}

// Refreshes the cached dark_ flag. Code that replaces data_ or its "theme" entry has to call this
// afterwards, or dark_theme() keeps giving the old answer. The type is tested before get_ref(),
// which throws for a value that is not a string.
void Settings::_note_theme() {
    auto it = data_.find("theme");
    dark_ = it != data_.end() && it->is_string() && it->get_ref<const std::string&>() == "dark";
}

namespace {
// Missing and Unreadable are kept apart because only the second leaves something on disk that
// save() must preserve before writing.
enum class DiskState { Missing, Unreadable, Read };

// Parses with exceptions turned off, so broken JSON comes back as a discarded value. An empty file
// and a file whose root is a list both count as Unreadable. `parsed` may be overwritten even then,
// so callers must look at the returned state before using it.
DiskState read_file(const QString& path, ordered_json* parsed) {
    QFile file(path);
    if (!file.exists())
        return DiskState::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return DiskState::Unreadable;
    const QByteArray bytes = file.readAll();
    *parsed = ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    return parsed->is_discarded() || !parsed->is_object() ? DiskState::Unreadable : DiskState::Read;
}
} // namespace

// Only a Read result touches data_. In the other two cases the defaults stay in force, and
// unreadable_ tells a missing file from a damaged one.
void Settings::_load() {
    ordered_json parsed;
    const DiskState state = read_file(file_path_, &parsed);
    unreadable_ = state == DiskState::Unreadable;
    if (state == DiskState::Read)
        _take_from_file(parsed, data_);
}

// Copies acceptable values from `parsed` over `into`, which is data_ itself while loading and a
// temporary copy while saving. The entries already in `into` set the expected types. A key that is
// neither present there nor a valid colour entry is skipped, so it also disappears from the file
// at the next save.
void Settings::_take_from_file(const ordered_json& parsed, ordered_json& into) const {
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        const std::string& key = it.key();
        if (changed_.count(key))
            continue; // this instance's own value wins
        // With the default "font_size" of 10, a stored 12 replaces it, while a stored "12" in
        // quotes is ignored and 10 remains.
        if (into.contains(key)) {
            if (same_kind(into[key], it.value()))
                into[key] = it.value();
        } else if (is_colour_key(key) && is_colour_text(it.value())) {
            // the settings dialog writes these; without reading them back a restart would drop them
            into[key] = it.value();
        }
    }
}

// The fallback is used only when the key is absent. A key that holds null yields an invalid
// QVariant instead.
QVariant Settings::get(const QString& key, const QVariant& fallback) const {
    const std::string k = key.toStdString();
    auto it = data_.find(k);
    if (it == data_.end())
        return fallback;
    return json_to_variant(*it);
}

// Falls back in two steps: the stored value if it is a string, then the default table, then an
// empty string for a key the table lacks. The table is built only when the first step fails, so
// ordinary reads do not pay for it.
QString Settings::get_string(const QString& key) const {
    auto it = data_.find(key.toStdString());
    if (it != data_.end() && it->is_string())
        return QString::fromStdString(it->get<std::string>());
    const ordered_json d = _defaults();
    auto dt = d.find(key.toStdString());
    return dt != d.end() && dt->is_string() ? QString::fromStdString(dt->get<std::string>()) : QString();
}

// Takes any JSON number, so a stored 10.9 is cut to 10. Ends with 0 when neither the store nor the
// defaults hold a number.
int Settings::get_int(const QString& key) const {
    auto it = data_.find(key.toStdString());
    if (it != data_.end() && it->is_number())
        return it->get<int>();
    const ordered_json d = _defaults();
    auto dt = d.find(key.toStdString());
    return dt != d.end() && dt->is_number() ? dt->get<int>() : 0;
}

// An integer is converted, so a stored 4 reads as 4.0.
double Settings::get_double(const QString& key) const {
    auto it = data_.find(key.toStdString());
    if (it != data_.end() && it->is_number())
        return it->get<double>();
    const ordered_json d = _defaults();
    auto dt = d.find(key.toStdString());
    return dt != d.end() && dt->is_number() ? dt->get<double>() : 0.0;
}

bool Settings::get_bool(const QString& key) const {
    auto it = data_.find(key.toStdString());
    if (it != data_.end() && it->is_boolean())
        return it->get<bool>();
    const ordered_json d = _defaults();
    auto dt = d.find(key.toStdString());
    return dt != d.end() && dt->is_boolean() && dt->get<bool>();
}

// The kind is used verbatim in the key: "Static Method" is looked up as "color_Static Method". The
// text is checked again here because set() stores whatever it is given.
QColor Settings::kind_color(const QString& kind) const {
    auto it = data_.find(("color_" + kind).toStdString());
    if (it == data_.end() || !is_colour_text(*it))
        return QColor();
    return QColor(QString::fromStdString(it->get<std::string>()));
}

// Neither the type nor the key is checked. A value whose type differs from the default's is kept
// and saved, but same_kind() rejects it when the file is next read.
void Settings::set(const QString& key, const QVariant& value) {
    const std::string k = key.toStdString();
    ordered_json j = variant_to_json(value);
    auto it = data_.find(k);
    // JSON numbers compare by value, so setting 5 where 5.0 is stored counts as no change and the
    // key stays unmarked.
    if (it != data_.end() && *it == j)
        return; // unchanged: another instance's newer value on disk must not be overwritten
    changed_.insert(k);
    data_[k] = std::move(j);
    if (k == "theme")
        _note_theme();
}

void Settings::reset_to_defaults() {
    reset_ = true; // the next save drops what the file holds besides
    // Runs before data_ is replaced, so that colour keys the default table lacks are recorded as
    // well.
    for (auto it = data_.begin(); it != data_.end(); ++it)
        changed_.insert(it.key());
    data_ = _defaults();
    for (auto it = data_.begin(); it != data_.end(); ++it)
        changed_.insert(it.key());
    _note_theme();
}

// Returns false when the damaged file could not be copied or the write failed. The change marks
// and the reset flag then survive, so a later call tries the same save again.
bool Settings::save() {
    const QFileInfo info(file_path_);
    // The lock file lies in the same folder, so the folder has to exist before the lock is taken.
    QDir().mkpath(info.absolutePath());
    // two instances saving at once: the second merges into what the first wrote
    QLockFile lock(file_path_ + ".lock");
    // Waits up to two seconds. The file is read after this point so that the merge starts from
    // what another instance has just written. The lock is released when the function returns,
    // whichever way it leaves.
    lock.tryLock(2000);
    ordered_json on_disk;
    const DiskState state = read_file(file_path_, &on_disk);
    // What other instances saved since we read the file stays in the file, except the keys
    // we changed; it is not taken into memory, so this window keeps its own look.
    ordered_json out = data_;
    // Suppose this instance changed "theme" and another has saved "grid_size": 40 meanwhile. `out`
    // keeps our theme, takes the 40 from disk, and data_ still holds its old grid size. After a
    // reset the merge is left out, since it would bring back the colours just dropped.
    if (state == DiskState::Read && !reset_) {
        _take_from_file(on_disk, out);
    } else if (state == DiskState::Unreadable) {
        // never replace a file we could not read without keeping it
        const QString bad = file_path_ + ".bad";
        // QFile::copy() does not overwrite an existing file, so an older copy has to go first.
        // Only the latest damaged file is kept.
        QFile::remove(bad);
        if (!QFile::copy(file_path_, bad))
            return false;
    }
    unreadable_ = false;
    // The replace handler swaps invalid UTF-8 for the replacement character. With the default
    // handler dump() would throw and nothing would be saved.
    const std::string text = out.dump(4, ' ', false, ordered_json::error_handler_t::replace);
    // The writer's result is empty on success; anything else counts as failure.
    if (!AtomicFile::write(file_path_, QByteArray::fromStdString(text)).isEmpty())
        return false;
    // Cleared only after a successful write. From here on, a newer value that another instance
    // saves for these keys wins in the file until this one changes them again.
    changed_.clear();
    reset_ = false;
    return true;
}

// Any theme other than "dark" is treated as light, as in style_sheet().
QString Settings::default_grid_color(const QString& theme) {
    return theme == "dark" ? "#3a3a3a" : "#e5e5e5";
}

QColor Settings::grid_color() const {
    const QString stored = get_string("grid_color");
    if (!QColor::isValidColorName(stored))
        return QColor("#DCDCDC");
    // A stored "#E5E5E5" is returned as "#3a3a3a" in the dark theme, while a chosen "#ff0000"
    // comes back unchanged. The stored text is not modified, so the light theme still finds its
    // own default.
    if (dark_theme() && stored.compare(default_grid_color("light"), Qt::CaseInsensitive) == 0)
        return QColor(default_grid_color("dark"));
    return QColor(stored);
}

QString Settings::style_sheet(const QString& theme) {
    if (theme == "dark") {
        // The sheet goes through QString::arg(), so a new percent sign followed by a digit would
        // be taken for a placeholder. Selectors with '#' match widget object names, which must
        // stay in step with the code that sets them.
        return QString(R"(
QMainWindow, QWidget { background-color: #1E1E1E; color: #D4D4D4; }
QMenuBar, QToolBar, QStatusBar { background-color: #2D2D2D; color: #D4D4D4; }
QToolBar { border: none; }
QDockWidget { background-color: #2D2D2D; color: #D4D4D4; }
QDockWidget::title { background-color: #2D2D2D; padding: 4px; }
QMenuBar::item { background: transparent; padding: 4px 8px; }
QMenuBar::item:selected { background-color: #3E3E42; }
QMenu { background-color: #252526; color: #D4D4D4; border: 1px solid #3C3C3C; }
QMenu::item { padding: 5px 24px 5px 30px; }
QMenu::icon { padding-left: 8px; }
QMenu::item:selected { background-color: #094771; color: #FFFFFF; }
QMenu::item:disabled { color: #6D6D6D; }
QMenu::separator { height: 1px; background: #3C3C3C; margin: 4px 8px; }
QToolButton:hover { background-color: #3E3E42; border-radius: 3px; }
QToolButton:checked { background-color: #094771; border-radius: 3px; }
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {
    background-color: #252526; color: #D4D4D4; border: 1px solid #3C3C3C;
    selection-background-color: #264F78; selection-color: #FFFFFF; }
QLineEdit:read-only { background-color: #2D2D2D; color: #BBBBBB; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 1px solid #0078D4; }
QComboBox QAbstractItemView { background-color: #252526; color: #D4D4D4;
    selection-background-color: #094771; }
QSpinBox::up-button, QDoubleSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::down-button {
    subcontrol-origin: border; width: 16px; background-color: #333337; border-left: 1px solid #3C3C3C; }
QSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-position: top right; }
QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-position: bottom right; }
QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover, QSpinBox::down-button:hover,
QDoubleSpinBox::down-button:hover { background-color: #3E3E42; }
QPushButton { background-color: #333337; color: #D4D4D4; border: 1px solid #454545;
    border-radius: 3px; padding: 4px 12px; }
QPushButton:hover { background-color: #3E3E42; }
QPushButton:pressed { background-color: #094771; }
QPushButton:default { border: 1px solid #0078D4; }
QPushButton:disabled { color: #6D6D6D; }
QPushButton#reset_color_button { padding: 2px 0; font-size: 15px; }
QTabWidget::pane { border: 1px solid #3C3C3C; }
QTabBar::tab { background-color: #2D2D2D; color: #BBBBBB; padding: 5px 10px; border: 1px solid #3C3C3C; }
QTabBar::tab:selected { background-color: #1E1E1E; color: #FFFFFF; border-bottom-color: #1E1E1E; }
QTabBar::tab:hover { background-color: #3E3E42; }
QHeaderView::section { background-color: #2D2D2D; color: #D4D4D4; border: none;
    border-right: 1px solid #3C3C3C; padding: 4px; }
QTreeView, QListView, QTableView { background-color: #1E1E1E; color: #D4D4D4;
    alternate-background-color: #252526; }
QScrollBar:vertical { background: #1E1E1E; width: 12px; margin: 0; }
QScrollBar:horizontal { background: #1E1E1E; height: 12px; margin: 0; }
QScrollBar::handle { background: #4E4E4E; border-radius: 5px; min-height: 20px; min-width: 20px; }
QScrollBar::handle:hover { background: #686868; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QToolTip { background-color: #252526; color: #D4D4D4; border: 1px solid #454545; }
QGroupBox { color: #D4D4D4; }
QMdiArea { background-color: #1E1E1E; }
QToolBar#explorer_toolbar { background-color: #2D2D2D; border: none; padding: 4px; }
QLineEdit#explorer_path { background-color: #252526; color: #BBBBBB; padding: 8px;
    border: 1px solid #3C3C3C; font-size: 10px; }
QTreeView#explorer_tree { background-color: #1E1E1E; color: #D4D4D4; padding-top: 5px; border: none; outline: none; }
QTreeView#explorer_tree::item { padding: 2px; }
QTreeView#explorer_tree::item:hover { background-color: #2A2D2E; }
QTreeView#explorer_tree::item:selected { background-color: #094771; color: white; }
QTreeView#explorer_tree::item:selected:hover { background-color: #0B5A8E; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url(%1); width: 10px; height: 6px; }
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: url(%2); width: 10px; height: 6px; }
QWidget#start_screen { background-color: #1E1E1E; }
QLabel#start_title { color: #4CAF50; font-size: 28px; font-weight: bold; }
QLabel#start_subtitle { color: #AAAAAA; font-size: 14px; }
QLabel#start_heading { color: #D4D4D4; font-size: 14px; font-weight: bold; }
QPushButton#start_button { font-size: 14px; padding: 8px 18px; }
QListWidget#start_recent { background-color: #252526; color: #D4D4D4; font-size: 13px; }
QListWidget#start_recent::item { padding: 6px; }
QListWidget#start_recent::item:hover { background-color: #2A2D2E; color: #FFFFFF; }
)")
            // a styled spin box draws no arrows of its own
            .arg(AppPaths::image("d_spin_up.svg"), AppPaths::image("d_spin_down.svg"));
    }
    // Returned as plain text without arg(), so it has no placeholders.
    return R"(
QMainWindow, QWidget { background-color: #F5F5F5; color: #333333; }
QMenuBar, QToolBar, QStatusBar { background-color: #FFFFFF; color: #333333; }
QDockWidget { background-color: #FFFFFF; color: #333333; }
QMenuBar::item:selected { background-color: #E0E0E0; }
QToolBar { border: none; }
QToolBar#explorer_toolbar { background-color: #E8E8E8; border: none; padding: 4px; }
QLineEdit#explorer_path { background-color: #F0F0F0; color: #333333; padding: 8px;
    border: 1px solid #CCCCCC; font-size: 10px; }
QTreeView#explorer_tree { background-color: #F5F5F5; color: #333333; padding-top: 5px; border: none; outline: none; }
QTreeView#explorer_tree::item { padding: 2px; }
QTreeView#explorer_tree::item:hover { background-color: #E5E5E5; }
QTreeView#explorer_tree::item:selected { background-color: #0078D4; color: white; }
QTreeView#explorer_tree::item:selected:hover { background-color: #0060A0; }
QWidget#start_screen { background-color: #F5F5F5; }
QLabel#start_title { color: #4CAF50; font-size: 28px; font-weight: bold; }
QLabel#start_subtitle { color: #666666; font-size: 14px; }
QLabel#start_heading { color: #333333; font-size: 14px; font-weight: bold; }
QPushButton#start_button { background-color: #FFFFFF; color: #333333; border: 1px solid #CCCCCC;
    border-radius: 4px; font-size: 14px; padding: 8px 18px; }
QPushButton#start_button:hover { background-color: #E5F1FB; border: 1px solid #0078D4; }
QListWidget#start_recent { background-color: #FFFFFF; color: #333333; font-size: 13px; }
QListWidget#start_recent::item { padding: 6px; }
QListWidget#start_recent::item:hover { background-color: #E5F1FB; }
)";
}

void Settings::apply(QWidget* window) const {
    // The cast gives null when there is no application object or it has no GUI, and the style and
    // font are then skipped.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setStyleSheet(style_sheet(get_string("theme")));
        app->setFont(MonospaceFont::make(get_string("font_family"), get_int("font_size")));
    }
    // CanvasSettingsTarget is not a QObject, so dynamic_cast does the cross-cast. A null window
    // and a window without that interface both end here without effect.
    if (auto* target = dynamic_cast<CanvasSettingsTarget*>(window))
        target->apply_canvas_settings(*this);
}

// Recurses into lists and maps. Types without a case of their own, QString among them, are stored
// as their text.
ordered_json variant_to_json(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QColor:
        // name() gives the "#rrggbb" form, so an alpha value is not stored.
        return v.value<QColor>().name().toStdString();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        ordered_json arr = ordered_json::array();
        for (const QVariant& e : v.toList())
            arr.push_back(variant_to_json(e));
        return arr;
    }
    case QMetaType::QVariantMap: {
        ordered_json obj = ordered_json::object();
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            obj[it.key().toStdString()] = variant_to_json(it.value());
        return obj;
    }
    case QMetaType::UnknownType:
        // An invalid QVariant becomes null, which json_to_variant() turns back into an invalid
        // QVariant.
        return nullptr;
    default:
        return v.toString().toStdString();
    }
}

QVariant json_to_variant(const ordered_json& j) {
    switch (j.type()) {
    case ordered_json::value_t::boolean:
        return j.get<bool>();
    case ordered_json::value_t::number_integer:
    case ordered_json::value_t::number_unsigned: {
        const long long n = j.get<long long>();
        // Small numbers come back as plain int, the type they usually had when set: 60 becomes an
        // int, 3000000000 stays a long long.
        if (n >= INT_MIN && n <= INT_MAX)
            return int(n);
        return n;
    }
    case ordered_json::value_t::number_float:
        return j.get<double>();
    case ordered_json::value_t::string:
        return QString::fromStdString(j.get<std::string>());
    case ordered_json::value_t::array: {
        QVariantList list;
        for (const auto& e : j)
            list.append(json_to_variant(e));
        return list;
    }
    case ordered_json::value_t::object: {
        // QVariantMap sorts by key, so the order of the JSON object is not kept.
        QVariantMap map;
        for (auto it = j.begin(); it != j.end(); ++it)
            map.insert(QString::fromStdString(it.key()), json_to_variant(it.value()));
        return map;
    }
    default:
        return QVariant();
    }
}
