/*
 * Carries an item's code out to an outside editor and recovers it from the saved text. The
 * constructor pulls the import statements from the module code; open_editor then writes file_text
 * to a temporary file, adds VS Code workspace files if that editor is set, has editor_choice pick
 * a command and starts it. On the way back, read_saved parts code from imports, by the marker
 * lines if both are present and by import statements otherwise, and with_imports folds new entries
 * into the module code. Contact with the system goes largely through function members set in the
 * constructor, while three static hooks are shared by all instances.
 */
#include "editor/ExternalEditor.h"

#include "core/AppPaths.h"
#include "core/AtomicFile.h"
#include "core/Dialogs.h"
#include "python/PythonService.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <iostream>

using nlohmann::ordered_json;

namespace {

// Expects a line already trimmed on the left. The blank after each keyword matters: without it
// "important = 1" or "importlib.reload(m)" would count as an import.
bool starts_import(const QString& stripped) {
    return stripped.startsWith("import ") || stripped.startsWith("from ");
}

// Turns a statement spread over lines into one: the parts "from a import (", "b," and ")" become
// "from a import ( b, )". Entries are compared as plain strings later, so different line breaks
// and indents must not make two entries differ.
QString collapse(const QStringList& parts) {
    static const QRegularExpression blanks("\\s+");
    return parts.join(' ').replace(blanks, " ").trimmed();
}

// Blanks in front of the backslash stay; collapse squeezes them afterwards.
QString strip_trailing_backslashes(QString s) {
    while (s.endsWith('\\'))
        s.chop(1);
    return s;
}

// Open minus closed brackets, so callers can sum it line by line until the total is back at 0:
// "from a import (" gives 1 and ")" gives -1.
int paren_balance(const QString& s) {
    return int(s.count('(')) - int(s.count(')'));
}

// When taking the imports out leaves only blanks, the trimmed full text is returned instead, so a
// file holding nothing but imports does not come back as empty code.
QString kept_or_whole(const QStringList& kept, const QString& text) {
    const QString rest = kept.join('\n').trimmed();
    return rest.isEmpty() ? text.trimmed() : rest;
}

// The arguments go over as a list with no shell between, so a path with blanks or quotes needs no
// escaping. The started editor is independent of this process and outlives the local QProcess.
// `error` may be null.
bool default_start_detached(const ExternalCodeEditorLogic::Command& command, QString* error) {
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.args);
    if (process.startDetached())
        return true;
    if (error)
        *error = process.errorString();
    return false;
}

// Blocks the caller for up to five seconds. A timeout, a crash or a failed start gives an empty
// string, which editor_choice treats as "not running". The names arrive as one text, so callers
// search in it and do not split it.
QString default_running_applications() {
    QProcess process;
    process.start("osascript",
                  {"-e", "tell application \"System Events\" to get name of every application process"});
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// nullopt means the text could not be read as Python, and sends split_saved to its line-based
// search. An empty list is a real answer: the text parsed and has no imports. Keep the two apart.
std::optional<QList<QPair<int, int>>> python_import_ranges(const QString& text) {
    const PythonService::Reply reply = python_service().call("import_lines", {{"code", text.toStdString()}});
    if (!reply.ok || !reply.result.is_object() || !reply.result.contains("ranges"))
        return std::nullopt;
    QList<QPair<int, int>> ranges;
    // An entry that is not a pair of integers is skipped by itself; the others still count.
    for (const auto& r : reply.result["ranges"])
        if (r.is_array() && r.size() == 2 && r[0].is_number_integer() && r[1].is_number_integer())
            ranges.append({r[0].get<int>(), r[1].get<int>()});
    return ranges;
}

const QString PYCHARM_MISSING =
    "PyCharm not found. Please install PyCharm or select another editor in Settings.";
const QString VSCODE_MISSING =
    "VS Code not found. Please install VS Code or select another editor in Settings.";
const QString SUBLIME_MISSING =
    "Sublime Text not found. Please install Sublime Text or select another editor in Settings.";
const QString NONE_FOUND = "No valid editor found. Please install an editor and select it in Settings.";

} // namespace

// The system functions get their real defaults here and can be replaced afterwards, before
// open_editor or editor_choice is called. The imports are read once from module_code, so later
// changes to the module do not reach file_text.
ExternalCodeEditorLogic::ExternalCodeEditorLogic(const QString& module_code, const QString& item_id_,
                                                 const QString& item_title_, const QString& item_code_,
                                                 const QString& project_file_path_, int item_line_,
                                                 const QString& item_type_)
    : item_id(item_id_), item_title(item_title_), item_code(item_code_), item_type(item_type_),
      item_line(item_line_), project_file_path(project_file_path_), platform(current_platform()),
      start_detached(default_start_detached),
      find_program([](const QString& program) { return QStandardPaths::findExecutable(program); }),
      file_exists([](const QString& path) { return QFileInfo::exists(path); }),
      running_applications(default_running_applications),
      profile_folder([] { return qEnvironmentVariable("USERPROFILE", QDir::homePath()); }) {
    // With a project file /work/p/main.x this gives /work/p/src. Without a project file src_path
    // stays empty, and write_vscode_workspace returns before using it.
    if (!project_file_path.isEmpty())
        src_path = QFileInfo(project_file_path).absoluteDir().filePath("src");
    imports = extract_imports(module_code);
}

// Returned by reference so that the application can assign to it; the setting holds for all
// instances. It is empty until then, so test it before calling, as open_editor does.
ExternalCodeEditorLogic::CacheFolderSource& ExternalCodeEditorLogic::project_cache_folder() {
    static CacheFolderSource source;
    return source;
}

// Starts out as python_import_ranges. Assigning an empty function is allowed and makes split_saved
// go straight to its line-based search.
ExternalCodeEditorLogic::ImportParser& ExternalCodeEditorLogic::import_parser() {
    static ImportParser parser = python_import_ranges;
    return parser;
}

QString& ExternalCodeEditorLogic::temp_folder_override() {
    static QString folder;
    return folder;
}

// Gives one entry per import statement, in source order and with duplicates kept. Lines are
// trimmed before the test, so indented imports are found as well; a caller that wants module-level
// ones only has to filter by indent first, as split_saved does when the markers are gone.
QStringList ExternalCodeEditorLogic::extract_imports(const QString& module_code) {
    QStringList entries;
    const QStringList lines = module_code.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || !starts_import(line))
            continue;
        // An opening bracket without a closing one on the same line starts a statement over
        // several lines. "from a import (b, c)" is complete and takes the last branch.
        if (line.contains('(') && !line.contains(')')) {
            QStringList parts{line};
            int balance = paren_balance(line);
            while (balance > 0 && i + 1 < lines.size()) {
                const QString next = lines[i + 1].trimmed();
                // A bracket that is never closed must not swallow the import after it. The line is
                // not consumed, so the outer loop reads it as a statement of its own.
                if (starts_import(next))
                    break;
                parts << next;
                balance += paren_balance(next);
                ++i;
            }
            entries << collapse(parts);
        } else if (line.endsWith('\\')) {
            // "from a import b, \" followed by "c" becomes "from a import b, c". Lines are taken
            // as long as they end in a backslash, plus the one after, which closes the statement.
            QStringList parts{strip_trailing_backslashes(line)};
            while (i + 1 < lines.size()) {
                const QString next = lines[i + 1].trimmed();
                if (starts_import(next))
                    break;
                ++i;
                if (next.endsWith('\\')) {
                    parts << strip_trailing_backslashes(next);
                    continue;
                }
                parts << next;
                break;
            }
            entries << collapse(parts);
        } else {
            entries << line;
        }
    }
    return entries;
}

namespace {
// Needs the raw line, since a trimmed one can never be indented. An empty line counts as not
// indented.
bool indented(const QString& line) {
    return !line.isEmpty() && (line[0] == u' ' || line[0] == u'\t');
}

// The lines of `text` from `first` to `last` (from 0) as import entries.
QStringList entries_of(const QStringList& lines, qsizetype first, qsizetype last) {
    // With nothing between the markers `last` is one less than `first`; the length is then 0 and
    // the result is empty.
    return ExternalCodeEditorLogic::extract_imports(lines.mid(first, last - first + 1).join('\n'));
}
} // namespace

// Undoes file_text: the lines from the start marker to the end marker go to `imports`, the rest to
// `code`. Without both markers it has to work out which lines are imports. The code comes back
// trimmed at both ends.
ExternalCodeEditorLogic::Saved ExternalCodeEditorLogic::split_saved(const QString& saved_text) {
    // editors of other systems save CRLF; the design keeps LF
    QString text = saved_text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = text.split('\n');
    // -1 stands for "not found". The first line with each marker counts; a repeat further down,
    // say in a string of the user's code, does not move the block.
    qsizetype start = -1, end = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (start < 0 && lines[i].contains("# IMPORTS_START"))
            start = i;
        if (end < 0 && lines[i].contains("# IMPORTS_END"))
            end = i;
    }
    QStringList kept;
    Saved saved;
    if (start >= 0 && end >= 0) {
        // Both marker lines are cut along with the block, while lines the user typed above the
        // start marker stay in the code.
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (i < start || i > end)
                kept << lines[i];
        if (start < end)
            saved.imports = entries_of(lines, start + 1, end - 1);
        saved.code = kept_or_whole(kept, text);
        return saved;
    }
    // markers gone: the module-level imports are the block's; a function's own stay
    QVector<bool> drop(lines.size(), false);
    // The parser knows statements from look-alike lines in strings, so its answer is preferred.
    // Its line numbers start at 1 while `drop` starts at 0: the range 3 to 5 marks indexes 2 to 4.
    if (const auto ranges = import_parser() ? import_parser()(text) : std::nullopt) {
        for (const auto& [first, last] : *ranges) {
            // Numbers outside the text would index past the list. An indented import belongs to a
            // function or another block and must stay in the code.
            if (first < 1 || first > lines.size() || indented(lines[first - 1]))
                continue;
            for (int l = first; l <= last && l <= lines.size(); ++l)
                drop[l - 1] = true;
        }
    } else {
        // not Python: what looks like a module-level import, continuation lines included
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The indent is tested on the raw line and the keyword on the trimmed one, because
            // trimming removes the indent.
            const QString line = lines[i].trimmed();
            if (indented(lines[i]) || !starts_import(line))
                continue;
            drop[i] = true;
            if (line.contains('(') && !line.contains(')')) {
                int balance = 1;
                while (balance > 0 && i + 1 < lines.size()) {
                    balance += paren_balance(lines[++i]);
                    drop[i] = true;
                }
            } else if (line.endsWith('\\')) {
                // Marks the continuation lines that end in a backslash themselves; the step after
                // the loop marks the last line of the statement, which has none.
                while (i + 1 < lines.size() && lines[i + 1].trimmed().endsWith('\\'))
                    drop[++i] = true;
                if (i + 1 < lines.size())
                    drop[++i] = true;
            }
        }
    }
    // Each line goes to exactly one of the two lists, in its old order. The dropped ones then pass
    // through extract_imports, so they have the same one-line form as entries from the marked
    // block.
    QStringList dropped;
    for (qsizetype i = 0; i < lines.size(); ++i)
        (drop[i] ? dropped : kept) << lines[i];
    saved.imports = extract_imports(dropped.join('\n'));
    saved.code = kept_or_whole(kept, text);
    return saved;
}

// file_text writes no import block for these two types, so imports in their text are ordinary code
// and must not be split off.
ExternalCodeEditorLogic::Saved ExternalCodeEditorLogic::read_saved(const QString& text) const {
    if (item_type == "Module" || item_type == "Test Module") {
        QString code = text;
        return {code.replace(QLatin1String("\r\n"), QLatin1String("\n")).trimmed(), {}};
    }
    return split_saved(text);
}

// Entries are matched by exact text, so pass them in the form extract_imports gives. When none is
// new, module_code is returned as it was, trailing blank lines included.
QString ExternalCodeEditorLogic::with_imports(const QString& module_code, const QStringList& entries) {
    const QStringList present = extract_imports(module_code);
    QStringList added;
    // The second test keeps an entry that is listed twice from being added twice.
    for (const QString& entry : entries)
        if (!present.contains(entry) && !added.contains(entry))
            added << entry;
    if (added.isEmpty())
        return module_code;
    QStringList lines = module_code.isEmpty() ? QStringList() : module_code.split('\n');
    // after the last line of the last module-level import statement
    qsizetype after = -1;
    // Walks each statement to its last line, because an insertion inside brackets or after a
    // backslash would break it. For "import os", "from a import (", "b", ")" the result is `after`
    // = 3, and new lines start at index 4.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (indented(lines[i]) || !starts_import(line))
            continue;
        if (line.contains('(') && !line.contains(')')) {
            int balance = paren_balance(line);
            while (balance > 0 && i + 1 < lines.size())
                balance += paren_balance(lines[++i]);
        } else {
            while (lines[i].trimmed().endsWith('\\') && i + 1 < lines.size())
                ++i;
        }
        after = i;
    }
    if (after < 0) {
        // no import yet: at the end, where it cannot turn a docstring into a statement
        while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
            lines.removeLast();
        lines << added;
    } else {
        // The growing offset keeps the entries in their given order; a fixed position would
        // reverse them.
        for (qsizetype k = 0; k < added.size(); ++k)
            lines.insert(after + 1 + k, added[k]);
    }
    return lines.join('\n');
}

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
QString ExternalCodeEditorLogic::shell_quoted(const QString& value) {
    QString quoted = value;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return "'" + quoted + "'";
}

// Title "a/b" with id "7" gives "a_b_7.py". The id keeps items of the same title in separate
// files, and replacing separators in both parts keeps the file directly in its folder.
QString ExternalCodeEditorLogic::file_name() const {
    QString title = item_title;
    static const QRegularExpression unsafe(R"([/\\:*?"<>|\x00-\x1f])");
    title.replace(unsafe, "_");
    if (title == "." || title == "..")
        title = "_";
    return title + "_" + QString(item_id).replace(unsafe, "_") + ".py";
}

// The marker texts must stay the ones split_saved looks for. The empty entry after the end marker
// puts a blank line before the code; split_saved trims it away again.
QString ExternalCodeEditorLogic::file_text() const {
    QStringList lines;
    if (item_type != "Module" && item_type != "Test Module" && !imports.isEmpty())
        lines << "# IMPORTS_START" << imports << "# IMPORTS_END"
              << "";
    if (!item_code.isEmpty())
        lines << item_code;
    return lines.join('\n');
}

// Case and outer blanks of the setting do not matter. The result holds either a command or a
// message for the user, and nothing is started here. Windows is settled completely in the first
// block; what follows serves macOS and Linux.
ExternalCodeEditorLogic::Choice ExternalCodeEditorLogic::editor_choice(const QString& setting,
                                                                       const QString& file) const {
    const QString editor = setting.trimmed().toLower();
    if (platform == Platform::Windows) {
        QStringList candidates;
        QString missing = NONE_FOUND;
        // An unknown or empty setting is treated like "vscode" here and searched for on the PATH.
        // If that fails it has no fixed folders to try, so it ends with NONE_FOUND.
        if (editor == "vscode" || (editor != "pycharm" && editor != "notepad" && editor != "sublime")) {
            for (const QString& name : {QString("code"), QString("Code.exe")}) {
                const QString found = find_program(name);
                if (!found.isEmpty())
                    return {Command{found, {file}}, {}};
            }
        }
        if (editor == "pycharm") {
            candidates = {R"(C:\Program Files\JetBrains\PyCharm Community Edition 2024.1\bin\pycharm64.exe)",
                          R"(C:\Program Files\JetBrains\PyCharm 2024.1\bin\pycharm64.exe)",
                          R"(C:\Program Files\JetBrains\PyCharm Community Edition\bin\pycharm64.exe)",
                          R"(C:\Program Files\JetBrains\PyCharm\bin\pycharm64.exe)"};
            missing = PYCHARM_MISSING;
        } else if (editor == "vscode") {
            // The last candidate is the per-user install folder. profile_folder may answer with
            // forward slashes, as QDir::homePath does, hence the replacement.
            candidates = {R"(C:\Program Files\Microsoft VS Code\Code.exe)",
                          R"(C:\Program Files (x86)\Microsoft VS Code\Code.exe)",
                          QString(profile_folder()).replace('/', '\\') +
                              R"(\AppData\Local\Programs\Microsoft VS Code\Code.exe)"};
            missing = VSCODE_MISSING;
        } else if (editor == "sublime") {
            candidates = {R"(C:\Program Files\Sublime Text\subl.exe)",
                          R"(C:\Program Files\Sublime Text 3\subl.exe)",
                          R"(C:\Program Files\Sublime Text 4\subl.exe)",
                          R"(C:\Program Files (x86)\Sublime Text\subl.exe)",
                          R"(C:\Program Files (x86)\Sublime Text 3\subl.exe)"};
            missing = SUBLIME_MISSING;
        } else if (editor == "notepad") {
            candidates = {R"(C:\Program Files\Notepad++\notepad++.exe)",
                          R"(C:\Program Files (x86)\Notepad++\notepad++.exe)"};
        }
        // The order of the list is the preference: the first path that exists wins.
        for (const QString& program : candidates)
            if (file_exists(program))
                return {Command{program, {file}}, {}};
        // Notepad++ is preferred; without it the plain Notepad is started by name, so this setting
        // has no not-found message.
        if (editor == "notepad")
            return {Command{"notepad", {file}}, {}};
        return {std::nullopt, missing};
    }
    // editors of Linux desktops, wherever they are installed
    static const QStringList linux_editors{"gedit", "kate", "gvim", "emacs"};
    // Tested before the platform is looked at again, so these names work on macOS too. The setting
    // itself is the program name, and already in lower case.
    if (linux_editors.contains(editor)) {
        const QString found = find_program(editor);
        return found.isEmpty() ? Choice{std::nullopt, editor + " not found. Please install " + editor +
                                                          " or select another editor in Settings."}
                               : Choice{Command{found, {file}}, {}};
    }
    if (editor == "xdg-open")
        return {Command{platform == Platform::MacOS ? QString("open") : QString("xdg-open"), {file}}, {}};
    const QString code = find_program("code");
    if (platform == Platform::MacOS) {
        if (editor == "notepad")
            return {Command{"open", {"-a", "TextEdit", file}}, {}};
        // The `code` program on the PATH is enough, and taking it first avoids the wait for the
        // process list below.
        if (editor == "vscode" && !code.isEmpty())
            return {Command{code, {file}}, {}};
        if (editor == "pycharm" || editor == "vscode" || editor == "sublime") {
            // Asked for only with these three settings, since the default starts a process and
            // waits for it. An application that is installed but not running counts as not found.
            const QString running = running_applications();
            if (editor == "pycharm")
                return running.contains("PyCharm") ? Choice{Command{"open", {"-a", "PyCharm", file}}, {}}
                                                   : Choice{std::nullopt, PYCHARM_MISSING};
            if (editor == "vscode")
                return running.contains("Visual Studio Code")
                           ? Choice{Command{"open", {"-a", "Visual Studio Code", file}}, {}}
                           : Choice{std::nullopt, VSCODE_MISSING};
            return running.contains("Sublime Text") ? Choice{Command{"subl", {file}}, {}}
                                                    : Choice{std::nullopt, SUBLIME_MISSING};
        }
        // For any other setting the bare name is returned even if the search found nothing; a
        // failed start is then reported by open_editor.
        return {Command{code.isEmpty() ? QString("code") : code, {file}}, {}};
    }
    if (editor == "notepad")
        return {Command{"gedit", {file}}, {}};
    if (editor == "pycharm" || editor == "sublime") {
        const QString found = find_program(editor == "pycharm" ? "pycharm" : "subl");
        return found.isEmpty() ? Choice{std::nullopt, editor == "pycharm" ? PYCHARM_MISSING : SUBLIME_MISSING}
                               : Choice{Command{found, {file}}, {}};
    }
    if (editor == "vscode")
        return code.isEmpty() ? Choice{std::nullopt, VSCODE_MISSING} : Choice{Command{code, {file}}, {}};
    return {Command{code.isEmpty() ? QString("code") : code, {file}}, {}};
}

// AtomicFile::write answers with an error text, so an empty one means success.
bool ExternalCodeEditorLogic::_write_file(const QString& path, const QByteArray& data) const {
    return AtomicFile::write(path, data).isEmpty();
}

// Calls at most one of the two callbacks: `strict` for a missing, blank or plain JSON file, which
// is then written out anew, and `text` for one that only reads as JSONC. A file that cannot be
// opened or understood sets notice_ and is not written.
void ExternalCodeEditorLogic::_update_workspace_file(const QString& path,
                                                     const std::function<void(ordered_json&)>& strict,
                                                     const std::function<void(JsoncText&)>& text) {
    QFile file(path);
    QByteArray bytes;
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            notice_ = QString::fromUtf8("\u26a0\ufe0f %1 could not be read: left unchanged").arg(path);
            return;
        }
        bytes = file.readAll();
        file.close();
    }
    // With exceptions switched off, text that does not parse gives a value that is not an object,
    // and control moves on to the JSONC attempt. The ordered type keeps the user's keys in their
    // order when the file is written back.
    ordered_json map = bytes.trimmed().isEmpty() ? ordered_json::object()
                                                 : ordered_json::parse(bytes.toStdString(), nullptr, false);
    if (map.is_object()) {
        strict(map);
        _write_file(path, QByteArray::fromStdString(map.dump(4) + "\n"));
        return;
    }
    // VS Code writes comments and trailing commas: edit such a file in place, never rewrite it
    JsoncText jsonc(bytes);
    if (!jsonc.object()) {
        notice_ = QString::fromUtf8("\u26a0\ufe0f %1 is not valid JSON: left unchanged").arg(path);
        return;
    }
    // Compared afterwards so that a file which already has all entries is not written again.
    const QByteArray before = jsonc.text();
    text(jsonc);
    if (jsonc.text() != before)
        _write_file(path, jsonc.text());
}

// Does nothing without a project file, as there is no folder to put the files in. It can run at
// each opening: entries already present are not added a second time.
void ExternalCodeEditorLogic::write_vscode_workspace() {
    if (project_file_path.isEmpty())
        return;
    const QDir folder = QFileInfo(project_file_path).absoluteDir();
    const std::string src = QDir::toNativeSeparators(QFileInfo(src_path).absoluteFilePath()).toStdString();

    // keys of our own are set, the rest of an existing file stays
    ordered_json ours = ordered_json::object();
    ours["include"] = ordered_json::array({"src"});
    ours["exclude"] = ordered_json::array({"**/__pycache__", "**/.venv", "**/venv", "**/__oopcache__"});
    ours["extraPaths"] = ordered_json::array({src});
    ours["pythonVersion"] = "3.10";
    ours["typeCheckingMode"] = "basic";
    ours["useLibraryCodeForTypes"] = true;
    _update_workspace_file(
        folder.filePath("pyrightconfig.json"),
        [&](ordered_json& map) {
            for (auto it = ours.begin(); it != ours.end(); ++it)
                map[it.key()] = it.value();
        },
        // a hand-kept file: only what it lacks is added
        [&](JsoncText& text) {
            for (auto it = ours.begin(); it != ours.end(); ++it)
                text.add_member(it.key(), it.value());
        });

    folder.mkpath(".vscode");
    const char* const path_keys[] = {"python.analysis.extraPaths", "python.autoComplete.extraPaths"};
    _update_workspace_file(
        folder.filePath(".vscode/settings.json"),
        [&](ordered_json& settings) {
            // Indexing creates a missing key as null, which then becomes an array, as does a value
            // of another type. The search before push_back keeps the list from growing with each
            // opening.
            for (const char* key : path_keys) {
                ordered_json& list = settings[key];
                if (!list.is_array())
                    list = ordered_json::array();
                if (std::find(list.begin(), list.end(), ordered_json(src)) == list.end())
                    list.push_back(src);
            }
        },
        [&](JsoncText& text) {
            // Unlike the plain JSON case, a value that is not an array is left as the user wrote
            // it. The object is fetched again for each key because the pass before may have edited
            // the text.
            for (const char* key : path_keys) {
                const ordered_json& map = *text.object();
                const auto it = map.find(key);
                if (it == map.end())
                    text.add_member(key, ordered_json::array({src}));
                else if (it->is_array() && std::find(it->begin(), it->end(), ordered_json(src)) == it->end())
                    text.append_to_array(key, src);
            }
        });

    // other variables of an existing .env stay; only PYTHONPATH is ours
    QStringList env_lines;
    // The old PYTHONPATH line is filtered out and a new one put at the end, so repeated runs leave
    // exactly one. Blank lines are dropped.
    QFile env(folder.filePath(".env"));
    if (env.open(QIODevice::ReadOnly))
        for (const QString& line : QString::fromUtf8(env.readAll()).split('\n'))
            if (!line.trimmed().isEmpty() && !line.trimmed().startsWith("PYTHONPATH="))
                env_lines << line;
    env.close();
    // sourced by shells: a folder named "$(...)", with a backtick or a quote runs nothing
    env_lines << "PYTHONPATH=" + shell_quoted(QString::fromStdString(src));
    _write_file(folder.filePath(".env"), (env_lines.join('\n') + "\n").toUtf8());
}

// Returns true only once the program has started; each failure shows a warning first. The order
// matters: the text and the workspace files have to be on disk before the editor opens them.
bool ExternalCodeEditorLogic::open_editor() {
    const QString choice = get_settings().get_string("external_editor");
    const QString folder =
        temp_folder_override().isEmpty() ? AppPaths::private_temp_folder() : temp_folder_override();
    const QString path = QDir(folder).filePath(file_name());
    // without a src folder the round trip stands on the project's cache folder
    QString problem;
    // The cache folder is asked for only when there is a project, its src folder is missing and a
    // source is installed. An empty path back is a failure, with the reason in `problem`.
    if (!project_file_path.isEmpty() && !QFileInfo(src_path).isDir() && project_cache_folder() &&
        project_cache_folder()(project_file_path, &problem).isEmpty()) {
        dialogs().warning(nullptr, "Error", "Failed to open editor: " + problem + ".");
        return false;
    }
    // our own file in the private folder: never written through a link someone planted
    problem = folder.isEmpty() ? QStringLiteral("there is no private temporary folder")
                               : AtomicFile::write_own(path, file_text().toUtf8());
    if (!problem.isEmpty()) {
        dialogs().warning(nullptr, "Error", "Failed to open editor: could not write " + path + ": " + problem);
        return false;
    }
    // Set as soon as the file is written, so get_file_path names it even if no editor is found or
    // the start fails below.
    temp_file_path = path;
    // Tests the setting, not the chosen program: an unknown setting that ends up with `code` gets
    // no workspace files.
    if (choice.trimmed().toLower() == "vscode")
        write_vscode_workspace();

    const QString file = platform == Platform::Windows ? QDir::toNativeSeparators(path) : path;
    const Choice chosen = editor_choice(choice, file);
    if (!chosen.command) {
        dialogs().warning(nullptr, "Editor Not Found",
                          chosen.not_found +
                              "\n\nPlease go to Settings > General and select an available editor.");
        return false;
    }
    QString error;
    // A replaced start function may fail without giving a reason; the message then names the
    // program instead.
    if (!start_detached(*chosen.command, &error)) {
        if (error.isEmpty())
            error = chosen.command->program + " could not be started";
        std::cerr << "[ERROR] Failed to open editor: " << error.toStdString() << std::endl;
        dialogs().warning(nullptr, "Error",
                          "Failed to open editor: " + error +
                              "\n\nPlease check your Settings and select an available editor.");
        return false;
    }
    return true;
}
