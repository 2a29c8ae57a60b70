#pragma once

#include "core/HostPlatform.h"

#include "editor/JsoncText.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// One outside-editor round trip: writes the item's code, with its module's imports in a
// marked block above it, into a file of the per-user temporary folder, starts the editor
// program of the setting "external_editor" on it and takes the user's code back out of the
// saved file. Programs start with an argument list and an absolute path; every way out to
// the system is a replaceable function so tests see what would start.
class ExternalCodeEditorLogic {
public:
    using Platform = HostPlatform;

    struct Command {
        QString program;
        QStringList args;
        bool operator==(const Command&) const = default;
    };
    // The program to start, or the not-found message when there is none.
    struct Choice {
        std::optional<Command> command;
        QString not_found;
    };

    ExternalCodeEditorLogic(const QString& module_code, const QString& item_id, const QString& item_title,
                            const QString& item_code, const QString& project_file_path, int item_line,
                            const QString& item_type);

    QString item_id, item_title, item_code, item_type;
    int item_line = 0;
    QString project_file_path;
    QString src_path;
    QStringList imports;
    std::optional<QString> temp_file_path;

    Platform platform;
    std::function<bool(const Command& command, QString* error)> start_detached;
    std::function<QString(const QString& program)> find_program;
    std::function<bool(const QString& path)> file_exists;
    // macOS: the names of the running application processes.
    std::function<QString()> running_applications;
    std::function<QString()> profile_folder;
    // First and last line of every import statement of a Python text; nothing when it
    // does not parse (or the parser is unavailable).
    using ImportParser = std::function<std::optional<QList<QPair<int, int>>>(const QString& text)>;
    static ImportParser& import_parser();
    // Where the file goes; "" is the per-user temporary folder.
    static QString& temp_folder_override();
    // The cache folder of the open project `project_file`, made sure of: its path, or ""
    // with `problem` set. The application installs it; without one none is asked for.
    using CacheFolderSource = std::function<QString(const QString& project_file, QString* problem)>;
    static CacheFolderSource& project_cache_folder();

    static Platform current_platform() { return current_host_platform(); }
    static QStringList extract_imports(const QString& module_code);

    // What a saved file gives back: the item's code, and the module-level import entries
    // the user kept or wrote above it (in the marked block, or at the top once the markers
    // are gone). Imports inside the code (a function's own) stay in the code.
    struct Saved {
        QString code;
        QStringList imports;
    };
    static Saved split_saved(const QString& text);
    static QString user_code_from(const QString& text) { return split_saved(text).code; }
    // A module's own round trip has no import block: its whole text is its code.
    Saved read_saved(const QString& text) const;
    // `module_code` with those of `entries` it lacks added after its last module-level import.
    static QString with_imports(const QString& module_code, const QStringList& entries);

    QString file_name() const;
    QString file_text() const;
    Choice editor_choice(const QString& setting, const QString& file) const;
    // VS Code: pyrightconfig.json, .vscode/settings.json and .env in the project folder.
    // A file that holds comments or trailing commas gets the missing entries added in its
    // text; one that is not JSON even so is left alone, and notice() says so.
    void write_vscode_workspace();

    // Writes the file, prepares the VS Code workspace when chosen, starts the program.
    bool open_editor();
    QString get_file_path() const { return temp_file_path.value_or(QString()); }
    QString extract_user_code(const QString& text) const { return read_saved(text).code; }
    QString session_item_id() const { return item_id; }
    // A remark for the status bar after a successful start (a workspace file left alone).
    QString notice() const { return notice_; }
    // A value for a shell-sourced file: single-quoted, so sourcing it expands nothing.
    static QString shell_quoted(const QString& value);

private:
    bool _write_file(const QString& path, const QByteArray& data) const;
    // Merges our entries into a workspace JSON file; `strict` edits a parsed object,
    // `text` a JSONC text in place.
    void _update_workspace_file(const QString& path,
                                const std::function<void(nlohmann::ordered_json&)>& strict,
                                const std::function<void(JsoncText&)>& text);

    QString notice_;
};
