#pragma once

#include "core/HostPlatform.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// Runs the project in a terminal window of the system: derives the command from a chosen
// file and opens a terminal in the project's folder that runs it and stays open.
//
// The command is kept as an argument list as well as its display text. Terminals get a
// constant shell script with the folder and the arguments as positional parameters
// (AppleScript: `on run argv` and `quoted form of`), so no file name is read as a command.
// On Windows the launch script quotes every path for cmd and refuses paths holding
// characters cmd would still expand.
class TerminalLauncher {
public:
    using Platform = HostPlatform;

    struct Command {
        // What the user sees ("python3 /home/a/main.py").
        QString text;
        // Program and arguments, run as they are (Linux and macOS).
        QStringList argv;
        // The line for the Windows launch script, every path double-quoted.
        QString cmd_line;
        bool operator==(const Command&) const = default;
    };

    struct Launch {
        QString program;
        QStringList args;
        QString dir;
        bool operator==(const Launch&) const = default;
    };

    TerminalLauncher();

    static Platform current_platform() { return current_host_platform(); }
    Platform platform;

    // Starts a program without waiting; false with `error` set when it could not start.
    std::function<bool(const Launch& launch, QString* error)> start_detached;
    // Shows a text on the window's status bar for a time in ms.
    std::function<void(const QString& text, int ms)> show_status;
    // The full path of a program on the search path, or "" (tests give their own).
    std::function<QString(const QString& program)> find_program;

    // Terminal programs of other systems, in the order they are tried.
    static const QStringList& linux_terminals();
    // The first of them that `find` finds, or "".
    static QString find_linux_terminal(const std::function<QString(const QString&)>& find);

    // The command line to run, once chosen or derived.
    std::optional<Command> command;

    // A path with a blank in double quotes, any other as it is.
    static QString quoted_path(const QString& path);
    // The command for a chosen file; `full` is the table of the file choice, otherwise
    // the shorter one used for the remembered file.
    static Command command_for_file(const QString& path, Platform platform, bool full = true);
    // Used when no file was ever chosen or the remembered one is gone.
    static Command fallback_command(Platform platform);
    // The folder the terminal starts in (the one holding the project file), and the
    // status text naming it.
    static QString working_folder(const QString& oop_file_path, QString* status_text = nullptr);
    // The process that opens the terminal; nothing with `error` when the paths cannot be
    // handed over safely. `script_path` is the Windows launch script.
    // `linux_terminal` names the terminal program of other systems (one of linux_terminals()).
    static std::optional<Launch> terminal_launch(Platform platform, const QString& dir,
                                                 const Command& command, const QString& script_path,
                                                 QString* error,
                                                 const QString& linux_terminal = "gnome-terminal");
    // The Windows launch script's text.
    static QString launch_script(const QString& dir, const Command& command);
    static QString launch_script_path();

    // The file choice: true when a command was set.
    bool set_terminal_command_from_file(QWidget* parent);
    // Opens the terminal in the project's folder and runs the command.
    void run_project(const QString& oop_file_path);

private:
    void _fail(const QString& error);
};
