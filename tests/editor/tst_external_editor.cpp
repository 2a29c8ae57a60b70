/*
 * Tests the round trip of an item's code through an outside editor: code goes out to a file with
 * the module's imports on top, and a save of that file brings code and new imports back. The first
 * half drives the logic object directly, with Fake standing in for the search path, the file
 * checks and the program start. The second half uses Design, a small real scene whose watcher
 * follows real files while the program start is replaced, and waits in the event loop for bus
 * messages, status lines and changed items. Settings, the temp folder override, the hooks and the
 * factories are process-wide, so what one test sets there has to be put back before the next one
 * relies on it.
 */
#include "ScriptedDialogs.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "core/Bus.h"
#include "editor/CodeEditorWindow.h"
#include "editor/ExternalEditor.h"
#include "editor/DesignCompletion.h"
#include "editor/ExternalEditorWatcher.h"
#include "editor/JsoncText.h"
#include "editor/PyCodeEditor.h"
#include "python/PythonService.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <cstdio>

using Logic = ExternalCodeEditorLogic;
using Platform = Logic::Platform;
// QTest keeps column values as QVariant, so the enum needs a metatype before addColumn<Platform>
// and QFETCH can use it. The macro specialises a Qt template and therefore stands outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(Platform)

namespace {
// The second import spans four lines on purpose: in a method's file it folds to "from typing
// import ( List, Dict, )", while in the module it keeps its layout, and a new import has to land
// after its closing bracket.
const QString MODULE_CODE =
    "import os\nfrom typing import (\n    List,\n    Dict,\n)\n\nclass Shop:\n    pass\n";
// No newline at the end, because code taken back from a saved file comes without one and is
// compared exactly.
const QString METHOD_CODE = "def total(self):\n    return 1";

// The file is not opened in text mode, so line ends go out as given and a "\r\n" in the text
// reaches the disk unchanged. The file is closed on return, before the caller starts to wait for
// the watcher.
bool write(const QString& path, const QString& text) {
    QFile f(path);
    const QByteArray data = text.toUtf8();
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// A file that cannot be opened gives the same empty string as an empty one, so a missing file
// shows up as a failed comparison in the test.
QString read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The programs a logic would start, with nothing found unless a test says so.
struct Fake {
    QStringList on_path;
    QStringList existing;
    // One string with the application names in it, not a list: "app:PyCharm CE" in a test row
    // becomes "PyCharm CE, " here.
    QString running;
    QList<Logic::Command> started;
    // Empty means that a start succeeds. Any other text makes the start fail and is handed out as
    // the reason.
    QString start_error;

    // The callbacks keep a pointer to this Fake and read its fields when called. So the Fake must
    // exist as long as the Logic may call them, and a field changed after install() still counts.
    void install(Logic& l) {
        l.find_program = [this](const QString& p) {
            return on_path.contains(p) ? "/usr/bin/" + p : QString();
        };
        l.file_exists = [this](const QString& p) { return existing.contains(p); };
        l.running_applications = [this] { return running; };
        l.profile_folder = [] { return QString("C:/Users/ann"); };
        // The command is noted before the outcome is decided, so started lists attempts, failed
        // ones included. An empty list therefore proves that the logic gave up before it tried to
        // start a program.
        l.start_detached = [this](const Logic::Command& c, QString* error) {
            started << c;
            if (!start_error.isEmpty() && error)
                *error = start_error;
            return start_error.isEmpty();
        };
    }
};

// The spy records the whole traffic of the bus, including the request that Design::open sends.
// Just the messages that carry code back into the scene are kept, in the order they were sent.
QList<BusMessage> updates(const QSignalSpy& spy) {
    QList<BusMessage> out;
    for (const auto& args : spy) {
        const BusMessage m = args[0].value<BusMessage>();
        if (m.channel == "DesignScene" && m.command == "external_code_update")
            out << m;
    }
    return out;
}

// Asks the Python service to handle a real import instead of looking for a program, so false
// covers a missing interpreter as well as one that does not answer properly. Tests whose result
// hangs on Python skip in that case.
bool python_parses() {
    return python_service().call("import_lines", {{"code", "import os"}}, 15000).ok;
}
} // namespace

// Qt Test calls the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name, which then runs once for each row.
class TstExternalEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void importEntriesAreOneLinePerStatement_data();
    void importEntriesAreOneLinePerStatement();
    void fileHoldsImportBlockThenCode();
    void userCodeLosesTheImports_data();
    void userCodeLosesTheImports();
    void addedImportsJoinTheModuleCode_data();
    void addedImportsJoinTheModuleCode();
    void envFileRunsNothingWhenSourced();
    void editorProgramFollowsPlatformAndSetting_data();
    void editorProgramFollowsPlatformAndSetting();
    void missingOrFailingEditorIsReported();
    void roundTripStandsOnTheProjectsCacheFolder_data();
    void roundTripStandsOnTheProjectsCacheFolder();
    void vscodeWorkspaceKeepsOtherSettings();
    void workspaceFilesWithCommentsAreEditedInPlace_data();
    void workspaceFilesWithCommentsAreEditedInPlace();
    void roundTripBringsSavedCodeBack();
    void quickSavesGiveOneUpdate();
    void saveInPiecesIsReadOnceStill();
    void severalRoundTripsFlowBackToTheirItems();
    void importsTakenOutOfTheBlockStayInTheModule_data();
    void importsTakenOutOfTheBlockStayInTheModule();
    void failedStartKeepsCurrentRoundTrip();
    void outsideSaveReachesAnOpenBuiltInEditor_data();
    void outsideSaveReachesAnOpenBuiltInEditor();
    void outsideSaveForAGoneItemIsReported();
    void outsideSaveThatDoesNotCompileRaisesTheFlag();

private:
    // Takes the round-trip files of items without a project file. The folder goes away with this
    // object, after cleanupTestCase has run.
    QTemporaryDir temp_;
    // Owned here: made in initTestCase and deleted in cleanupTestCase. init() uses it before each
    // test function, so it has to exist by then.
    ScriptedDialogs* boxes_ = nullptr;
};

void TstExternalEditor::initTestCase() {
    // Turns the standard locations into test folders for the whole process, so it comes before
    // anything asks for one of them.
    QStandardPaths::setTestModeEnabled(true);
    Logic::temp_folder_override() = temp_.path();
    boxes_ = new ScriptedDialogs;
}

void TstExternalEditor::cleanupTestCase() {
    delete boxes_;
    // The override is a static that outlives this object. It is emptied so that it does not go on
    // naming a folder that is about to be removed.
    Logic::temp_folder_override().clear();
}

// Runs before each test function and before each row of a table. Some tests switch the setting to
// "vscode"; setting it again here keeps that from reaching the next test, and dialogs recorded
// earlier do not count either.
void TstExternalEditor::init() {
    boxes_->clear();
    get_settings().set("external_editor", "sublime");
}

void TstExternalEditor::importEntriesAreOneLinePerStatement_data() {
    QTest::addColumn<QString>("module");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("none") << "" << QStringList{};
    // The import inside f() is listed too: extract_imports takes imports at any indent, whereas
    // split_saved leaves such an import with its function.
    QTest::newRow("plain and indented")
        << "import os\n\ndef f():\n    from a import b\nx = 1" << QStringList{"import os", "from a import b"};
    // The lines of one statement are trimmed and joined with single spaces, so differing indents
    // give the same entry. Other tests rely on this when they match a folded entry against the
    // module's own layout.
    QTest::newRow("parenthesised") << "from typing import (\n    List,\n      Dict,\n)\nx = 1"
                                   << QStringList{"from typing import ( List, Dict, )"};
    // The bracket is never closed. Without the stop at the next import, "import os" would be
    // swallowed by the first entry and lost as an import of its own.
    QTest::newRow("unclosed stops at next import")
        << "from a import (b,\nc\nimport os" << QStringList{"from a import (b, c", "import os"};
    // The backslashes are dropped and the pieces joined, so "b, \" followed by "   c" gives "b,
    // c".
    QTest::newRow("backslash") << "from a import b, \\\n   c, \\\n   d\nx = 1"
                               << QStringList{"from a import b, c, d"};
    // The continued line is itself an import, so the first entry ends there and keeps its dangling
    // comma: "import a," and then "import b".
    QTest::newRow("backslash ends at import")
        << "import a, \\\nimport b" << QStringList{"import a,", "import b"};
}

void TstExternalEditor::importEntriesAreOneLinePerStatement() {
    QFETCH(QString, module);
    QFETCH(QStringList, entries);
    QCOMPARE(Logic::extract_imports(module), entries);
}

void TstExternalEditor::fileHoldsImportBlockThenCode() {
    // The id is part of the file name, so two items with the same title still get different files.
    Logic method(MODULE_CODE, "a1b2c3", "total", METHOD_CODE, QString(), 0, "Method");
    QCOMPARE(method.file_name(), QString("total_a1b2c3.py"));
    QCOMPARE(method.file_text(),
             "# IMPORTS_START\nimport os\nfrom typing import ( List, Dict, )\n# IMPORTS_END\n\n" +
                 METHOD_CODE);
    // the unchanged file gives back exactly the method code
    QCOMPARE(method.extract_user_code(method.file_text()), METHOD_CODE);

    // A module's imports already belong to its code. An import block on top would repeat them, so
    // for this kind the file is the code and nothing else.
    Logic module(MODULE_CODE, "a1b2c3", "shop", MODULE_CODE, QString(), 0, "Module");
    QCOMPARE(module.file_text(), MODULE_CODE);
    // The title becomes part of the file name. A slash left in it would let the title choose a
    // folder, and the file would land outside the one meant for it.
    Logic title_with_path(QString(), "ffffff", "../../etc/x", "", QString(), 0, "Function");
    QVERIFY(!title_with_path.file_name().contains('/'));
}

void TstExternalEditor::userCodeLosesTheImports_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("imports"); // the module-level entries given back
    QTest::addColumn<bool>("needs_python");
    // The blank line after the end marker and the newline at the end of the file belong to the
    // file's layout, so neither comes back as part of the code.
    QTest::newRow("markers") << "# IMPORTS_START\nimport os\n# IMPORTS_END\n\ndef f():\n    return 1\n"
                             << "def f():\n    return 1" << QStringList{"import os"} << false;
    // The entries are read from the block as it was saved, so the added import comes back beside
    // the old one, folded to one line.
    QTest::newRow("import added in the block")
        << "# IMPORTS_START\nimport os\nfrom json import (\n    dumps,\n)\n# IMPORTS_END\n\ndef f():\n    return 1\n"
        << "def f():\n    return 1" << QStringList{"import os", "from json import ( dumps, )"} << false;
    QTest::newRow("CRLF comes back as LF")
        << "# IMPORTS_START\r\nimport os\r\n# IMPORTS_END\r\n\r\ndef f():\r\n    x = 1\r\n    return x\r\n"
        << "def f():\n    x = 1\n    return x" << QStringList{"import os"} << false;
    // Without the block no code would be left, so the text itself is given back, less its last
    // newline. The import is still reported.
    QTest::newRow("only imports gives whole text") << "# IMPORTS_START\nimport os\n# IMPORTS_END\n"
                                                   << "# IMPORTS_START\nimport os\n# IMPORTS_END"
                                                   << QStringList{"import os"} << false;
    // With the markers gone, the text has to show which imports are module-level. The syntax tree
    // tells "import sys" inside f() from the two on top, which is why this row needs Python.
    QTest::newRow("markers deleted, syntax tree: a function's own import stays")
        << "import os\nfrom a import (\n    b,\n)\ndef f():\n    import sys\n    return (1,\n        2)\n"
        << "def f():\n    import sys\n    return (1,\n        2)" << QStringList{"import os", "from a import ( b, )"}
        << true;
    // "def f(:" cannot be parsed, so no syntax tree is to be had and the lines are walked instead.
    // The walk must still follow brackets and backslashes over several lines and leave the
    // indented import alone. The result is the same with or without Python.
    QTest::newRow("syntax error, line walk: a function's own import stays")
        << "import os\nfrom a import (b,\n    c)\nfrom x import y, \\\n  z\ndef f(:\n    import sys\n    return 1"
        << "def f(:\n    import sys\n    return 1"
        << QStringList{"import os", "from a import (b, c)", "from x import y, z"} << false;
}

void TstExternalEditor::userCodeLosesTheImports() {
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(QStringList, imports);
    QFETCH(bool, needs_python);
    if (needs_python && !python_parses())
        QSKIP("python3 is not available");
    const Logic::Saved saved = Logic::split_saved(text);
    QCOMPARE(saved.code, code);
    QCOMPARE(saved.imports, imports);
}

void TstExternalEditor::addedImportsJoinTheModuleCode_data() {
    QTest::addColumn<QString>("module");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("after");
    // "import os" is there already and is not added again. "import json" goes below the closing
    // bracket of the last import; put after that statement's first line it would break it in two.
    QTest::newRow("after a multi-line import") << MODULE_CODE << QStringList{"import os", "import json"}
                                               << "import os\nfrom typing import (\n    List,\n    Dict,\n)\n"
                                                  "import json\n\nclass Shop:\n    pass\n";
    // The folded entry has to be recognised as the four-line statement in the module, although the
    // texts differ. Otherwise each save would add a second copy.
    QTest::newRow("nothing new") << MODULE_CODE << QStringList{"from typing import ( List, Dict, )"}
                                 << MODULE_CODE;
    // A string counts as the module's docstring only as the first statement, so the import goes
    // after it. The blank lines at the end give way to a single line break.
    QTest::newRow("a module without imports keeps its docstring first")
        << "\"\"\"Shop.\"\"\"\n\n" << QStringList{"import re"} << "\"\"\"Shop.\"\"\"\nimport re";
    QTest::newRow("indented import is not module-level")
        << "import os\nif True:\n    import sys\nx = 1" << QStringList{"import re"}
        << "import os\nimport re\nif True:\n    import sys\nx = 1";
}

void TstExternalEditor::addedImportsJoinTheModuleCode() {
    QFETCH(QString, module);
    QFETCH(QStringList, entries);
    QFETCH(QString, after);
    QCOMPARE(Logic::with_imports(module, entries), after);
}

void TstExternalEditor::envFileRunsNothingWhenSourced() {
    // a folder name that a double-quoted value would run
    QTemporaryDir parent;
    // The name holds the characters that mean something to a shell: $( ), backticks, both kinds of
    // quotes and a backslash. If the value were expanded, one of the touch commands would leave a
    // file behind as proof.
    const QString hostile = "p $(touch made_by_dollar) `touch made_by_tick` \" ' \\";
    QVERIFY(QDir(parent.path()).mkpath(hostile));
    const QString project = QDir(parent.path()).filePath(hostile);
    get_settings().set("external_editor", "vscode");
    Logic logic(QString(), "abcdef", "x", "pass", QDir(project).filePath("shop.oop"), 0, "Function");
    Fake fake;
    fake.on_path << "code";
    fake.install(logic);
    // With the "vscode" setting, opening the editor also writes the workspace files, .env among
    // them. The start itself goes to the Fake.
    QVERIFY(logic.open_editor());
    QProcess sh;
    sh.setWorkingDirectory(project);
    // A real shell reads the file and prints the variable. printf %s adds no newline, so the
    // output can be compared with the path exactly, which proves that the quoting gives back each
    // character of the name.
    sh.start("sh", {"-c", ". ./.env && printf %s \"$PYTHONPATH\""});
    QVERIFY(sh.waitForFinished(10000));
    QCOMPARE(sh.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(sh.readAllStandardOutput()), QDir(project).filePath("src"));
    // Both the project and its parent are searched. The shell runs in the project, so a file made
    // by touch would appear there. Folders are not listed, which matters because the project's own
    // name contains "made_by".
    const QStringList made = QDir(project).entryList(QDir::Files) + QDir(parent.path()).entryList(QDir::Files);
    QVERIFY2(!made.join(' ').contains("made_by"), qPrintable(made.join(' ')));
}

void TstExternalEditor::editorProgramFollowsPlatformAndSetting_data() {
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("found");   // on the search path, existing files, or running apps
    QTest::addColumn<QStringList>("command"); // program then arguments; empty: not found
    QTest::addColumn<QString>("missing");

    const QString f = "/t/x.py";
    const QString pycharm = R"(C:\Program Files\JetBrains\PyCharm\bin\pycharm64.exe)";
    const QString npp = R"(C:\Program Files (x86)\Notepad++\notepad++.exe)";
    const QString user_code = R"(C:\Users\ann\AppData\Local\Programs\Microsoft VS Code\Code.exe)";
    // Only this one path exists, so the choice has to go through the candidates before it without
    // stopping at a missing one.
    QTest::newRow("win pycharm last candidate")
        << Platform::Windows << "pycharm" << QStringList{pycharm} << QStringList{pycharm, f} << "";
    QTest::newRow("win pycharm missing")
        << Platform::Windows << "pycharm" << QStringList{} << QStringList{}
        << "PyCharm not found. Please install PyCharm or select another editor in Settings.";
    // The Fake puts "/usr/bin/" before whatever it finds, on each platform. The expected program
    // shows that the result of the search was used, not the bare name.
    QTest::newRow("win vscode on path") << Platform::Windows << "vscode" << QStringList{"path:Code.exe"}
                                        << QStringList{"/usr/bin/Code.exe", f} << "";
    // The path is put together from the profile folder, which the Fake gives as "C:/Users/ann".
    // The file check and the command both have to use backslashes for this row to match.
    QTest::newRow("win vscode in profile")
        << Platform::Windows << "vscode" << QStringList{user_code} << QStringList{user_code, f} << "";
    QTest::newRow("win notepad++") << Platform::Windows << "notepad" << QStringList{npp}
                                   << QStringList{npp, f} << "";
    // Without Notepad++ the plain "notepad" is started by its bare name, so this setting does not
    // end in a message even when nothing is found.
    QTest::newRow("win notepad") << Platform::Windows << "notepad" << QStringList{}
                                 << QStringList{"notepad", f} << "";
    QTest::newRow("win sublime missing")
        << Platform::Windows << "sublime" << QStringList{} << QStringList{}
        << "Sublime Text not found. Please install Sublime Text or select another editor in Settings.";
    // On Windows "emacs" gets the general message, while the Linux row further down names the
    // editor. The text depends on the platform as well as on the setting.
    QTest::newRow("win other missing")
        << Platform::Windows << "emacs" << QStringList{} << QStringList{}
        << "No valid editor found. Please install an editor and select it in Settings.";
    // "PyCharm CE" is enough for a match because the name is looked for within the text of running
    // applications. The command still asks for "PyCharm".
    QTest::newRow("mac pycharm running") << Platform::MacOS << "pycharm" << QStringList{"app:PyCharm CE"}
                                         << QStringList{"open", "-a", "PyCharm", f} << "";
    QTest::newRow("mac vscode on path")
        << Platform::MacOS << "vscode" << QStringList{"path:code"} << QStringList{"/usr/bin/code", f} << "";
    QTest::newRow("mac vscode running")
        << Platform::MacOS << "vscode" << QStringList{"app:Visual Studio Code"}
        << QStringList{"open", "-a", "Visual Studio Code", f} << "";
    QTest::newRow("mac sublime missing")
        << Platform::MacOS << "sublime" << QStringList{} << QStringList{}
        << "Sublime Text not found. Please install Sublime Text or select another editor in Settings.";
    QTest::newRow("mac notepad") << Platform::MacOS << "notepad" << QStringList{}
                                 << QStringList{"open", "-a", "TextEdit", f} << "";
    // A setting the platform has no rule for falls back to "code" without a search, so a command
    // comes out although nothing was found.
    QTest::newRow("mac other") << Platform::MacOS << "" << QStringList{} << QStringList{"code", f} << "";
    QTest::newRow("linux sublime") << Platform::Other << "sublime" << QStringList{"path:subl"}
                                   << QStringList{"/usr/bin/subl", f} << "";
    QTest::newRow("linux pycharm missing")
        << Platform::Other << "pycharm" << QStringList{} << QStringList{}
        << "PyCharm not found. Please install PyCharm or select another editor in Settings.";
    QTest::newRow("linux vscode missing")
        << Platform::Other << "vscode" << QStringList{} << QStringList{}
        << "VS Code not found. Please install VS Code or select another editor in Settings.";
    QTest::newRow("linux notepad") << Platform::Other << "notepad" << QStringList{} << QStringList{"gedit", f}
                                   << "";
    QTest::newRow("linux kate") << Platform::Other << "kate" << QStringList{"path:kate"}
                                << QStringList{"/usr/bin/kate", f} << "";
    QTest::newRow("linux gvim") << Platform::Other << "gvim" << QStringList{"path:gvim"}
                                << QStringList{"/usr/bin/gvim", f} << "";
    QTest::newRow("linux emacs missing")
        << Platform::Other << "emacs" << QStringList{} << QStringList{}
        << "emacs not found. Please install emacs or select another editor in Settings.";
    QTest::newRow("linux system default")
        << Platform::Other << "xdg-open" << QStringList{} << QStringList{"xdg-open", f} << "";
    // The same setting stands for the system default on both platforms. On macOS it turns into
    // "open" with no -a, which leaves the choice of application to the system.
    QTest::newRow("mac system default")
        << Platform::MacOS << "xdg-open" << QStringList{} << QStringList{"open", f} << "";
    QTest::newRow("linux other") << Platform::Other << "nano" << QStringList{} << QStringList{"code", f}
                                 << "";
}

void TstExternalEditor::editorProgramFollowsPlatformAndSetting() {
    QFETCH(Platform, platform);
    QFETCH(QString, setting);
    QFETCH(QStringList, found);
    QFETCH(QStringList, command);
    QFETCH(QString, missing);
    Logic logic(QString(), "abcdef", "x", "", QString(), 0, "Function");
    Fake fake;
    // The prefix decides which part of the Fake an entry feeds: "path:subl" puts "subl" on the
    // search path, "app:PyCharm CE" adds to the running applications, and an entry without a
    // prefix is an existing file.
    for (const QString& entry : found) {
        if (entry.startsWith("path:"))
            fake.on_path << entry.mid(5);
        else if (entry.startsWith("app:"))
            fake.running += entry.mid(4) + ", ";
        else
            fake.existing << entry;
    }
    fake.install(logic);
    // Set after construction, so the rules of all three platforms can be tested on whichever
    // system the tests run.
    logic.platform = platform;
    const Logic::Choice choice = logic.editor_choice(setting, "/t/x.py");
    // An empty command column means that no editor may be chosen. The reason is then checked in
    // place of a command, so a row fills one of the two columns.
    if (command.isEmpty()) {
        QVERIFY(!choice.command);
        QCOMPARE(choice.not_found, missing);
    } else {
        QVERIFY(choice.command);
        QCOMPARE(QStringList{choice.command->program} + choice.command->args, command);
    }
}

void TstExternalEditor::missingOrFailingEditorIsReported() {
    // One Fake serves all three blocks and carries its state along: "subl", put on the path in the
    // second block, is still found in the third.
    Fake fake;
    {
        Logic logic(QString(), "abcdef", "x", "pass", QString(), 0, "Function");
        logic.platform = Platform::Other;
        fake.install(logic);
        QVERIFY(!logic.open_editor());
        QCOMPARE(boxes_->last().title, QString("Editor Not Found"));
        QCOMPARE(boxes_->last().text,
                 QString("Sublime Text not found. Please install Sublime Text or select another editor in "
                         "Settings.\n\nPlease go to Settings > General and select an available editor."));
        // The missing editor is noticed before any start is tried.
        QVERIFY(fake.started.isEmpty());
    }
    {
        Logic logic(QString(), "abcdef", "x", "pass", QString(), 0, "Function");
        logic.platform = Platform::Other;
        fake.on_path << "subl";
        fake.start_error = "Permission denied";
        fake.install(logic);
        QVERIFY(!logic.open_editor());
        QCOMPARE(boxes_->last().title, QString("Error"));
        QCOMPARE(boxes_->last().text, QString("Failed to open editor: Permission denied\n\nPlease check your "
                                              "Settings and select an available editor."));
    }
    {
        // an unwritable folder: nothing starts
        const QString saved = Logic::temp_folder_override();
        // Nobody makes this folder, so the code cannot be written. Reaching the dialog also shows
        // that the program does not create the folder by itself.
        Logic::temp_folder_override() = temp_.filePath("missing/folder");
        Logic logic(QString(), "abcdef", "x", "pass", QString(), 0, "Function");
        fake.started.clear();
        // Left over from the block above, this text would make the start fail as well. With it
        // gone, the folder is the one thing that can go wrong.
        fake.start_error.clear();
        fake.install(logic);
        QVERIFY(!logic.open_editor());
        QVERIFY(fake.started.isEmpty());
        QCOMPARE(boxes_->last().title, QString("Error"));
        QVERIFY2(boxes_->last().text.startsWith("Failed to open editor: ") &&
                     boxes_->last().text.contains(temp_.filePath("missing/folder")),
                 qPrintable(boxes_->last().text));
        // Later tests put their files in the folder named by this same static.
        Logic::temp_folder_override() = saved;
    }
}

void TstExternalEditor::roundTripStandsOnTheProjectsCacheFolder_data() {
    QTest::addColumn<bool>("with_src");
    QTest::addColumn<QString>("problem"); // why the project has no cache folder, "" when it has one
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("starts");
    // Without a src folder the project is asked for its cache folder, and the answer may lie
    // anywhere; here it is a second temporary folder outside the project.
    QTest::newRow("the project's own, wherever it is") << false << "" << true << true;
    QTest::newRow("none to be had") << false << "the folder /p is read-only" << true << false;
    QTest::newRow("a src folder beside the project needs none") << true << "the folder /p is read-only" << false
                                                                << true;
}

void TstExternalEditor::roundTripStandsOnTheProjectsCacheFolder() {
    QFETCH(bool, with_src);
    QFETCH(QString, problem);
    QFETCH(bool, asked);
    QFETCH(bool, starts);
    // Two separate folders, so that a __oopcache__ found beside the project file could only have
    // been made by the program itself.
    QTemporaryDir project, cache;
    const QString oop = project.filePath("shop.oop");
    if (with_src)
        QVERIFY(QDir(project.path()).mkpath("src"));
    QStringList asked_for;
    // Stands in for the project's answer: a path when a folder can be had, otherwise an empty
    // string with the reason in *why. It also notes the file it was asked about, so that the test
    // can tell "asked once" from "not asked".
    Logic::project_cache_folder() = [&](const QString& file, QString* why) {
        asked_for << file;
        *why = problem;
        return problem.isEmpty() ? cache.path() : QString();
    };
    Logic logic(QString(), "abcdef", "x", "pass", oop, 0, "Function");
    logic.platform = Platform::Other;
    Fake fake;
    fake.on_path << "subl";
    fake.install(logic);
    const bool started = logic.open_editor();
    // The hook refers to locals of this function. It is taken out before the first comparison,
    // because a failed QCOMPARE returns at once and would leave the static pointing at variables
    // that are gone.
    Logic::project_cache_folder() = nullptr;
    QCOMPARE(started, starts);
    QCOMPARE(fake.started.size(), starts ? 1 : 0);
    QCOMPARE(asked_for, asked ? QStringList{oop} : QStringList());
    // the program makes no cache folder of its own beside the project
    QVERIFY(!QFileInfo::exists(project.filePath("__oopcache__")));
    if (!starts)
        QCOMPARE(boxes_->last().text, "Failed to open editor: " + problem + ".");
}

void TstExternalEditor::vscodeWorkspaceKeepsOtherSettings() {
    QTemporaryDir project;
    const QString oop = project.filePath("shop.oop");
    QVERIFY(QDir(project.path()).mkpath(".vscode"));
    // Both keys have to survive: one has nothing to do with Python paths, the other holds a list
    // to which the project's folder must be added without losing "lib".
    QVERIFY(write(project.filePath(".vscode/settings.json"),
                  R"({"editor.tabSize": 2, "python.analysis.extraPaths": ["lib"]})"));
    QVERIFY(write(project.filePath(".env"), "DEBUG=1\nPYTHONPATH=\"old\"\n"));
    get_settings().set("external_editor", "vscode");
    // The second run meets the files written by the first. Adding without looking would list the
    // src folder twice, and the exact comparisons below would fail.
    for (int run = 0; run < 2; ++run) {
        Logic logic(QString(), "abcdef", "x", "pass", oop, 0, "Function");
        logic.platform = Platform::Other;
        Fake fake;
        fake.on_path << "code";
        fake.install(logic);
        QVERIFY(logic.open_editor());
        QCOMPARE(fake.started.size(), 1);
    }
    const QString src = QDir(project.path()).filePath("src");
    const auto settings =
        nlohmann::json::parse(read(project.filePath(".vscode/settings.json")).toStdString());
    QCOMPARE(settings["editor.tabSize"].get<int>(), 2);
    // The folder goes behind the user's own entry. The key that did not exist before gets a list
    // with just the one folder.
    QVERIFY(settings["python.analysis.extraPaths"] == nlohmann::json::array({"lib", src.toStdString()}));
    QVERIFY(settings["python.autoComplete.extraPaths"] == nlohmann::json::array({src.toStdString()}));
    const auto pyright = nlohmann::json::parse(read(project.filePath("pyrightconfig.json")).toStdString());
    QVERIFY(pyright["extraPaths"] == nlohmann::json::array({src.toStdString()}));
    QVERIFY(pyright["include"] == nlohmann::json::array({"src"}));
    QVERIFY(read(project.filePath("pyrightconfig.json")).contains("\n    \"include\""));
    // The foreign line stays and the old PYTHONPATH line is replaced where it stood, not added to.
    // The new value is in single quotes, which is what keeps a shell from expanding it.
    QCOMPARE(read(project.filePath(".env")), "DEBUG=1\nPYTHONPATH='" + src + "'\n");

    // a file that is not JSON even with comments allowed is left as it is, and said so
    QVERIFY(write(project.filePath(".vscode/settings.json"), "{not json"));
    Logic logic(QString(), "abcdef", "x", "pass", oop, 0, "Function");
    Fake fake;
    fake.on_path << "code";
    fake.install(logic);
    // A broken settings file does not stop the editor from opening; notice() carries the message
    // instead.
    QVERIFY(logic.open_editor());
    QCOMPARE(read(project.filePath(".vscode/settings.json")), QString("{not json"));
    QVERIFY(logic.notice().contains(".vscode/settings.json is not valid JSON: left unchanged"));
}

void TstExternalEditor::workspaceFilesWithCommentsAreEditedInPlace_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("before");
    // Pieces of text that must still be in the file, letter for letter, after the edit. Comparing
    // parsed values would not show that a comment was lost.
    QTest::addColumn<QStringList>("kept");
    // Commas stand before both closing brackets, in the list and in the object. The new entry and
    // the new key have to fit in after them without giving two commas in a row.
    QTest::newRow("settings with comments and a trailing comma")
        << ".vscode/settings.json"
        << "{\n    // my font\n    \"editor.fontSize\": 14, /* big */\n    \"python.analysis.extraPaths\": "
           "[\"lib\",],\n}\n"
        << QStringList{"// my font", "/* big */", "\"lib\""};
    // No key is there to add behind, and the comment runs to the end of its line. A key put on
    // that same line after it would become part of the comment.
    QTest::newRow("empty settings object with a comment")
        << ".vscode/settings.json"
        << "{ // nothing yet\n}" << QStringList{"// nothing yet"};
    QTest::newRow("pyright config kept by hand")
        << "pyrightconfig.json"
        << "{\n  // strict for us\n  \"typeCheckingMode\": \"strict\",\n}"
        << QStringList{"// strict for us", "\"typeCheckingMode\": \"strict\""};
}

void TstExternalEditor::workspaceFilesWithCommentsAreEditedInPlace() {
    QFETCH(QString, file);
    QFETCH(QString, before);
    QFETCH(QStringList, kept);
    QTemporaryDir project;
    QVERIFY(QDir(project.path()).mkpath(".vscode"));
    QVERIFY(write(project.filePath(file), before.toUtf8()));
    get_settings().set("external_editor", "vscode");
    for (int run = 0; run < 2; ++run) { // the second run finds everything in place
        Logic logic(QString(), "abcdef", "x", "pass", project.filePath("shop.oop"), 0, "Function");
        Fake fake;
        fake.on_path << "code";
        fake.install(logic);
        QVERIFY(logic.open_editor());
        // An empty notice shows that comments and trailing commas are taken as valid here, unlike
        // the "{not json" in the test above.
        QCOMPARE(logic.notice(), QString());
    }
    const QString after = read(project.filePath(file));
    for (const QString& k : kept)
        QVERIFY2(after.contains(k), qPrintable(after));
    // Read with the program's own parser, because nlohmann's parse() rejects comments by default.
    // A result here also proves that the edited text still holds together.
    const JsoncText text(after.toUtf8());
    QVERIFY(text.object());
    const std::string src = QDir(project.path()).filePath("src").toStdString();
    const nlohmann::ordered_json& map = *text.object();
    if (file == "pyrightconfig.json") {
        QVERIFY(map["typeCheckingMode"] == "strict");
        QVERIFY(map["extraPaths"] == nlohmann::ordered_json::array({src}));
    } else {
        const auto paths = map["python.analysis.extraPaths"];
        // Counted instead of compared, since one of the rows has "lib" in the list as well. Two
        // runs must leave the folder in it once.
        QCOMPARE(std::count(paths.begin(), paths.end(), nlohmann::ordered_json(src)), 1);
        QVERIFY(map["python.autoComplete.extraPaths"] == nlohmann::ordered_json::array({src}));
    }
}

namespace {
// A scene with one module, a class and two methods, whose round trips start nothing.
struct Design {
    // Collects the status lines, the newest last. It stands before scene because members are built
    // in this order: the scene is given a callback that writes here, and it is also destroyed
    // before this list.
    QStringList status;
    DesignScene scene{[this](const QString& s) { status << s; }, nlohmann::ordered_json(), QString()};
    BaseItem* module;
    BaseItem* total;
    BaseItem* count;
    QList<Logic::Command> started;
    // Read at the moment of each start, so a test can let one editor open and have the next one
    // fail.
    bool fail_start = false;
    // Copied while the members are being built, before the constructor body replaces the factory,
    // so the destructor can put the former one back.
    const ExternalEditorWatcher::SessionFactory default_sessions = ExternalEditorWatcher::session_factory();

    Design() {
        module = new BaseItem("Module", nullptr, "shop");
        module->set_item_id(scene.new_unique_id());
        // A module is its own module. child() copies this id downwards from parent to child, so it
        // has to be set before the first child is made.
        module->module_id = module->item_id();
        module->path = "/";
        module->code = MODULE_CODE;
        scene.addItem(module);
        BaseItem* cls = child(module, "Class", "Shop");
        total = child(cls, "Method", "total");
        total->code = METHOD_CODE;
        count = child(cls, "Method", "count");
        // Gives the scene a real watcher, so messages, file watching and the way back into the
        // items all run as in the program.
        DesignScene::external_editing_factory() = [](DesignScene* scene) {
            return std::make_unique<ExternalEditorWatcher>(scene);
        };
        // Builds a real Logic, so files are really written and watched. Replaced are the platform,
        // the search, which finds each program it is asked for, and the start, which just notes
        // the command.
        ExternalEditorWatcher::session_factory() = [this](const QString& module_code, const QString& id,
                                                          const QString& title, const QString& code,
                                                          const QString& file, int line, const QString& kind) {
            auto logic = std::make_unique<Logic>(module_code, id, title, code, file, line, kind);
            logic->platform = Platform::Other;
            logic->find_program = [](const QString& p) { return "/usr/bin/" + p; };
            logic->start_detached = [this](const Logic::Command& c, QString*) {
                started << c;
                return !fail_start;
            };
            return logic;
        };
    }
    // The session factory holds a pointer to this Design, so both factories are put back before
    // the object is gone. This body runs before the members are destroyed, the scene included.
    ~Design() {
        DesignScene::external_editing_factory() = nullptr;
        ExternalEditorWatcher::session_factory() = default_sessions;
    }
    // The path is worked out last, when the item has its title and its place under the parent. The
    // class has to be added before its methods, because each child takes over the module id of its
    // parent.
    BaseItem* child(BaseItem* parent, const QString& kind, const QString& title) {
        auto* item = new BaseItem(kind, parent, title);
        item->set_item_id(scene.new_unique_id());
        item->icon_text = ItemKinds::badge(kind);
        item->module_id = parent->module_id;
        parent->add_child(item);
        item->update_path_recursive();
        return item;
    }
    // Sends the request over the bus, in the name of an item, instead of calling the watcher. That
    // way the scene's handling of the message is tested too. The code goes along as it is at this
    // moment.
    void open(BaseItem* item) {
        QVariantMap m;
        m["item_id"] = item->item_id();
        m["module_id"] = item->module_id;
        m["item_title"] = item->title;
        m["item_type"] = item->item_type;
        m["item_code"] = item->code;
        m["item_line"] = 0;
        get_bus().send("BaseItem", "open_external_editor", m);
    }
    // Without an argument it means the method "total". The result is empty when there is no
    // watcher or the item has no session. The cast holds because the factory above makes no other
    // kind of watcher.
    QString file(const BaseItem* item = nullptr) const {
        auto* watcher = static_cast<ExternalEditorWatcher*>(scene.external_editing());
        const Logic* session = watcher ? watcher->session_of((item ? item : total)->item_id()) : nullptr;
        return session ? session->get_file_path() : QString();
    }
};

// The block is the one that MODULE_CODE gives, so a save made with this helper neither adds an
// import nor takes one out. The newline at the end is the file's and does not come back with the
// code.
QString saved_method(const QString& body) {
    return "# IMPORTS_START\nimport os\nfrom typing import ( List, Dict, )\n# IMPORTS_END\n\n" + body + "\n";
}

// How most editors save: a new file renamed over the old one.
bool replace_by_rename(const QString& path, const QString& text) {
    const QString fresh = path + ".new";
    return write(fresh, text) && std::rename(QFile::encodeName(fresh), QFile::encodeName(path)) == 0;
}
} // namespace

void TstExternalEditor::roundTripBringsSavedCodeBack() {
    Design d;
    QSignalSpy spy(&get_bus(), &Bus::data);
    d.open(d.total);
    QCOMPARE(d.status.back(), QString("External editor opened for: total"));
    QCOMPARE(d.started.size(), 1);
    const QString path = d.file();
    QCOMPARE(d.started[0].args, QStringList{path});
    QVERIFY(QFileInfo(path).absolutePath() == temp_.path());
    QVERIFY(read(path).startsWith("# IMPORTS_START\nimport os\n"));

    QVERIFY(write(path, saved_method("def total(self):\n    return 2")));
    // QTRY_ macros keep the event loop running while they wait. The watcher and the bus need that;
    // a plain comparison right after the write would come too early.
    QTRY_COMPARE(updates(spy).size(), 1);
    // The payload is the item's id followed by its code, with the import block already taken off.
    QCOMPARE(updates(spy)[0].payload.toList(),
             (QVariantList{d.total->item_id(), "def total(self):\n    return 2"}));
    QCOMPARE(d.status.back(), QString("Code updated from external editor"));
    QTRY_COMPARE(d.total->code, QString("def total(self):\n    return 2"));

    // saved by renaming a new file over the watched one: still watched
    QVERIFY(replace_by_rename(path, saved_method("def total(self):\n    return 3")));
    QTRY_COMPARE(updates(spy).size(), 2);
    QCOMPARE(updates(spy)[1].payload.toList()[1].toString(), QString("def total(self):\n    return 3"));
    // A second rename shows that the watch is renewed after each replacement, and not just once.
    QVERIFY(replace_by_rename(path, saved_method("def total(self):\n    return 4")));
    QTRY_COMPARE(updates(spy).size(), 3);

    // removed and written again a moment later
    QVERIFY(QFile::remove(path));
    // Long enough for the removal to be noticed while no file stands there. The session has to
    // outlast the gap and pick the file up when it returns.
    QTest::qWait(150);
    QVERIFY(write(path, saved_method("def total(self):\n    return 5")));
    QTRY_COMPARE(updates(spy).size(), 4);
    QCOMPARE(updates(spy).back().payload.toList()[1].toString(), QString("def total(self):\n    return 5"));

    // a file emptied of code sends nothing
    QVERIFY(write(path, "   \n"));
    // Nothing can be waited for when no message is expected, so the test waits longer than the 200
    // ms for which a file must be still before it is read.
    QTest::qWait(400);
    QCOMPARE(updates(spy).size(), 4);
}

void TstExternalEditor::quickSavesGiveOneUpdate() {
    Design d;
    QSignalSpy spy(&get_bus(), &Bus::data);
    d.open(d.total);
    const QString path = d.file();
    QVERIFY(write(path, saved_method("def total(self):\n    return 7")));
    // Well below the 200 ms of stillness, so the second save comes before the first has been read,
    // and "return 7" must not be sent.
    QTest::qWait(30);
    QVERIFY(write(path, saved_method("def total(self):\n    return 8")));
    QTRY_COMPARE(updates(spy).size(), 1);
    // The update may have come from the first of two reads. This wait gives a late second one time
    // to show up before the count is checked again.
    QTest::qWait(400);
    QCOMPARE(updates(spy).size(), 1);
    QCOMPARE(updates(spy)[0].payload.toList()[1].toString(), QString("def total(self):\n    return 8"));
}

void TstExternalEditor::saveInPiecesIsReadOnceStill() {
    Design d;
    QSignalSpy spy(&get_bus(), &Bus::data);
    d.open(d.total);
    QFile file(d.file());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray whole = saved_method("def total(self):\n    first = 1\n    return first + 11").toUtf8();
    // The 129 bytes go out in pieces of 44, 44 and 41. The first cut falls inside the typing
    // import and the second inside "def total(self)", so a read in between would bring broken code
    // into the item.
    for (int at = 0; at < whole.size(); at += whole.size() / 3 + 1) {
        file.write(whole.mid(at, whole.size() / 3 + 1));
        // Without the flush the pieces would stay in QFile's buffer and reach the disk as one. The
        // three waits add up to 360 ms, so the 200 ms have to be counted anew from each change,
        // not from the first.
        file.flush();
        QTest::qWait(120); // each piece comes before the file was still for 200 ms
    }
    file.close();
    QTRY_COMPARE(updates(spy).size(), 1);
    QTest::qWait(300);
    QCOMPARE(updates(spy).size(), 1);
    QCOMPARE(updates(spy)[0].payload.toList()[1].toString(),
             QString("def total(self):\n    first = 1\n    return first + 11"));
}

void TstExternalEditor::severalRoundTripsFlowBackToTheirItems() {
    Design d;
    QSignalSpy spy(&get_bus(), &Bus::data);
    d.open(d.total);
    d.open(d.count);
    // Both sessions are open at once, each with a file of its own. Opening the second must not end
    // the first.
    const QString total_file = d.file(d.total), count_file = d.file(d.count);
    QVERIFY(!total_file.isEmpty() && !count_file.isEmpty() && total_file != count_file);
    QVERIFY(write(count_file, saved_method("def count(self):\n    return 0")));
    // saved on another system, with an import added to the block
    QString total = "# IMPORTS_START\nimport os\nimport json\n# IMPORTS_END\n\ndef total(self):\n"
                    "    return json.dumps(2)\n";
    // Turns each line end into CRLF. The item and the module must still get plain LF, as the
    // comparisons below show.
    QVERIFY(write(total_file, total.replace("\n", "\r\n")));
    QTRY_COMPARE(d.total->code, QString("def total(self):\n    return json.dumps(2)"));
    QTRY_COMPARE(d.count->code, QString("def count(self):\n    return 0"));
    // The saved block lacks the typing import, yet the module keeps it. "import json" is added
    // behind it, so a method's file can add imports to the module but not remove them.
    QCOMPARE(d.module->code, QString("import os\nfrom typing import (\n    List,\n    Dict,\n)\nimport json\n\n"
                                     "class Shop:\n    pass\n"));
    // the first one still flows back after the second
    QVERIFY(write(total_file, saved_method("def total(self):\n    return 5")));
    QTRY_COMPARE(d.total->code, QString("def total(self):\n    return 5"));
    // Three saves give four messages: the import that "total" brought along changes the module's
    // code as well, and that goes out as an update of its own.
    QCOMPARE(updates(spy).size(), 4);

    // a module's own round trip keeps its imports: they are its code
    d.open(d.module);
    // For a module the saved text replaces the code as a whole, so the typing import and the class
    // are really gone here, unlike with a method's file. A file with nothing but imports is still
    // code.
    QVERIFY(write(d.file(d.module), "import os\nimport re\n"));
    QTRY_COMPARE(d.module->code, QString("import os\nimport re"));
}

// The outside file holds one item, where imports other items use look unused (an editor's
// clean-up on save takes them out): the module keeps them, and the status bar says so.
void TstExternalEditor::importsTakenOutOfTheBlockStayInTheModule_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("status");
    const QString method = "def total(self):\n    return re.sub('a', 'b', 'c')\n";
    // "import re" is new and joins the module, while the typing import is missing from the block
    // and stays. The status names the one that stays, in its folded form.
    QTest::newRow("one taken out, one added")
        << "# IMPORTS_START\nimport re\nimport os\n# IMPORTS_END\n\n" + method
        << "import os\nfrom typing import (\n    List,\n    Dict,\n)\nimport re\n\nclass Shop:\n    pass\n"
        << "\u26a0\ufe0f Imports taken out of the block stay in the module: from typing import ( List, Dict, )";
    // With no block in the file, both of the module's imports count as taken out, and the status
    // lists them separated by "; ". The "re" used in the code is not imported anywhere, so the
    // module gains nothing.
    QTest::newRow("the whole block with its markers taken out")
        << method << MODULE_CODE
        << "\u26a0\ufe0f Imports taken out of the block stay in the module: import os; from typing import ( List, Dict, )";
    // The method is trimmed because saved_method() adds the last newline itself. With no import
    // missing, the status is the ordinary one.
    QTest::newRow("the block as it was")
        << saved_method(method.trimmed()) << MODULE_CODE
        << "Code updated from external editor";
}

void TstExternalEditor::importsTakenOutOfTheBlockStayInTheModule() {
    QFETCH(QString, saved);
    QFETCH(QString, module);
    QFETCH(QString, status);
    // Only the row without markers needs the syntax tree; the others are split at the markers and
    // run without Python.
    if (!saved.contains("# IMPORTS_START") && !python_parses())
        QSKIP("python3 is not available");
    Design d;
    d.open(d.total);
    QVERIFY(write(d.file(), saved));
    QTRY_COMPARE(d.total->code, QString("def total(self):\n    return re.sub('a', 'b', 'c')"));
    QCOMPARE(d.module->code, module);
    QCOMPARE(d.status.back(), status);
}

void TstExternalEditor::failedStartKeepsCurrentRoundTrip() {
    Design d;
    QSignalSpy spy(&get_bus(), &Bus::data);
    d.open(d.total);
    const QString first = d.file();
    // Set after the first open, so "total" has a working session when the start for "count" fails.
    d.fail_start = true;
    d.open(d.count);
    QCOMPARE(d.status.back(), QString("Failed to open external editor"));
    // the first file still feeds its own item, never the one that failed to open
    QVERIFY(write(first, saved_method("def total(self):\n    return 10")));
    QTRY_COMPARE(updates(spy).size(), 1);
    QCOMPARE(updates(spy)[0].payload.toList()[0].toString(), d.total->item_id());
}

void TstExternalEditor::outsideSaveReachesAnOpenBuiltInEditor_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("clean editor shows the outside code") << QString() << "def total(self):\n    return 2";
    // The "0" goes in after "return 1" and makes it "return 10". The item takes "return 2" from
    // outside, while the window keeps what was typed.
    QTest::newRow("typed text stays") << "0"
                                      << "def total(self):\n    return 10";
}

void TstExternalEditor::outsideSaveReachesAnOpenBuiltInEditor() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Design d;
    DesignScene::editor_factory() = [](const QVariantList& request, const QStringList& parents,
                                       const QString& module_code, const QString& module_name,
                                       const QString& oop_file) -> QWidget* {
        return CodeEditorWindow::from_request(request, parents, module_code, module_name, oop_file);
    };
    d.total->item_code_editor();
    // A guarded pointer, because the window may be deleted by others. If that has happened, the
    // pointer is null and the delete at the end does nothing.
    QPointer<CodeEditorWindow> editor =
        qobject_cast<CodeEditorWindow*>(d.scene.code_editors.value(d.total->item_id()).data());
    QVERIFY(editor);
    // Puts the cursor behind the last character, so typed text extends the last line. With an
    // empty string keyClicks sends no key, and the editor stays unchanged for that row.
    editor->editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->editor, typed);
    d.open(d.total);
    QVERIFY(write(d.file(), saved_method("def total(self):\n    return 2")));
    QTRY_COMPARE(d.total->code, QString("def total(self):\n    return 2"));
    QCOMPARE(editor->editor->toPlainText(), shown);
    QCOMPARE(editor->is_changed(), !typed.isEmpty());
    // closing asks only when typed text would be lost; the item keeps the outside code
    boxes_->plan_button(QMessageBox::Discard);
    editor->close();
    QCOMPARE(boxes_->boxes.size(), typed.isEmpty() ? 0 : 1);
    QCOMPARE(d.total->code, QString("def total(self):\n    return 2"));
    delete editor;
    DesignScene::editor_factory() = nullptr;
}

void TstExternalEditor::outsideSaveForAGoneItemIsReported() {
    Design d;
    QSignalSpy spy(&get_bus(), &Bus::data);
    d.open(d.total);
    // Taken while the item is still in the scene, because file() reads the id from the item
    // itself.
    const QString path = d.file();
    d.scene.delete_subtree(d.total);
    QVERIFY(write(path, saved_method("def total(self):\n    return 3")));
    // The saved code has no item to go to. The message names the file, so the user can still find
    // the text there, and no update may be sent for the old id.
    QTRY_VERIFY(d.status.back().contains("no longer exists"));
    QVERIFY(d.status.back().contains(path));
    QVERIFY(updates(spy).isEmpty());
}

void TstExternalEditor::outsideSaveThatDoesNotCompileRaisesTheFlag() {
    if (!python_parses())
        QSKIP("python3 is not available");
    Design d;
    // The hook is static and refers to the local Design. The guard below is declared after d and
    // so runs before d is destroyed, also when a failed check leaves the function early.
    DesignCompletion::design() = [&d] { return &d.scene; };
    const auto forget = qScopeGuard([] { DesignCompletion::design() = nullptr; });
    d.open(d.total);
    QVERIFY(write(d.file(), saved_method("def total(self):\n    return (1")));
    // The bracket is left open, so the code arrives but does not compile. The limit is raised from
    // the usual 5 seconds because the answer comes from Python.
    QTRY_VERIFY_WITH_TIMEOUT(d.total->r_flag, 15000);
    QVERIFY(write(d.file(), saved_method("def total(self):\n    return 1")));
    // The flag follows the latest save: code that compiles takes it off again, with no other
    // action on the item.
    QTRY_VERIFY_WITH_TIMEOUT(!d.total->r_flag, 15000);
}

// Supplies main() with the application object and runs the slots of the class. The moc file has to
// be included below because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TstExternalEditor)
#include "tst_external_editor.moc"
