#pragma once

#include "codegen/ModuleLayout.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <span>
#include <vector>

class PythonService;

// One finding of the check: a file that does not compile, or one whose import fails: a
// name used while the module is imported, before the statement that defines it.
struct CompileProblem {
    QString module;            // module title
    QString file;              // the module file
    int line = 0;              // line in the file; 0 when Python names none
    ModuleLayout::Origin item; // the item that wrote that line
    QString message;
    bool on_import = false;       // the file compiles, importing it fails
    QString name;                 // for an import failure: the name used too early
    ModuleLayout::Origin definer; // and the item that defines it
};

// Compiles merged module texts with Python's compile() in the Python helper (nothing is
// executed) and names, for every problem, the item and the line of its own code.
class CompileCheck {
public:
    struct File {
        QString module;
        QString path;
        QString text;
        ModuleLayout layout;
    };

    // The request for the helper's "compile_files" method.
    static nlohmann::json request(std::span<const File> files);
    // The same written as the helper reads it (ASCII-only JSON), straight from the texts.
    static std::string request_text(std::span<const File> files);
    // Reads the helper's answer to `request(files)`; a file that does not compile is also
    // named on the console ("[AST Error] FILE:LINE: message").
    static CompileCheck from_reply(std::span<const File> files, const nlohmann::json& result);
    // Asks `service` and waits for the answer.
    static CompileCheck run(const std::vector<File>& files, PythonService& service, int timeout_ms = 30000);
    // A check that could not run, and why.
    static CompileCheck not_run(const QString& why);

    bool ran() const { return unavailable.isEmpty(); }
    bool failed() const { return !problems.empty(); }
    int checked = 0;
    QString unavailable;
    std::vector<CompileProblem> problems;

    // "FILE:LINE: item TITLE: message (line N of its code)", the way compilers say it.
    static QString cli_line(const CompileProblem& problem);
    // The item and its line, for the statistics box and the status bar.
    static QString describe(const CompileProblem& problem);
};
