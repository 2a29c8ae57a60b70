#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Starts the outside programs of the file explorer: the platform's default application,
// its file manager and the external editors.
//
// Programs start with an argument list, never through a shell, and every path handed
// over is absolute, so no file name can be read as a command or an option. Each way out
// to the system is a replaceable function, so tests can see what would start.
class FileLauncher {
public:
    enum class Platform { Windows, MacOS, Other };

    struct Command {
        QString program;
        QStringList args;
        bool operator==(const Command&) const = default;
    };

    FileLauncher();

    static Platform current_platform();
    Platform platform;

    // Starts a program without waiting; false with `error` set when it could not start.
    std::function<bool(const Command& command, const QString& dir, QString* error)> start_detached;
    // Runs a program and calls `done` with "" when it succeeded, else the error, without
    // blocking the window while it runs.
    std::function<void(const Command& command, std::function<void(const QString& error)> done)> run;
    // Windows: the shell's default action for a path; false with `error` on failure.
    std::function<bool(const QString& path, QString* error)> shell_open;
    // The full path of a program on the search path, or "".
    std::function<QString(const QString& program)> find_program;
    std::function<bool(const QString& path)> file_exists;
    // The standard output of a finished program ("" when it failed).
    std::function<QString(const Command& command)> read_output;
    // The current user's profile folder (Windows).
    std::function<QString()> profile_folder;

    // Opens `path` with the default application; `done` gets "" or the error.
    void open_default(const QString& path, std::function<void(const QString& error)> done);
    // Shows `path` in the file manager; failures are ignored.
    void reveal(const QString& path);
    // The editor command for the setting value (pycharm, vscode, sublime, notepad) on this
    // platform, or nothing when that editor is not found or the value names none.
    std::optional<Command> editor_command(const QString& setting, const QString& path) const;
    // The command that shows `path` in the file manager.
    Command reveal_command(const QString& path, bool is_folder) const;
    std::optional<Command> default_open_command(const QString& path) const;

private:
    QString _native(const QString& path) const;
    bool _mac_app_running(const QString& name) const;
};
