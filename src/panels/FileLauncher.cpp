/*
 * Chooses and starts the outside programs that edit a file, show it in the file manager or open it
 * by default. The command methods only build a Command from the platform value, while open_default
 * and reveal also launch it; for an editor the caller does the launching. Starting programs,
 * searching for them and reading their output go through function members, which the constructor
 * fills with the helpers defined here. An empty optional is a normal answer that tells the caller
 * to take another way.
 */
#include "panels/FileLauncher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

namespace {

// Reports only whether the program could be started, not how it ended. The local QProcess may go
// out of scope because a detached program does not depend on it.
bool default_start_detached(const FileLauncher::Command& command, const QString& dir, QString* error) {
    QProcess process;
    process.setProgram(command.program);
#ifdef Q_OS_WIN
    // explorer reads "/select,"path"" itself and does not follow the usual quoting rules
    if (QFileInfo(command.program).baseName().compare("explorer", Qt::CaseInsensitive) == 0)
        process.setNativeArguments(command.args.join(' '));
    else
        process.setArguments(command.args);
#else
    // Each argument is passed on as a separate item, so a path with spaces needs no quotes.
    process.setArguments(command.args);
#endif
    process.setWorkingDirectory(dir);
    qint64 pid = 0;
    if (process.startDetached(&pid))
        return true;
    // The error pointer may be null; reveal passes none.
    if (error)
        *error = process.errorString();
    return false;
}

// Returns at once and calls done later, with an empty string on success. The process object is on
// the heap because it has to outlive this call, and finish disposes of it.
void default_run(const FileLauncher::Command& command, std::function<void(const QString&)> done) {
    auto* process = new QProcess;
    // Both handlers below hold their own copy of finish, so the flag is shared between the copies
    // to make sure done is called at most once.
    auto reported = std::make_shared<bool>(false);
    auto finish = [process, done, reported](const QString& error) {
        if (*reported)
            return;
        *reported = true;
        // finish runs inside a signal of this same object, so deletion has to wait for the event
        // loop.
        process->deleteLater();
        if (done)
            done(error);
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError e) {
        // A program that fails to start never emits finished, so it is reported here. A crash
        // emits both signals and is left to the other handler.
        if (e == QProcess::FailedToStart)
            finish(process->errorString());
    });
    QObject::connect(process, &QProcess::finished, process,
                     [finish, program = command.program](int code, QProcess::ExitStatus status) {
                         // The exit code means something only after a normal exit, so the status
                         // is tested first.
                         if (status != QProcess::NormalExit)
                             finish(QString("%1 stopped unexpectedly").arg(program));
                         else if (code != 0)
                             finish(QString("%1 ended with exit code %2").arg(program).arg(code));
                         else
                             finish(QString());
                     });
    // What the program prints goes to this application's own output and does not collect in the
    // process object.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Started only after both connections are made, so an early failure is not missed.
    process->start(command.program, command.args);
}

// Blocks the calling thread for up to five seconds.
QString default_read_output(const FileLauncher::Command& command) {
    QProcess process;
    process.start(command.program, command.args);
    // A failed start, a timeout and a crash all give an empty string. A non-zero exit code is not
    // looked at, and the output is returned.
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

FileLauncher::FileLauncher()
    : platform(current_platform()), start_detached(default_start_detached), run(default_run),
      shell_open([](const QString& path, QString* error) {
          // The path becomes a file URL, so characters such as # or spaces in a name are not read
          // as URL syntax.
          if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
              return true;
          if (error)
              *error = "No application is associated with " + QDir::toNativeSeparators(path);
          return false;
      }),
      find_program([](const QString& program) { return QStandardPaths::findExecutable(program); }),
      file_exists([](const QString& path) { return QFileInfo::exists(path); }),
      read_output(default_read_output),
      profile_folder([] { return qEnvironmentVariable("USERPROFILE", QDir::homePath()); }) {}

FileLauncher::Platform FileLauncher::current_platform() {
#if defined(Q_OS_WIN)
    return Platform::Windows;
#elif defined(Q_OS_MACOS)
    return Platform::MacOS;
#else
    return Platform::Other;
#endif
}

// Replaces the separators by the platform member, while QDir::toNativeSeparators would follow the
// platform of the build. With Windows set, C:/p/a.py becomes C:\p\a.py.
QString FileLauncher::_native(const QString& path) const {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (platform == Platform::Windows)
        return QString(absolute).replace('/', '\\');
    return absolute;
}

bool FileLauncher::_mac_app_running(const QString& name) const {
    // The names come back as one text, which is searched for the wanted name. If nothing could be
    // read, the text is empty and the app counts as not running.
    const QString names = read_output(
        {"osascript", {"-e", "tell application \"System Events\" to get name of every application process"}});
    return names.contains(name);
}

std::optional<FileLauncher::Command> FileLauncher::editor_command(const QString& setting,
                                                                  const QString& path) const {
    const QString file = _native(path);
    // Case and outer spaces in the setting do not matter: " VSCode " selects vscode.
    const QString editor = setting.trimmed().toLower();
    if (platform == Platform::Windows) {
        QStringList candidates;
        if (editor == "pycharm")
            candidates = {R"(C:\Program Files\JetBrains\PyCharm Community Edition 2024.1\bin\pycharm64.exe)",
                          R"(C:\Program Files\JetBrains\PyCharm 2024.1\bin\pycharm64.exe)",
                          R"(C:\Program Files\JetBrains\PyCharm Community Edition\bin\pycharm64.exe)",
                          R"(C:\Program Files\JetBrains\PyCharm\bin\pycharm64.exe)"};
        else if (editor == "vscode")
            candidates = {R"(C:\Program Files\Microsoft VS Code\Code.exe)",
                          R"(C:\Program Files (x86)\Microsoft VS Code\Code.exe)",
                          QString(profile_folder()).replace('/', '\\') +
                              R"(\AppData\Local\Programs\Microsoft VS Code\Code.exe)"};
        else if (editor == "sublime")
            candidates = {R"(C:\Program Files\Sublime Text\subl.exe)",
                          R"(C:\Program Files\Sublime Text 3\subl.exe)",
                          R"(C:\Program Files\Sublime Text 4\subl.exe)",
                          R"(C:\Program Files (x86)\Sublime Text\subl.exe)",
                          R"(C:\Program Files (x86)\Sublime Text 3\subl.exe)"};
        else if (editor == "notepad")
            candidates = {R"(C:\Program Files\Notepad++\notepad++.exe)",
                          R"(C:\Program Files (x86)\Notepad++\notepad++.exe)"};
        // The first existing candidate wins, so the order of each list is the order of preference.
        // An unknown editor leaves the list empty and gives no command.
        for (const QString& program : candidates)
            if (file_exists(program))
                return Command{program, {file}};
        return std::nullopt;
    }
    if (platform == Platform::MacOS) {
        if (editor == "notepad")
            return Command{"open", {"-a", "TextEdit", file}};
        QString process_name;
        if (editor == "pycharm")
            process_name = "PyCharm";
        else if (editor == "vscode")
            process_name = "Visual Studio Code";
        else if (editor == "sublime")
            process_name = "Sublime Text";
        // The editor is used only when it is already running; otherwise there is no command and
        // the caller falls back to the default program.
        if (!process_name.isEmpty() && _mac_app_running(process_name))
            return Command{"open", {"-a", process_name, file}};
        return std::nullopt;
    }
    // Returned without a search, so a missing gedit shows up only when the start fails.
    if (editor == "notepad")
        return Command{"gedit", {file}};
    QString program;
    if (editor == "pycharm")
        program = "pycharm";
    else if (editor == "vscode")
        program = "code";
    else if (editor == "sublime")
        program = "subl";
    if (program.isEmpty())
        return std::nullopt;
    // The search gives the full path of the program, or an empty string when it is not installed.
    const QString found = find_program(program);
    if (found.isEmpty())
        return std::nullopt;
    return Command{found, {file}};
}

FileLauncher::Command FileLauncher::reveal_command(const QString& path, bool is_folder) const {
    const QString native = _native(path);
    switch (platform) {
    case Platform::Windows:
        // The quotes are part of the argument because default_start_detached hands it to explorer
        // unchanged. A file C:\p\a b.py gives /select,"C:\p\a b.py", which opens its folder with
        // the file selected.
        return is_folder ? Command{"explorer", {"\"" + native + "\""}}
                         : Command{"explorer", {"/select,\"" + native + "\""}};
    case Platform::MacOS:
        return is_folder ? Command{"open", {native}} : Command{"open", {"-R", native}};
    case Platform::Other:
        break;
    }
    // xdg-open has no way to select a file, so the folder around it is opened: /p/src/a.py opens
    // /p/src.
    return Command{"xdg-open", {is_folder ? native : QFileInfo(native).absolutePath()}};
}

std::optional<FileLauncher::Command> FileLauncher::default_open_command(const QString& path) const {
    switch (platform) {
    case Platform::Windows:
        return std::nullopt; // the shell's default action, not a program
    case Platform::MacOS:
        return Command{"open", {_native(path)}};
    case Platform::Other:
        break;
    }
    return Command{"xdg-open", {_native(path)}};
}

// Without a command the shell is asked directly and done is called before this returns; otherwise
// run decides when done is called. In both cases an empty string means success.
void FileLauncher::open_default(const QString& path, std::function<void(const QString& error)> done) {
    const auto command = default_open_command(path);
    if (!command) {
        QString error;
        const bool ok = shell_open(_native(path), &error);
        if (done)
            done(ok ? QString() : error);
        return;
    }
    run(*command, std::move(done));
}

void FileLauncher::reveal(const QString& path) {
    const QFileInfo info(path);
    // No error is collected, so the caller learns nothing about a failed start. The working
    // directory is the folder around the entry, even when the entry is itself a folder.
    start_detached(reveal_command(path, info.isDir()), info.absolutePath(), nullptr);
}
