/*
 * Turns a chosen file into a command and opens the system's terminal on it. A run settles the
 * command first, then the folder, then on Windows writes a batch script or on other systems looks
 * for an installed terminal, and finally builds and starts one launch. The static functions only
 * compute values from their arguments and the platform they are given, while starting, searching
 * and status texts go through replaceable function members. The command, once set, is kept in the
 * object and reused by later runs.
 */
#include "app/TerminalLauncher.h"

#include "core/AppPaths.h"
#include "core/AtomicFile.h"
#include "core/Dialogs.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <iostream>

namespace {

// Detached, so the terminal outlives both the local QProcess object and this application.
bool default_start_detached(const TerminalLauncher::Launch& launch, QString* error) {
    QProcess process;
    process.setProgram(launch.program);
    process.setArguments(launch.args);
    process.setWorkingDirectory(launch.dir);
    if (process.startDetached())
        return true;
    if (error)
        *error = process.errorString();
    return false;
}

// Gives the absolute form of a path, with backslashes for Windows. The drive pattern is tested
// besides isAbsolute because the target platform is a parameter: on a Unix host "C:/a/b.py" would
// count as relative and get the current folder put in front. For Windows it becomes "C:\a\b.py".
QString native(const QString& path, TerminalLauncher::Platform platform) {
    // dialog paths are absolute already; a relative one could read as an option
    static const QRegularExpression drive("^[A-Za-z]:[/\\\\]");
    const QString absolute = QFileInfo(path).isAbsolute() || drive.match(path).hasMatch()
                                 ? path
                                 : QFileInfo(path).absoluteFilePath();
    return platform == TerminalLauncher::Platform::Windows ? QString(absolute).replace('/', '\\') : absolute;
}

// cmd expands these even between double quotes, and a quote or line break ends the
// quoted path: such a path could run a command of its own.
bool unsafe_for_cmd(const QString& text) {
    for (QChar c : text)
        if (c == '%' || c == '!' || c == '"' || c == '\n' || c == '\r')
            return true;
    return false;
}

// The terminal's shell: the folder and the command arrive as positional parameters.
const char* const SHELL_SCRIPT = "cd -- \"$1\" && shift && \"$@\"; exec bash";

// The script receives the folder as item 1 and the command as the items after it, and quotes each
// one for the shell. The items "/a b", "python3" and "m.py" become: cd '/a b' && 'python3' 'm.py'.
const QStringList& apple_script() {
    static const QStringList lines = {
        "on run argv",
        "set shellLine to \"cd \" & quoted form of (item 1 of argv) & \" &&\"",
        "repeat with i from 2 to count of argv",
        "set shellLine to shellLine & \" \" & quoted form of (item i of argv)",
        "end repeat",
        "tell application \"Terminal\"",
        "do script shellLine",
        "activate",
        "end tell",
        "end run",
    };
    return lines;
}

} // namespace

// Every function member gets a working default, so the methods call them without testing for an
// empty one; the default status function simply drops the text.
TerminalLauncher::TerminalLauncher()
    : platform(current_platform()), start_detached(default_start_detached),
      show_status([](const QString&, int) {}),
      find_program([](const QString& program) { return QStandardPaths::findExecutable(program); }) {}

const QStringList& TerminalLauncher::linux_terminals() {
    static const QStringList names{"gnome-terminal", "x-terminal-emulator", "konsole", "xfce4-terminal",
                                   "kitty",          "alacritty",           "xterm"};
    return names;
}

// Returns the bare name, not the path found, because terminal_launch compares it with the known
// names to pick the options.
QString TerminalLauncher::find_linux_terminal(const std::function<QString(const QString&)>& find) {
    for (const QString& name : linux_terminals())
        if (find && !find(name).isEmpty())
            return name;
    return {};
}

QString TerminalLauncher::quoted_path(const QString& path) {
    return path.contains(' ') ? "\"" + path + "\"" : path;
}

// Builds up to three forms of one command: the text to show, the argument list, and for Windows
// the script line. On Linux "/a b/m.py" gives the text python3 "/a b/m.py" but the unquoted
// arguments python3 and /a b/m.py, as no shell splits them again. The suffix is compared in lower
// case, so "M.PY" counts as Python.
TerminalLauncher::Command TerminalLauncher::command_for_file(const QString& path, Platform platform,
                                                             bool full) {
    // The script line quotes the path even without a blank, since characters such as & would
    // otherwise split the line in cmd.
    const QString file = native(path, platform);
    const QString q = quoted_path(file);
    const QString cmd_q = "\"" + file + "\"";
    const QString ext = QFileInfo(path).suffix().toLower();
    if (platform == Platform::Windows) {
        if (ext == "py")
            return {"python " + q, {"python", file}, "python " + cmd_q};
        if (ext == "bat" || ext == "cmd")
            return {"call " + q, {"call", file}, "call " + cmd_q};
        return {q, {file}, cmd_q};
    }
    if (ext == "py")
        return {"python3 " + q, {"python3", file}, {}};
    // Windows has returned by now, so the flag matters only on the other systems. Without it a
    // remembered "sh" file is started directly as a program instead of through bash.
    if (full) {
        const QString os_name = platform == Platform::MacOS ? "macOS" : "Linux";
        if (ext == "sh")
            return {"bash " + q, {"bash", file}, {}};
        if (ext == "exe") {
            const QString message = "Cannot run .exe on " + os_name;
            return {"echo \"" + message + "\"", {"echo", message}, {}};
        }
        // The word "sh" after the script fills $0, which puts the file into $1; the path is thus
        // never part of the script text.
        if (platform == Platform::MacOS && ext == "command")
            return {"chmod +x " + q + " && " + q,
                    {"/bin/sh", "-c", "chmod +x -- \"$1\" && exec \"$1\"", "sh", file},
                    {}};
    }
    return {q, {file}, {}};
}

// The relative name works because the terminal changes into the working folder before it runs the
// command.
TerminalLauncher::Command TerminalLauncher::fallback_command(Platform platform) {
    if (platform == Platform::Windows)
        return {"python main.py", {"python", "main.py"}, "python main.py"};
    return {"python3 main.py", {"python3", "main.py"}, {}};
}

// Falls back to the desktop folder, or to the home folder where there is no desktop, when the
// project has no file on disk yet.
QString TerminalLauncher::working_folder(const QString& oop_file_path, QString* status_text) {
    if (!oop_file_path.isEmpty() && QFileInfo::exists(oop_file_path)) {
        // the project folder: a new project keeps its file there, beside src/ and README,
        // whose commands ("python -m NAME", "python -m unittest") run from it
        const QString folder = QFileInfo(oop_file_path).absolutePath();
        if (status_text)
            *status_text = "Project: " + QDir::toNativeSeparators(folder);
        return folder;
    }
    const QString desktop = QDir::home().filePath("Desktop");
    const QString folder = QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
    if (status_text)
        *status_text = "Desktop: " + QDir::toNativeSeparators(folder);
    return folder;
}

// The /d switch lets cd change the drive as well, which a project on another drive than the
// current one needs. The display text serves as the line only when a command carries no script
// line.
QString TerminalLauncher::launch_script(const QString& dir, const Command& command) {
    QString line = command.cmd_line.isEmpty() ? command.text : command.cmd_line;
    return QStringList{"@echo off", "cd /d \"" + native(dir, Platform::Windows) + "\"", line, "pause"}.join(
               "\r\n") +
           "\r\n";
}

// The name is fixed, so each run replaces the script of the previous one instead of leaving a new
// file behind.
QString TerminalLauncher::launch_script_path() {
    return QDir(AppPaths::private_temp_folder()).filePath("quorvin_terminal.bat");
}

std::optional<TerminalLauncher::Launch>
TerminalLauncher::terminal_launch(Platform platform, const QString& dir, const Command& command,
                                  const QString& script_path, QString* error, const QString& linux_terminal) {
    if (platform == Platform::Windows) {
        const QString script = native(script_path, platform);
        // The folder and the arguments end up in the script's text and the script's path on cmd's
        // command line, so all of them are tested before anything is started.
        bool unsafe = unsafe_for_cmd(dir) || unsafe_for_cmd(script);
        for (const QString& arg : command.argv)
            unsafe = unsafe || unsafe_for_cmd(arg);
        if (unsafe) {
            if (error)
                *error = "A path holds %, !, a double quote or a line break, which cmd cannot run safely";
            return std::nullopt;
        }
        // the empty title keeps start from taking the quoted script for one
        return Launch{"cmd.exe", {"/c", "start", "", "cmd", "/k", script}, dir};
    }
    if (platform == Platform::MacOS) {
        // Each script line needs its own -e option. What follows them reaches the run handler as
        // argv, so the folder has to come first.
        QStringList args;
        for (const QString& line : apple_script())
            args << "-e" << line;
        args << dir << command.argv;
        return Launch{"osascript", args, dir};
    }
    // each terminal's own way to take a working folder and a program with its arguments
    QStringList shell{"bash", "-c", SHELL_SCRIPT, "bash", dir};
    // The second "bash" fills $0 and the folder $1. After cd the script shifts the folder away,
    // leaving exactly the command in "$@". The final exec bash follows a semicolon, so the window
    // stays open even when the command fails.
    shell << command.argv;
    QStringList args;
    if (linux_terminal == "gnome-terminal")
        args << "--working-directory=" + dir << "--";
    else if (linux_terminal == "konsole")
        args << "--workdir" << dir << "-e";
    else if (linux_terminal == "xfce4-terminal")
        args << "--working-directory=" + dir << "-x";
    else if (linux_terminal == "kitty")
        args << "--directory" << dir;
    else if (linux_terminal == "alacritty")
        args << "--working-directory" << dir << "-e";
    else // x-terminal-emulator and xterm: -e takes the rest as program and arguments
        args << "-e";
    // The terminal's own options must precede the shell part, as everything after them is the
    // program to run.
    return Launch{linux_terminal, args + shell, dir};
}

bool TerminalLauncher::set_terminal_command_from_file(QWidget* parent) {
    const QString path =
        dialogs().open_file(parent, "Select Python File to Run in Python Interpreter", QDir::currentPath(),
                            "Only Python Files (*.py);;Python Files (*.py)");
    if (path.isEmpty())
        return false;
    // Only the path is remembered in the settings. A later session derives the command from it
    // again, with the shorter table.
    command = command_for_file(path, platform, true);
    get_settings().set("last_command_path", path);
    get_settings().save();
    show_status("Command set: " + command->text, 3000);
    return true;
}

void TerminalLauncher::run_project(const QString& oop_file_path) {
    // Reached only while no command is set; whatever is derived here, the fallback included, stays
    // for later runs until a file is chosen.
    if (!command) {
        const QString last = get_settings().get_string("last_command_path");
        command = !last.isEmpty() && QFileInfo::exists(last) ? command_for_file(last, platform, false)
                                                             : fallback_command(platform);
    }
    QString folder_text;
    const QString dir = working_folder(oop_file_path, &folder_text);
    show_status(folder_text, 2000);

    QString error;
    QString script;
    // The script has to be on disk before the launch, which only passes its path to cmd; a failed
    // write therefore ends the run.
    if (platform == Platform::Windows) {
        script = launch_script_path();
        const QString write_error = AtomicFile::write_own(script, launch_script(dir, *command).toUtf8());
        if (!write_error.isEmpty()) {
            _fail(write_error);
            return;
        }
    }
    // Just a starting value: Windows and macOS launches ignore it, and on other systems the search
    // replaces it.
    QString terminal = "gnome-terminal";
    if (platform == Platform::Other) {
        terminal = find_linux_terminal(find_program);
        if (terminal.isEmpty()) {
            // the whole list, not cut: the user needs it to know what to install
            const QString text = "No terminal program found (looked for " + linux_terminals().join(", ") + ")";
            show_status(QString::fromUtf8("\u274c ") + text, 6000);
            std::cerr << "[ERROR] " << text.toStdString() << std::endl;
            return;
        }
    }
    const std::optional<Launch> launch = terminal_launch(platform, dir, *command, script, &error, terminal);
    if (!launch) {
        _fail(error);
        return;
    }
    // A replaced start function may fail without giving a reason, in which case the message names
    // the program.
    if (!start_detached(*launch, &error)) {
        _fail(error.isEmpty() ? QString("%1 could not be started").arg(launch->program) : error);
        return;
    }
    show_status(QString::fromUtf8("\u2705 Terminal opened"), 3000);
}

// The status bar gets the first 50 characters, while the error stream gets the full text.
void TerminalLauncher::_fail(const QString& error) {
    show_status(QString::fromUtf8("\u274c Error: ") + error.left(50), 3000);
    std::cerr << "[ERROR] " << error.toStdString() << std::endl;
}
