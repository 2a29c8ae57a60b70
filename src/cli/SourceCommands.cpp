#include "SourceCommands.h"

#include "CliProject.h"

#include "app/ProjectFile.h"
#include "app/SceneImport.h"
#include "canvas/DesignScene.h"
#include "importer/SourceImport.h"
#include "python/PythonService.h"

#include <QFileInfo>
#include <QTextStream>

namespace {

enum Exit { Ok = 0, Reported = 1, Usage = 2 };

// Reading a large package takes the helper a while; it is one request.
constexpr int READ_TIMEOUT_MS = 300000;

const char* const IMPORT_HELP =
    "usage: quorvin-cli import SOURCE... -o DESIGN.oop\n"
    "\n"
    "Reads Python files, and folders of them (a package: one module per .py file), into\n"
    "module items of the design, which is created when it does not exist. A module whose\n"
    "title the design holds already is refused. What the design cannot hold faithfully is\n"
    "listed with its file and line; the module is still imported as far as it goes.\n";

bool wants_help(const QStringList& args) {
    return args.contains("--help") || args.contains("-h");
}

} // namespace

// Reads the sources through the helper; false when it could not (reported).
static bool read_sources(const std::vector<SourceImport::Source>& sources, bool with_ids,
                         nlohmann::json* result, QTextStream& err) {
    const PythonService::Reply reply =
        python_service().call("read_sources", SourceImport::request(sources, with_ids), READ_TIMEOUT_MS);
    if (!reply.ok) {
        err << "Could not read the Python files: " << reply.error << "\n";
        return false;
    }
    *result = reply.result;
    return true;
}

int import_sources(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (wants_help(args))
        return out << IMPORT_HELP, out.flush(), Ok;
    QStringList paths;
    QString design;
    for (int i = 0; i < args.size(); ++i) {
        if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size())
            design = args[++i];
        else if (!args[i].startsWith("-"))
            paths << args[i];
        else
            return err << IMPORT_HELP, Usage;
    }
    if (paths.isEmpty() || design.isEmpty())
        return err << IMPORT_HELP, Usage;

    DesignScene scene([&](const QString& text) { out << text << "\n"; }, ProjectFile::empty_document(),
                      QString());
    if (QFileInfo::exists(design)) {
        if (!load_project(design, scene, err))
            return Reported;
    } else {
        scene.oop_file_path = QFileInfo(design).absoluteFilePath();
    }
    std::vector<SourceImport::Problem> problems;
    const std::vector<SourceImport::Source> sources = SourceImport::collect(paths, &problems);
    nlohmann::json reading;
    if (!sources.empty() && !read_sources(sources, false, &reading, err))
        return Reported;
    SourceImport import(sources, reading, SceneImport::module_titles(scene), SceneImport::item_ids(scene),
                        SceneImport::free_room(scene));
    SceneImport::add_trees(scene, import.modules);
    problems.insert(problems.end(), import.problems.begin(), import.problems.end());
    for (const SourceImport::Problem& p : problems)
        err << p.display() << "\n";

    scene.sync_dict_from_scene();
    const QString error = ProjectFile::write(scene.oop_file_path, scene.project_dict);
    if (!error.isEmpty()) {
        err << "Could not save file:\n" << error << "\n";
        return Reported;
    }
    out << "Imported " << import.modules.size() << " module(s), " << import.item_count() << " item(s) into "
        << scene.oop_file_path << "\n";
    return import.modules.size() == sources.size() && problems.empty() ? Ok : Reported;
}

int sync_design(const QStringList& args, QTextStream& out, QTextStream& err) {
    Q_UNUSED(args);
    Q_UNUSED(out);
    err << "sync: not available\n";
    return Usage;
}
