// quorvin-cli: the application's project operations without a window. It loads a project
// through the same loader as the GUI and runs the very same scene operations.
#include "CliProject.h"
#include "ConsoleDialogs.h"
#include "ClippedLines.h"
#include "KeptUntilExit.h"
#include "PictureCommand.h"
#include "SourceCommands.h"

#include "app/ProjectFile.h"
#include "app/ProjectLoader.h"
#include "app/ProjectPrefetch.h"
#include "canvas/ItemKinds.h"
#include "canvas/SceneCodegen.h"
#include "codegen/CompileQueue.h"
#include "codegen/MergeDryRun.h"
#include "codegen/MergeRecord.h"
#include "codegen/ProjectPaths.h"
#include "codegen/SignatureReport.h"
#include "python/PythonService.h"

#include <QApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

ClippedLines out_lines(stdout);
ClippedLines err_lines(stderr);
QTextStream out(&out_lines);
QTextStream err(&err_lines);

// Ok means the command did its work with nothing to complain about, Reported that something was
// printed as a problem, and Usage that the arguments were not understood. Scripts see these
// numbers as the exit status.
enum Exit { Ok = 0, Reported = 1, Usage = 2 };

const char* const USAGE = "usage: quorvin-cli <command> [options]\n"
                          "\n"
                          "commands:\n"
                          "  merge PROJECT.oop [--no-docstrings] [--module TITLE]...\n"
                          "  export-ai PROJECT.oop [-o PATH]\n"
                          "  signatures PROJECT.oop MODULE\n"
                          "  check PROJECT.oop\n"
                          "  import SOURCE... -o DESIGN.oop\n"
                          "  sync DESIGN.oop [--dry-run]\n"
                          "  picture DESIGN.oop -o FILE.svg|FILE.png [--module TITLE]...\n"
                          "\n"
                          "Run 'quorvin-cli <command> --help' for the command's own help.\n";

const char* const MERGE_HELP =
    "usage: quorvin-cli merge PROJECT.oop [--no-docstrings] [--module TITLE]...\n"
    "\n"
    "Writes the module files of the design, as \"Merge Codes\" does in the application\n"
    "(\"Merge Code Without Docstrings\" with --no-docstrings). With --module, only the named\n"
    "modules are merged, as if they were selected; a Test Module is merged only when named.\n"
    "A module of a package is named by its title or by its package path and title (a/b/m).\n"
    "Every written file is compiled by Python (never run): a file that does not compile, or\n"
    "whose import would fail, is reported on standard output as FILE:LINE: item TITLE: message,\n"
    "and the exit status is 1. The project file is not changed.\n";

const char* const EXPORT_HELP =
    "usage: quorvin-cli export-ai PROJECT.oop [-o PATH]\n"
    "\n"
    "Writes the AI document of the design (beside the project file unless -o names a path)\n"
    "and prints its path.\n";

const char* const SIGNATURES_HELP = "usage: quorvin-cli signatures PROJECT.oop MODULE\n"
                                    "\n"
                                    "Prints the signature report of a merged module.\n";

const char* const CHECK_HELP =
    "usage: quorvin-cli check PROJECT.oop [--no-docstrings]\n"
    "\n"
    "Lists every problem of a project file (unknown kind, duplicate identifier, missing parent,\n"
    "connection to a missing item, wrong type) and of the files a merge would write (modules\n"
    "and test modules, compiled by Python without running them; titles and code the merge\n"
    "would refuse, imports that would fail), without writing anything. Exits with status 1\n"
    "when there is any.\n";

// Returns the status along with printing, so a parser can refuse its arguments with a single
// return statement. The text goes to err, while help that was asked for goes to out with status 0.
int usage(const char* text) {
    err << text;
    err.flush();
    return Usage;
}

// Also keeps main() from starting Python helpers for a merge or check that will only print its
// help.
bool wants_help(const QStringList& args) {
    return args.contains("--help") || args.contains("-h");
}

// The design a merge or check reads is read on a worker thread meanwhile: starting the
// helpers keeps this thread busy for a while.
// A merge reads the record of the last one meanwhile too.
void start_reading_design(const QStringList& args, bool merge) {
    for (const QString& a : args)
        if (a.endsWith(QLatin1String(".oop")) && QFileInfo(a).isFile()) {
            ProjectPrefetch::start(a);
            if (merge)
                MergeRecord::prefetch_for_merge(
                    MergeRecord::path_in(ProjectPaths::source_folder_for(QFileInfo(a).absoluteFilePath())));
            return;
        }
}

// The helpers start while the project is read: one for a small design, the whole set for
// a large one or a folder of sources (Python takes a moment to start).
void start_python_helpers(const QStringList& args) {
    qint64 size = 0;
    bool folder = false;
    for (const QString& a : args) {
        const QFileInfo file(a);
        if (a.endsWith(QLatin1String(".oop")))
            size = qMax(size, file.size());
        else
            folder = folder || (!a.startsWith('-') && file.isDir());
    }
    const int count = size > 4 * 1024 * 1024 || folder ? python_helper_count() : 1;
    for (int i = 0; i < count; ++i)
        python_helper(i).start_early();
}

// The modules named by --module, in the order of the design, as if a user had selected
// them; nothing (after saying why) when a title names no module, a suppressed one, or
// another kind of item. `roots` are the trees of `tree`, in its order.
std::optional<std::vector<const CodeNode*>>
select_modules(const DesignTree& tree, const std::vector<CodeNode>& roots, const QStringList& titles) {
    std::vector<char> chosen(roots.size(), 0);
    for (const QString& title : titles) {
        const ItemRecord* first = nullptr;
        std::vector<size_t> named; // places among the roots: a title names the modules of every package
        for (size_t r = 0, n = 0; n < tree.nodes.size(); ++n) {
            const DesignTree::Node& node = tree.nodes[n];
            const bool root = node.parent < 0;
            const bool module = root && ItemKinds::is_root(node.record.item_type);
            if (node.record.title == title ||
                (module && ProjectPaths::module_key(node.record.package_path, node.record.title) == title)) {
                first = first ? first : &node.record;
                if (module)
                    named.push_back(r);
            }
            r += root;
        }
        if (named.empty()) {
            if (!first)
                err << "No module titled \"" << title << "\"\n";
            else
                err << "\"" << title << "\" is a " << first->item_type << ", not a module\n";
            return std::nullopt;
        }
        for (const size_t module : named) {
            if (roots[module].suppressed()) {
                err << roots[module].item_type() << " \"" << title << "\" is suppressed: it is never merged\n";
                return std::nullopt;
            }
            chosen[module] = 1;
        }
    }
    std::vector<const CodeNode*> modules;
    for (size_t i = 0; i < chosen.size(); ++i)
        if (chosen[i])
            modules.push_back(&roots[i]);
    return modules;
}

// Prints the compile check of a merge the way compilers do, on the stream "check" prints
// its findings to; false when the run did not end in files that all compile and import.
bool report_outcome(const SceneCodegen::MergeOutcome& outcome) {
    for (const QString& w : outcome.title_warnings)
        out << "warning: " << w << "\n";
    for (const CompileProblem& p : outcome.check.problems)
        out << CompileCheck::cli_line(p) << "\n";
    if (!outcome.check.ran())
        out << "The merged files were not compiled: " << outcome.check.unavailable << "\n";
    out.flush();
    return outcome.merged && outcome.check.ran() && !outcome.check.failed() && outcome.not_merged.isEmpty();
}

int merge(const QStringList& args, ConsoleDialogs& boxes) {
    if (wants_help(args))
        return out << MERGE_HELP, out.flush(), Ok;
    QString project;
    QStringList modules;
    bool doc = true;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--no-docstrings")
            doc = false;
        else if (args[i] == "--module" && i + 1 < args.size())
            modules << args[++i];
        else if (!args[i].startsWith("-") && project.isEmpty())
            project = args[i];
        else
            return usage(MERGE_HELP);
    }
    if (project.isEmpty())
        return usage(MERGE_HELP);
    // The merge reads the records as the loader would restore them: the project file is
    // not written back, so no item has to exist to take line numbers or flags.
    // a damaged design would replace good module files with what is left of it
    const std::optional<DesignTree>& tree = kept_until_exit(load_tree(project, err, true));
    if (!tree)
        return Reported;
    const std::vector<CodeNode>& roots = kept_until_exit(tree->code_nodes(DesignTree::Fields::Merge));
    const std::optional<std::vector<const CodeNode*>> selected = select_modules(*tree, roots, modules);
    if (!selected)
        return Reported;
    const int before = boxes.problems;
    const SceneCodegen::MergeOutcome outcome =
        SceneCodegen::code_merging(roots, *selected, QFileInfo(project).absoluteFilePath(), doc,
                                   [](const QString& text) { out << text << "\n", out.flush(); });
    const bool clean = report_outcome(outcome);
    return boxes.problems > before || !clean ? Reported : Ok;
}

int export_ai(const QStringList& args, ConsoleDialogs& boxes) {
    if (wants_help(args))
        return out << EXPORT_HELP, out.flush(), Ok;
    QString project, output;
    for (int i = 0; i < args.size(); ++i) {
        if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size())
            output = args[++i];
        else if (!args[i].startsWith("-") && project.isEmpty())
            project = args[i];
        else
            return usage(EXPORT_HELP);
    }
    if (project.isEmpty())
        return usage(EXPORT_HELP);
    const std::optional<DesignTree>& tree = kept_until_exit(load_tree(project, err));
    if (!tree)
        return Reported;
    const QString written =
        SceneCodegen::ai_export(tree->code_nodes(DesignTree::Fields::Export),
                                QFileInfo(project).absoluteFilePath(), output, [](const QString&) {});
    if (written.isEmpty()) {
        if (boxes.problems == 0)
            err << "Nothing to export: the design holds no item.\n";
        return Reported;
    }
    out << written << "\n";
    return Ok;
}

int signatures(const QStringList& args) {
    if (wants_help(args))
        return out << SIGNATURES_HELP, out.flush(), Ok;
    // This command has no options, so exactly two arguments are accepted and neither may begin
    // with a dash.
    if (args.size() != 2 || args[0].startsWith("-") || args[1].startsWith("-"))
        return usage(SIGNATURES_HELP);
    const QString project = QFileInfo(args[0]).absoluteFilePath();
    if (!QFileInfo::exists(project)) {
        err << "File not found: " << args[0] << "\n";
        return Reported;
    }
    const SignatureReport report =
        SignatureReport::for_module(args[1], ProjectPaths::source_folder_for(project));
    // An empty text means there is no report; status then holds the reason to print.
    if (report.text.isEmpty()) {
        err << report.status << "\n";
        return Reported;
    }
    out << report.text << "\n";
    return Ok;
}

// What merging the design would write and refuse, without writing: the project's
// modules (test modules too) built as the merge builds them and compiled.
int check_merge(const QString& project, const ProjectData& data, bool doc) {
    if (data.items_list != ProjectData::List::Array)
        return 0;
    const DesignTree& tree = kept_until_exit(DesignTree(data));
    const std::vector<CodeNode>& roots = kept_until_exit(tree.code_nodes(DesignTree::Fields::Merge));
    std::vector<const CodeNode*> modules;
    for (const CodeNode& root : roots)
        if (ItemKinds::is_root(root.item_type()) && !root.suppressed())
            modules.push_back(&root);
    const QString folder = ProjectPaths::source_folder_for(QFileInfo(project).absoluteFilePath());
    // Python compiles each module text while the next ones are built
    CompileQueue queue(CompileQueue::program_helpers());
    const MergeDryRun dry(modules, folder, doc,
                          [&queue](CompileCheck::File file) { queue.add(std::move(file)); });
    int problems = 0;
    for (const MergeBox& box : dry.refusals)
        out << box.title << ": " << ConsoleDialogs::plain(box.text) << "\n", ++problems;
    for (const QString& w : dry.title_warnings)
        out << "warning: " << w << "\n";
    const CompileCheck check = queue.finish();
    for (const CompileProblem& p : check.problems) {
        out << CompileCheck::cli_line(p) << "\n";
        ++problems;
    }
    if (!check.ran()) {
        out << "The module texts were not compiled: " << check.unavailable << "\n";
        ++problems;
    }
    return problems;
}

int check(const QStringList& args) {
    if (wants_help(args))
        return out << CHECK_HELP, out.flush(), Ok;
    QString project;
    bool doc = true;
    for (const QString& a : args) {
        if (a == "--no-docstrings")
            doc = false;
        else if (!a.startsWith("-") && project.isEmpty())
            project = a;
        else
            return usage(CHECK_HELP);
    }
    if (project.isEmpty())
        return usage(CHECK_HELP);
    ProjectFile::ReadResult& read = kept_until_exit(ProjectPrefetch::read(project));
    if (read.status == ProjectFile::ReadResult::Status::Missing) {
        out << "File not found: " << project << "\n";
        return Reported;
    }
    if (read.status == ProjectFile::ReadResult::Status::Invalid) {
        out << (read.unreadable ? "Could not open file " + project + ": " : QString("Invalid file format: "))
            << read.error << "\n";
        return Reported;
    }
    const QStringList problems = ProjectLoader::check(read.data);
    for (const QString& p : problems)
        out << p << "\n";
    const int merge_problems = check_merge(project, read.data, doc);
    const bool clean = problems.isEmpty() && merge_problems == 0;
    if (clean)
        out << "No problems found.\n";
    return clean ? Ok : Reported;
}

} // namespace

int main(int argc, char* argv[]) {
#ifdef __GLIBC__
    // A command builds a whole design in memory and frees little before it exits: the heap
    // grows in large steps instead of a system call for every few pages.
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
#endif
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quorvin");
    QStringList args = QApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage(USAGE);
    const QString command = args.takeFirst();
    if (QStringList{"merge", "check"}.contains(command) && !wants_help(args))
        start_reading_design(args, command == "merge");
    if (QStringList{"merge", "check", "sync", "import"}.contains(command) && !wants_help(args))
        start_python_helpers(args);
    ConsoleDialogs boxes(out);
    set_dialogs(&boxes);
    int status = Usage;
    if (command == "merge")
        status = merge(args, boxes);
    else if (command == "export-ai")
        status = export_ai(args, boxes);
    else if (command == "signatures")
        status = signatures(args);
    else if (command == "check")
        status = check(args);
    else if (command == "import")
        status = import_sources(args, out, err);
    else if (command == "sync")
        status = sync_design(args, out, err);
    else if (command == "picture")
        status = picture_command(args, out, err);
    else if (command == "--help" || command == "-h" || command == "help")
        return out << USAGE, out.flush(), Ok;
    else
        status = usage(USAGE);
    out.flush();
    err.flush();
    set_dialogs(nullptr);
    end_python_helpers();
    // every file is committed by now; leave without destroying the design item by item
    std::fflush(nullptr);
    std::_Exit(status);
}
