/*
 * Checks how a chosen script or program becomes a command in a terminal window: extension and
 * platform give a command, command and folder give a launch, and run_project starts that launch.
 * Some tests call the static steps directly with the platform as an argument, so Windows and macOS
 * results are checked whatever the host. Others go through Recorder, whose replaced hooks keep
 * real terminals from opening. The remembered path sits in the process-wide settings, so it is
 * emptied before each test. One test runs bash for real, to show that file names stay plain data.
 */
#include "ScriptedDialogs.h"

#include "app/MainCommands.h"
#include "app/MainWindow.h"
#include "app/TerminalLauncher.h"
#include "settings/Settings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using Platform = TerminalLauncher::Platform;
// Lets a Platform travel in a QVariant, which the "platform" test column and its QFETCH need.
Q_DECLARE_METATYPE(Platform)

namespace {
// A launcher that records what it would start and what it shows.
struct Recorder {
    // The hooks set on this launcher capture the Recorder's address, so a Recorder must stay where
    // it was built and not be copied or moved.
    TerminalLauncher launcher;
    QList<TerminalLauncher::Launch> started;
    QStringList shown;
    // Read when a start is attempted, so a test may set it after construction.
    bool fail = false;

    explicit Recorder(Platform p = Platform::Other) {
        launcher.platform = p;
        // The launch is recorded before the outcome is decided, so a failed start also counts in
        // started.
        launcher.start_detached = [this](const TerminalLauncher::Launch& l, QString* error) {
            started << l;
            if (fail && error)
                *error = "execvp: No such file or directory (gnome-terminal is not installed on this system)";
            return !fail;
        };
        launcher.show_status = [this](const QString& text, int) { shown << text; };
        // The list is searched at call time, so changing terminals after construction changes what
        // is found. A null string stands for a program that is not installed.
        launcher.find_program = [this](const QString& name) {
            return terminals.contains(name) ? "/usr/bin/" + name : QString();
        };
    }
    // With gnome-terminal as the one installed program, tests that leave this alone can expect its
    // argument layout.
    QStringList terminals{"gnome-terminal"};
};

// Creates or overwrites the file and answers false on a failed open or a short write. The QFile
// closes on return, so the content is on disk for whoever opens the path next.
bool touch(const QString& path, const QByteArray& text = "print('hi')\n") {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}
} // namespace

class TstTerminalLauncher : public QObject {
    Q_OBJECT
private slots:
    // Moves the QStandardPaths locations to their test variants before the first test touches the
    // settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs before each test and each data row. Without it a path remembered by
    // chosenFileIsRememberedAcrossRuns would be picked up by a later run_project that expects the
    // fallback.
    void init() { get_settings().set("last_command_path", QString()); }

    void commandFollowsPlatformAndExtension_data();
    void commandFollowsPlatformAndExtension();
    void terminalGetsConstantScriptAndPathsAsArguments();
    void firstInstalledTerminalIsUsed_data();
    void firstInstalledTerminalIsUsed();
    void windowsRefusesPathsCmdWouldExpand();
    void windowsLaunchScriptQuotesEveryPath();
    void fileNamesCannotInjectCommands();
    void chosenFileIsRememberedAcrossRuns();
    void cancelledChoiceKeepsCommand();
    void goneRememberedFileFallsBack();
    void workingFolderIsTheProjectFolder();
    void withoutProjectFileTerminalStartsOnDesktop();
    void startFailureIsReportedShortly();
    void runCommandsAreBoundInMainWindow();
};

// Each row gives one command in three forms: text for people, argv for shells that take separate
// arguments, and cmd_line for a Windows batch line. The last stays empty for macOS and Linux.
void TstTerminalLauncher::commandFollowsPlatformAndExtension_data() {
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("argv");
    QTest::addColumn<QString>("cmd_line");

    // The rows pass forward slashes and expect native ones back: C:/My Work/main.py becomes C:\My
    // Work\main.py, in quotes in the text because of the blank.
    const QString w = R"(C:\My Work\main.py)";
    QTest::newRow("windows py with blank")
        << Platform::Windows << "C:/My Work/main.py" << true << "python \"" + w + "\""
        << QStringList{"python", w} << "python \"" + w + "\"";
    // The upper-case extension must still match. The text has no quotes since the path has no
    // blank, while cmd_line quotes the path regardless.
    QTest::newRow("windows bat") << Platform::Windows << "C:/w/run.BAT" << true << R"(call C:\w\run.BAT)"
                                 << QStringList{"call", R"(C:\w\run.BAT)"} << R"(call "C:\w\run.BAT")";
    QTest::newRow("windows exe") << Platform::Windows << "C:/w/app.exe" << true << R"(C:\w\app.exe)"
                                 << QStringList{R"(C:\w\app.exe)"} << R"("C:\w\app.exe")";
    QTest::newRow("mac py") << Platform::MacOS << "/u/a b/m.py" << true << "python3 \"/u/a b/m.py\""
                            << QStringList{"python3", "/u/a b/m.py"} << "";
    // The text shows a readable command, but argv hands the path to sh as a parameter: the extra
    // "sh" fills $0, so the file is $1 and is never parsed as script text.
    QTest::newRow("mac command") << Platform::MacOS << "/u/go.command" << true
                                 << "chmod +x /u/go.command && /u/go.command"
                                 << QStringList{"/bin/sh", "-c", "chmod +x -- \"$1\" && exec \"$1\"", "sh",
                                                "/u/go.command"}
                                 << "";
    // A file the platform cannot run still yields a command, an echo with the reason, so the
    // message appears in the terminal.
    QTest::newRow("mac exe") << Platform::MacOS << "/u/a.exe" << true << "echo \"Cannot run .exe on macOS\""
                             << QStringList{"echo", "Cannot run .exe on macOS"} << "";
    QTest::newRow("linux sh") << Platform::Other << "/u/run.sh" << true << "bash /u/run.sh"
                              << QStringList{"bash", "/u/run.sh"} << "";
    QTest::newRow("linux exe") << Platform::Other << "/u/a.exe" << true << "echo \"Cannot run .exe on Linux\""
                               << QStringList{"echo", "Cannot run .exe on Linux"} << "";
    QTest::newRow("linux other") << Platform::Other << "/u/tool" << true << "/u/tool"
                                 << QStringList{"/u/tool"} << "";
    // the remembered file uses the shorter table
    QTest::newRow("remembered sh") << Platform::Other << "/u/run.sh" << false << "/u/run.sh"
                                   << QStringList{"/u/run.sh"} << "";
    // The extension is matched without regard to case, yet the path keeps its own spelling.
    QTest::newRow("remembered py") << Platform::MacOS << "/u/m.PY" << false << "python3 /u/m.PY"
                                   << QStringList{"python3", "/u/m.PY"} << "";
}

void TstTerminalLauncher::commandFollowsPlatformAndExtension() {
    QFETCH(Platform, platform);
    QFETCH(QString, path);
    QFETCH(bool, full);
    QFETCH(QString, text);
    QFETCH(QStringList, argv);
    QFETCH(QString, cmd_line);
    // The platform comes from the row and not from the host; full picks between the table for a
    // freshly chosen file and the one for a remembered file.
    const TerminalLauncher::Command c = TerminalLauncher::command_for_file(path, platform, full);
    QCOMPARE(c.text, text);
    QCOMPARE(c.argv, argv);
    QCOMPARE(c.cmd_line, cmd_line);
}

// Builds a launch for each platform and checks that paths with blanks stay whole, single arguments
// beside a script that does not change.
void TstTerminalLauncher::terminalGetsConstantScriptAndPathsAsArguments() {
    const TerminalLauncher::Command c = TerminalLauncher::command_for_file("/p/my app.py", Platform::Other);
    QString error;
    const auto linux_launch = TerminalLauncher::terminal_launch(Platform::Other, "/p/src", c, {}, &error);
    QVERIFY(linux_launch);
    QCOMPARE(linux_launch->program, QString("gnome-terminal"));
    // In the bash call the second "bash" is $0 and /p/src is $1. After cd and shift, "$@" is
    // python3 and /p/my app.py. A failed cd skips the command because of &&, and exec bash keeps
    // the window open in both cases.
    QCOMPARE(linux_launch->args, (QStringList{"--working-directory=/p/src", "--", "bash", "-c",
                                              "cd -- \"$1\" && shift && \"$@\"; exec bash", "bash", "/p/src",
                                              "python3", "/p/my app.py"}));

    const auto mac = TerminalLauncher::terminal_launch(Platform::MacOS, "/p/src", c, {}, &error);
    QVERIFY(mac);
    QCOMPARE(mac->program, QString("osascript"));
    // the folder and the command arrive through argv; the script text never holds them
    QCOMPARE(mac->args.mid(mac->args.size() - 3), (QStringList{"/p/src", "python3", "/p/my app.py"}));
    // Joins all arguments but the last three, which are the data, so the checks below see the
    // AppleScript alone.
    const QString script = mac->args.mid(0, mac->args.size() - 3).join('\n');
    QVERIFY(script.contains("on run argv"));
    QVERIFY(script.contains("quoted form of (item 1 of argv)"));
    QVERIFY(script.contains("quoted form of (item i of argv)"));
    QVERIFY(script.contains("tell application \"Terminal\""));
    // Neither the folder nor the file may appear in the script; AppleScript quotes them itself
    // from argv.
    QVERIFY(!script.contains("/p/"));

    // Written out by hand so that cmd_line is set, which the Windows launch needs and a command
    // made for Platform::Other lacks.
    const TerminalLauncher::Command w{
        "python \"C:\\a b\\m.py\"", {"python", "C:\\a b\\m.py"}, "python \"C:\\a b\\m.py\""};
    const auto win =
        TerminalLauncher::terminal_launch(Platform::Windows, "C:/p", w, "C:/t/quorvin_terminal.bat", &error);
    QVERIFY(win);
    QCOMPARE(win->program, QString("cmd.exe"));
    // The empty argument is the window title for start, which would otherwise take a first quoted
    // argument as the title.
    QCOMPARE(win->args.mid(0, 5), (QStringList{"/c", "start", "", "cmd", "/k"}));
    // The command itself goes into the batch file, so the last argument names only that file.
    // Checking just its end leaves the separators open.
    QVERIFY(win->args.back().endsWith("quorvin_terminal.bat"));
}

// /p/src in before_shell is a placeholder; the test puts the real temporary folder in its place
// before comparing.
void TstTerminalLauncher::firstInstalledTerminalIsUsed_data() {
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("before_shell"); // the terminal's own arguments
    // xterm is listed first and gnome-terminal still wins: the launcher's own order decides, not
    // the order of the installed list.
    QTest::newRow("gnome first") << QStringList{"xterm", "gnome-terminal"} << "gnome-terminal"
                                 << QStringList{"--working-directory=/p/src", "--"};
    QTest::newRow("debian alternative") << QStringList{"x-terminal-emulator", "konsole"} << "x-terminal-emulator"
                                        << QStringList{"-e"};
    QTest::newRow("konsole") << QStringList{"konsole", "xterm"} << "konsole"
                             << QStringList{"--workdir", "/p/src", "-e"};
    QTest::newRow("xfce") << QStringList{"xfce4-terminal"} << "xfce4-terminal"
                          << QStringList{"--working-directory=/p/src", "-x"};
    // kitty takes the command straight after its own options, so no -e or -- separates them.
    QTest::newRow("kitty") << QStringList{"kitty"} << "kitty" << QStringList{"--directory", "/p/src"};
    QTest::newRow("alacritty") << QStringList{"alacritty"} << "alacritty"
                               << QStringList{"--working-directory", "/p/src", "-e"};
    QTest::newRow("xterm last") << QStringList{"xterm"} << "xterm" << QStringList{"-e"};
    // An empty program tells the test to expect the error message and no start.
    QTest::newRow("none") << QStringList{} << "" << QStringList{};
}

void TstTerminalLauncher::firstInstalledTerminalIsUsed() {
    QFETCH(QStringList, installed);
    QFETCH(QString, program);
    QFETCH(QStringList, before_shell);
    QTemporaryDir project;
    QVERIFY(QDir(project.path()).mkpath("p")); // the terminal starts here
    const QString oop = project.filePath("p/x.oop");
    QVERIFY(touch(oop));
    Recorder r;
    r.terminals = installed;
    r.launcher.command = TerminalLauncher::command_for_file("/p/my app.py", Platform::Other);
    r.launcher.run_project(oop);
    if (program.isEmpty()) {
        QVERIFY(r.started.isEmpty());
        // The message names the searched terminals in order of preference, so a terminal added to
        // the launcher changes this text too.
        QCOMPARE(r.shown.back(), QString::fromUtf8("\u274c No terminal program found (looked for gnome-terminal, "
                                                   "x-terminal-emulator, konsole, xfce4-terminal, kitty, "
                                                   "alacritty, xterm)"));
        return;
    }
    QCOMPARE(r.started.size(), 1);
    const TerminalLauncher::Launch& l = r.started[0];
    const QString dir = project.filePath("p");
    QCOMPARE(l.program, program);
    QCOMPARE(l.dir, dir);
    QStringList expected_own = before_shell;
    // Replaces inside the strings as well, so --working-directory=/p/src turns into the option
    // with the real folder.
    expected_own.replaceInStrings("/p/src", dir);
    QCOMPARE(l.args.mid(0, expected_own.size()), expected_own);
    // the same constant script with the folder and the command as parameters, for every terminal
    QCOMPARE(l.args.mid(expected_own.size()), (QStringList{"bash", "-c", "cd -- \"$1\" && shift && \"$@\"; exec bash",
                                                           "bash", dir, "python3", "/p/my app.py"}));
}

// Inside a batch file quotes do not stop %NAME% from expanding, ! expands under delayed expansion,
// a quote ends the quoted part and a line break ends the command. Such paths are refused instead
// of escaped.
void TstTerminalLauncher::windowsRefusesPathsCmdWouldExpand() {
    for (const QString& bad : {QString("C:\\%PATH%\\m.py"), QString("C:\\a!b\\m.py"),
                               QString("C:\\a\"&calc\\m.py"), QString("C:\\a\nb\\m.py")}) {
        const TerminalLauncher::Command c{"python " + bad, {"python", bad}, "python \"" + bad + "\""};
        QString error;
        QVERIFY2(!TerminalLauncher::terminal_launch(Platform::Windows, "C:/p", c, "C:/t/x.bat", &error),
                 qPrintable(bad));
        QVERIFY(!error.isEmpty());
    }
    // The command is harmless here, so the refusal must come from the % in the folder.
    const TerminalLauncher::Command ok{"python m.py", {"python", "C:\\m.py"}, "python \"C:\\m.py\""};
    QString error;
    QVERIFY(!TerminalLauncher::terminal_launch(Platform::Windows, "C:/100%", ok, "C:/t/x.bat", &error));
}

// Unlike % or a quote, & loses its meaning inside double quotes, so this path is accepted and
// written quoted.
void TstTerminalLauncher::windowsLaunchScriptQuotesEveryPath() {
    const TerminalLauncher::Command c{
        "python C:\\a&b\\m.py", {"python", "C:\\a&b\\m.py"}, "python \"C:\\a&b\\m.py\""};
    const QString script = TerminalLauncher::launch_script("/p/my dir", c);
    const QStringList lines = script.split("\r\n");
    // Four lines each ending in CR LF split into five parts, the last one empty.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QString("@echo off"));
    // Only the two ends are compared, which leaves the separators in the folder open.
    QVERIFY(lines[1].startsWith("cd /d \"") && lines[1].endsWith("my dir\""));
    QCOMPARE(lines[2], QString("python \"C:\\a&b\\m.py\""));
    QCOMPARE(lines[3], QString("pause"));
}

// Runs the terminal's shell part for real (no terminal): a file name full of shell syntax
// runs as that one file and nothing else.
void TstTerminalLauncher::fileNamesCannotInjectCommands() {
    if (QStandardPaths::findExecutable("bash").isEmpty())
        QSKIP("bash is not installed");
    QTemporaryDir dir;
    // The apostrophe would break single quoting, and the command substitution would run if the
    // name were ever parsed or put in double quotes as script text.
    const QString folder = dir.filePath("it's $(touch INJECTED1) dir");
    QVERIFY(QDir().mkpath(folder));
    const QString script = folder + "/a b;touch INJECTED2;`touch INJECTED3`\".sh";
    // The script writes to $PWD, so finding ran.txt in the folder shows both that the file ran and
    // that the cd before it worked.
    QVERIFY(touch(script, "echo ran > \"$PWD/ran.txt\"\n"));
    const TerminalLauncher::Command c = TerminalLauncher::command_for_file(script, Platform::Other);
    QString error;
    const auto launch = TerminalLauncher::terminal_launch(Platform::Other, folder, c, {}, &error);
    QVERIFY(launch);
    // What follows "--" is the shell command gnome-terminal would run; its own options come
    // before, so the index is above 0.
    const qsizetype dash = launch->args.indexOf("--");
    QVERIFY(dash > 0);
    QProcess bash;
    // Starts one level above the target folder, so only the launch script's own cd can lead there.
    bash.setWorkingDirectory(dir.path());
    bash.start(launch->args[dash + 1], launch->args.mid(dash + 2));
    QVERIFY(bash.waitForStarted());
    bash.closeWriteChannel(); // the kept-open shell ends at end of input
    QVERIFY(bash.waitForFinished(10000));
    QVERIFY(QFile::exists(folder + "/ran.txt"));
    // An injected touch could run before or after the cd, so both folders are searched.
    for (const QString& base : {dir.path(), folder})
        for (const char* name : {"INJECTED1", "INJECTED2", "INJECTED3"})
            QVERIFY2(!QFile::exists(base + "/" + name), name);
}

// Covers the way from choice to setting to a fresh launcher, then a second choice on that same
// launcher.
void TstTerminalLauncher::chosenFileIsRememberedAcrossRuns() {
    QTemporaryDir dir;
    const QString file = dir.filePath("my main.py");
    QVERIFY(touch(file));
    {
        ScriptedDialogs boxes;
        boxes.plan(file);
        Recorder r;
        QVERIFY(r.launcher.set_terminal_command_from_file(nullptr));
        QCOMPARE(boxes.last().title, QString("Select Python File to Run in Python Interpreter"));
        // Quotes appear because the name my main.py has a blank; the setting below holds the bare
        // path.
        QCOMPARE(r.launcher.command->text, "python3 \"" + file + "\"");
        QCOMPARE(r.shown, QStringList{"Command set: python3 \"" + file + "\""});
        QCOMPARE(get_settings().get_string("last_command_path"), file);
    }
    Recorder later; // a later start of the program
    later.launcher.run_project(QString());
    QCOMPARE(later.started.size(), 1);
    // The new launcher was given no command, so python3 and the file can only come from the
    // setting.
    QCOMPARE(later.started[0].args.mid(later.started[0].args.size() - 2), (QStringList{"python3", file}));
    QCOMPARE(later.shown.back(), QString::fromUtf8("\u2705 Terminal opened"));

    // a new choice replaces the command derived from the setting
    const QString other = dir.filePath("run.sh");
    QVERIFY(touch(other));
    ScriptedDialogs boxes;
    boxes.plan(other);
    QVERIFY(later.launcher.set_terminal_command_from_file(nullptr));
    later.launcher.run_project(QString());
    // A freshly chosen .sh runs through bash, unlike a remembered one, which is started directly.
    QCOMPARE(later.started.back().args.mid(later.started.back().args.size() - 2),
             (QStringList{"bash", other}));
}

void TstTerminalLauncher::cancelledChoiceKeepsCommand() {
    ScriptedDialogs boxes;
    // An empty path is what a cancelled file dialog returns.
    boxes.plan(QString());
    Recorder r;
    r.launcher.command = TerminalLauncher::fallback_command(Platform::Other);
    QVERIFY(!r.launcher.set_terminal_command_from_file(nullptr));
    QCOMPARE(r.launcher.command, TerminalLauncher::fallback_command(Platform::Other));
    QVERIFY(r.shown.isEmpty());
    QCOMPARE(get_settings().get_string("last_command_path"), QString());
}

// The path does not exist, so the run uses the fallback command and still opens a terminal.
void TstTerminalLauncher::goneRememberedFileFallsBack() {
    get_settings().set("last_command_path", "/nowhere/gone.py");
    Recorder r;
    r.launcher.run_project(QString());
    QCOMPARE(r.launcher.command, TerminalLauncher::fallback_command(Platform::Other));
    QCOMPARE(r.started.size(), 1);
}

// A new project keeps its file in the project folder, beside src/: the terminal starts
// there, where the README's commands run, never in the folder above or in a src/.
void TstTerminalLauncher::workingFolderIsTheProjectFolder() {
    QTemporaryDir dir;
    const QString project = dir.filePath("shop");
    QVERIFY(QDir().mkpath(project + "/src/shop"));
    // This src beside the project, like the src inside it, is a decoy: picking either, or the
    // folder above, fails the comparison below.
    QVERIFY(QDir(dir.path()).mkdir("src"));
    const QString oop = project + "/shop.oop";
    QVERIFY(touch(oop, "{}"));
    QString text;
    QCOMPARE(TerminalLauncher::working_folder(oop, &text), project);
    QCOMPARE(text, "Project: " + QDir::toNativeSeparators(project));

    Recorder r;
    r.launcher.run_project(oop);
    QCOMPARE(r.started.size(), 1);
    QCOMPARE(r.started[0].dir, project);
    QCOMPARE(r.started[0].args.mid(0, 6),
             (QStringList{"--working-directory=" + project, "--", "bash", "-c",
                          "cd -- \"$1\" && shift && \"$@\"; exec bash", "bash"}));
    // Index 6 is the script's $1, the folder it changes to; the option at index 0 names the same
    // folder.
    QCOMPARE(r.started[0].args.value(6), project);
    // The folder is announced first, before the message about the start.
    QCOMPARE(r.shown.first(), text);
}

// HOME points to an empty folder, so the test decides whether a Desktop exists. Without one the
// home folder is used, though the text still says Desktop.
void TstTerminalLauncher::withoutProjectFileTerminalStartsOnDesktop() {
    QTemporaryDir home;
    const QByteArray old_home = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    QString text;
    QCOMPARE(TerminalLauncher::working_folder(QString(), &text), home.path());
    QCOMPARE(text, "Desktop: " + home.path());
    QVERIFY(QDir(home.path()).mkdir("Desktop"));
    // The project path is given but no such file is on disk, so it counts as having no project.
    QCOMPARE(TerminalLauncher::working_folder(home.filePath("unsaved.oop"), &text), home.filePath("Desktop"));
    qputenv("HOME", old_home);
}

void TstTerminalLauncher::startFailureIsReportedShortly() {
    Recorder r;
    r.fail = true;
    r.launcher.run_project(QString());
    const QString error =
        "execvp: No such file or directory (gnome-terminal is not installed on this system)";
    // The message is cut after 50 characters, here just before "is not installed"; the mark and
    // "Error: " are not counted.
    QCOMPARE(r.shown.back(), QString::fromUtf8("\u274c Error: ") + error.left(50));
}

// Triggers the real actions of a main window, with only the process start and the program search
// replaced.
void TstTerminalLauncher::runCommandsAreBoundInMainWindow() {
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        ScriptedDialogs boxes;
        MainWindow w;
        w.new_project();
        QList<TerminalLauncher::Launch> started;
        w.terminal_launcher().start_detached = [&](const TerminalLauncher::Launch& l, QString*) {
            started << l;
            return true;
        };
        // Finding xterm alone makes the result independent of the terminals on the host.
        w.terminal_launcher().find_program = [](const QString& n) { return n == "xterm" ? n : QString(); };
        const QString file = dir.filePath("app.py");
        QVERIFY(touch(file));
        boxes.plan(file);
        w.commands->action("run_command_action")->trigger();
        // The window's own command follows the launcher's text after the choice.
        QCOMPARE(w.command, std::optional<QString>("python3 " + file));
        w.commands->action("run_action")->trigger();
        QCOMPARE(started.size(), 1);
        QCOMPARE(w.statusBar()->currentMessage(), QString::fromUtf8("\u2705 Terminal opened"));
        boxes.clear();
    }
    // Set back only after the window above is destroyed, since it worked with the temporary folder
    // as the current one.
    QDir::setCurrent(old);
}

QTEST_MAIN(TstTerminalLauncher)
#include "tst_terminal_launcher.moc"
