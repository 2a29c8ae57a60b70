/*
 * Brings Python source files into a design in two ways. Import loads or starts a scene, has the
 * helpers read the sources in batches, adds the resulting module trees and saves. Sync first
 * compares the merged files with a plain tree of the design, and builds a scene only when there
 * are file edits to take; it then compares again on the scene's items, backs the design up,
 * applies the changes, saves and updates the merge record. In both, problems go to `err` as they
 * are found, and the design is written only near the end.
 */
#include "SourceCommands.h"

#include "CliProject.h"
#include "KeptUntilExit.h"

#include "app/ProjectFile.h"
#include "app/SceneImport.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "codegen/Merge.h"
#include "codegen/ProjectPaths.h"
#include "importer/BatchedRead.h"
#include "importer/DesignSync.h"
#include "importer/ThreeWaySync.h"
#include "importer/SourceImport.h"
#include "python/PythonService.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <future>

namespace {

// Reported does not mean that nothing was done: an import or sync that saved the design still ends
// with it when problems or conflicts remain.
enum Exit { Ok = 0, Reported = 1, Usage = 2 };

// Reading a large package takes the helper a while; it is one request.
constexpr int READ_TIMEOUT_MS = 300000;

const char* const IMPORT_HELP =
    "usage: quorvin-cli import SOURCE... -o DESIGN.oop [--replace]\n"
    "\n"
    "Reads Python files, and folders of them (a package: one module per .py file), into\n"
    "module items of the design, which is created when it does not exist. A module whose\n"
    "title the design holds already is refused. What the design cannot hold faithfully is\n"
    "listed with its file and line; the module is still imported as far as it goes.\n"
    "A folder keeps its subfolders: each module is merged back to its place below the\n"
    "design's source folder. When that folder holds other files where the modules would be\n"
    "merged, nothing is imported unless --replace is given.\n";

const char* const SYNC_HELP =
    "usage: quorvin-cli sync DESIGN.oop [--dry-run]\n"
    "\n"
    "Reads the merged module files of the design's source folder and compares each item\n"
    "with the design and with what the last merge wrote there. An edit made only in a\n"
    "file is taken into the design (changed code, definitions added by hand as new items,\n"
    "definitions removed as deleted items); an edit made only in the design is kept; an\n"
    "item edited on both sides is a conflict, listed with both texts and left unchanged\n"
    "(the exit status is then 1). The design is backed up beside itself before it is\n"
    "changed. With --dry-run nothing is changed.\n";

bool wants_help(const QStringList& args) {
    return args.contains("--help") || args.contains("-h");
}

// Every identifier of the design's items.
QSet<QString> item_ids(const DesignTree& tree) {
    QSet<QString> ids;
    ids.reserve(qsizetype(tree.nodes.size()));
    for (const DesignTree::Node& node : tree.nodes)
        ids.insert(node.record.item_id);
    return ids;
}

} // namespace

static QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each difference with its side; a conflict shows both texts, the rest their diff.
static void print_entries(const ThreeWaySync& judged, QTextStream& out) {
    // An empty text still prints one indented line, because splitting it gives a single empty
    // string.
    const auto indented = [&out](const QString& text) {
        for (const QString& line : text.split('\n'))
            out << "        " << line << "\n";
    };
    for (const ThreeWaySync::Entry& e : judged.entries) {
        out << e.summary() << "\n";
        if (e.side == ThreeWaySync::Side::Both) {
            out << "    in the design:\n";
            indented(e.design_text());
            out << "    in the file:\n";
            indented(e.file_text());
            continue;
        }
        for (const QString& line : e.change.diff().split('\n'))
            out << "    " << line << "\n";
    }
}

// Reads the sources through the helpers into one reading, in the order of the sources;
// false when they could not (reported).
static bool read_sources(const std::vector<SourceImport::Source>& sources, bool with_ids,
                         nlohmann::json* result, QTextStream& err) {
    nlohmann::json modules = nlohmann::json::array();
    const QString unread = BatchedRead::run(
        sources, with_ids, READ_TIMEOUT_MS,
        [&modules](const std::vector<SourceImport::Source>& batch, nlohmann::json& part) {
            // a batch answered short still holds its place, so later files keep theirs
            const auto it = part.find("modules");
            const bool list = it != part.end() && it->is_array();
            // With 3 sources in the batch and 2 readings in the answer, the third gets the error
            // object; an answer without a "modules" array gives it to all 3.
            for (size_t i = 0; i < batch.size(); ++i)
                modules.push_back(list && i < it->size() ? std::move((*it)[i]) : nlohmann::json{{"error", "no reading"}});
        });
    // On failure `result` is left as the caller passed it; batches read so far are dropped with
    // the local array.
    if (!unread.isEmpty()) {
        err << "Could not read the Python files: " << unread << "\n";
        return false;
    }
    *result = {{"modules", std::move(modules)}};
    return true;
}

// The scene is changed only after the reading has succeeded, and the design file is written once,
// after the last check that can refuse the import.
int import_sources(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (wants_help(args))
        return out << IMPORT_HELP, out.flush(), Ok;
    QStringList paths;
    QString design;
    bool replace = false;
    // "a.py pkg -o d.oop" gives the paths a.py and pkg and the design d.oop. An -o without a value
    // matches no branch and ends in the usage text.
    for (int i = 0; i < args.size(); ++i) {
        if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size())
            design = args[++i];
        else if (args[i] == "--replace")
            replace = true;
        else if (!args[i].startsWith("-"))
            paths << args[i];
        else
            return err << IMPORT_HELP, Usage;
    }
    if (paths.isEmpty() || design.isEmpty())
        return err << IMPORT_HELP, Usage;

    // the process ends without tearing the design down
    DesignScene& scene = *new DesignScene([&](const QString& text) { out << text << "\n"; },
                                          ProjectFile::empty_document(), QString());
    if (QFileInfo::exists(design)) {
        if (!load_project(design, scene, err))
            return Reported;
    } else {
        // A new design has nothing to load, so its path is set here: the source folder and the
        // final write both depend on it.
        scene.oop_file_path = QFileInfo(design).absoluteFilePath();
    }
    std::vector<SourceImport::Problem> problems;
    const std::vector<SourceImport::Source> sources = SourceImport::collect(paths, &problems);
    const QStringList replaced =
        SourceImport::replaced_files(sources, ProjectPaths::source_folder_for(scene.oop_file_path));
    // Decided before Python is asked for anything, so a refusal costs no reading and leaves the
    // scene untouched.
    if (!replaced.isEmpty() && !replace) {
        err << "The next merge would replace these files of the source folder:\n";
        for (const QString& file : replaced)
            err << "    " << file << "\n";
        err << "Nothing was imported; import with --replace to replace them.\n";
        return Reported;
    }
    // Takes the titles, identifiers and free room of the scene as it stands, so it has to be built
    // after the design is loaded and before add_trees changes it.
    SourceImport import(SceneImport::module_titles(scene), SceneImport::item_ids(scene),
                        SceneImport::free_room(scene));
    const QString unread =
        BatchedRead::run(sources, false, READ_TIMEOUT_MS,
                         [&import](const std::vector<SourceImport::Source>& batch,
                                   const nlohmann::json& result) { import.add(batch, result); });
    // Batches may already have been added to `import` by now, but none has reached the scene, so a
    // failed reading imports nothing rather than a part.
    if (!unread.isEmpty()) {
        err << "Could not read the Python files: " << unread << "\n";
        return Reported;
    }
    import.finish();
    SceneImport::add_trees(scene, import.modules);
    // Problems from collecting the sources are listed before those from reading them, and both
    // before the early return below, so the reasons come ahead of "Nothing was imported".
    problems.insert(problems.end(), import.problems.begin(), import.problems.end());
    for (const SourceImport::Problem& p : problems)
        err << p.display() << "\n";
    // an import that brought nothing changes nothing: no design file appears or is rewritten
    if (import.modules.empty()) {
        err << "Nothing was imported; " << design << " was not written.\n";
        return Reported;
    }

    // The write saves `project_dict`, not the items, so the added trees have to be carried into it
    // first.
    scene.sync_dict_from_scene();
    const QString error = ProjectFile::write(scene.oop_file_path, scene.project_dict);
    if (!error.isEmpty()) {
        err << "Could not save file:\n" << error << "\n";
        return Reported;
    }
    out << "Imported " << import.modules.size() << " module(s), " << import.item_count() << " item(s) into "
        << scene.oop_file_path << "\n";
    // With 3 sources and 2 imported modules the design is saved, yet the status is 1; one listed
    // problem has the same effect even when the module counts agree.
    return import.modules.size() == sources.size() && problems.empty() ? Ok : Reported;
}

int sync_design(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (wants_help(args))
        return out << SYNC_HELP, out.flush(), Ok;
    QString design;
    bool dry_run = false;
    for (const QString& a : args) {
        if (a == "--dry-run")
            dry_run = true;
        else if (!a.startsWith("-") && design.isEmpty())
            design = a;
        else
            return err << SYNC_HELP, Usage;
    }
    if (design.isEmpty())
        return err << SYNC_HELP, Usage;
    // The files are compared with the design's records as a restore would make them; items
    // are made only when there are changes to apply.
    const std::optional<DesignTree>& tree = kept_until_exit(load_tree(design, err));
    if (!tree)
        return Reported;
    const std::vector<CodeNode>& roots = kept_until_exit(tree->code_nodes(DesignTree::Fields::Merge));
    const QString path = QFileInfo(design).absoluteFilePath();
    const QString src = ProjectPaths::source_folder_for(path);
    // These point into `roots`, which must not be resized or moved while they are in use.
    std::vector<const CodeNode*> modules;
    for (const CodeNode& root : roots)
        if (ItemKinds::is_root(root.item_type()))
            modules.push_back(&root);
    std::vector<SourceImport::Problem> problems;
    // what the comparison reads stays until the process ends, which frees none of it
    const std::vector<SourceImport::Source>& sources =
        kept_until_exit(SourceImport::merged_files(modules, src, &problems));
    // `titles`, `files` and the modules in `reading` follow the order of `sources`; skipping an
    // entry in one of them would shift the others against it.
    QStringList titles, files;
    for (const SourceImport::Source& s : sources) {
        titles << s.key();
        files << s.path;
    }
    for (const SourceImport::Problem& p : problems)
        err << p.display() << "\n";
    // Stricter than import, which carries on after listing such problems: here one of them ends
    // the command before any file is read by the helpers.
    if (!problems.empty())
        return Reported;
    // the merge record is read while the helpers read the files
    std::future<MergeRecord> record_read =
        std::async(std::launch::async, [file = MergeRecord::path_in(src)] { return MergeRecord::read(file); });
    nlohmann::json& reading = kept_until_exit(nlohmann::json());
    // Without merged files no helper is asked and `reading` stays null. The return below still
    // waits for the merge record, since a future from std::async blocks in its destructor until
    // its task ends.
    if (!sources.empty() && !read_sources(sources, true, &reading, err))
        return Reported;
    // Nothing asks Python anything more: the helpers end while the readings are compared,
    // and the exit only reaps them.
    for (int h = 0; h < python_helper_count(); ++h)
        python_helper(h).kill_now();
    const QSet<QString>& ids = kept_until_exit(item_ids(*tree));
    const MergeRecord& record = kept_until_exit(record_read.get());
    const DesignSync& sync = kept_until_exit(DesignSync(modules, titles, reading, ids));
    for (const QString& p : sync.problems)
        err << p << "\n";
    // DesignSync finds where files and design differ; the merge record is what lets this step tell
    // which side was edited.
    const ThreeWaySync& judged = kept_until_exit(ThreeWaySync(sync.changes, record, modules));
    print_entries(judged, out);
    if (sync.changes.empty())
        out << (sync.problems.isEmpty() ? "The design matches the files.\n"
                                        : "No change in the files that were compared.\n");
    const int conflicts = judged.count(ThreeWaySync::Side::Both);
    // Conflicts or unread files override the status passed in: finish(Ok) with 2 conflicts prints
    // the count and returns Reported. Both figures come from the first comparison.
    const auto finish = [&](int status) {
        if (conflicts > 0)
            err << conflicts << " conflict(s) left unchanged: make the design and the file agree, then sync again\n";
        return conflicts > 0 || !sync.problems.isEmpty() ? Reported : status;
    };
    // Edits made only in the design, and conflicts, leave here too: there is nothing to take from
    // the files, so no scene is built and no backup made.
    if (dry_run || judged.changes_on(ThreeWaySync::Side::File).empty())
        return finish(Ok);
    // The changes go into the items, drawn again from them: a new item takes its place and
    // path from its parent item. The process ends without tearing the design down.
    DesignScene& scene = *new DesignScene;
    if (!load_project(design, scene, err))
        return Reported;
    // The comparison is repeated on snapshots of the scene's items, reusing `titles`, `reading`
    // and `record`, as the helpers have already been ended. The changes applied come from this
    // round, while the printed list came from the first.
    const std::vector<CodeNode> snapshots = SceneImport::module_snapshots(scene);
    const DesignSync on_items(CodeNode::pointers(snapshots), titles, reading, SceneImport::item_ids(scene));
    const ThreeWaySync judged_items(on_items.changes, record, CodeNode::pointers(snapshots));
    const std::vector<DesignSync::Change> taken = judged_items.changes_on(ThreeWaySync::Side::File);
    QString backup;
    // The backup copies the file as it is on disk, so it has to come before the write; if it
    // fails, the command stops before the scene is changed.
    if (const QString error = ThreeWaySync::back_up_design(scene.oop_file_path, read_file(scene.oop_file_path), &backup);
        !error.isEmpty()) {
        err << "Could not back up the design, so it was not changed: " << error << "\n";
        return Reported;
    }
    const int applied = SceneImport::apply_changes(scene, taken);
    scene.sync_dict_from_scene();
    // This has to succeed before record_taken below: recording first and then failing to save
    // would mark edits as taken that the design does not hold.
    const QString error = ProjectFile::write(scene.oop_file_path, scene.project_dict);
    if (!error.isEmpty()) {
        err << "Could not save file:\n" << error << "\n";
        return Reported;
    }
    // a file that could not be read, or holds a conflict, keeps its protection: the next
    // merge backs it up
    const QString unrecorded =
        sync.problems.isEmpty() ? ThreeWaySync::record_taken(src, taken, judged_items.entries, files) : QString();
    // Only a warning, without effect on the status: the design is already saved at this point.
    if (!unrecorded.isEmpty())
        err << "warning: " << unrecorded << "; the next merge keeps the edited files as backups\n";
    out << "Backed up the design as " << backup << "\n";
    out << "Applied " << applied << " change(s) to " << scene.oop_file_path << "\n";
    return finish(Ok);
}
