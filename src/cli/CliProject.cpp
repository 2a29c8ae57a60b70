/*
 * Loads project files for the command line, either into a live DesignScene or into a plain
 * DesignTree. Both ways begin with read_project() and write what went wrong to the caller's error
 * stream, leaving the caller just a success or an empty result to check.
 */
#include "CliProject.h"
#include "KeptUntilExit.h"

#include "app/ProjectFile.h"
#include "app/ProjectLoader.h"
#include "app/ProjectPrefetch.h"
#include "canvas/DesignScene.h"

#include <QFileInfo>
#include <QTextStream>

namespace {
// Says what the loader met, as a restore reports it; false when a record could not be restored.
bool report(const ProjectLoader::Result& result, QTextStream& err) {
    for (const QString& w : result.warnings)
        err << "warning: " << w << "\n";
    for (const QString& e : result.errors)
        err << "error: " << e << "\n";
    err.flush();
    return result.errors.isEmpty();
}
} // namespace

std::optional<ProjectData> read_project(const QString& path, QTextStream& err) {
    ProjectFile::ReadResult read = ProjectPrefetch::read(path); // read now unless already begun
    if (read.status == ProjectFile::ReadResult::Status::Missing) {
        err << "File not found: " << path << "\n";
        return std::nullopt;
    }
    if (read.status == ProjectFile::ReadResult::Status::Invalid) {
        // Tells a file that could not be opened from one whose content is not a valid project.
        if (read.unreadable)
            err << "Could not open file " << path << ": " << read.error << "\n";
        else
            err << "Invalid file format! " << read.error << "\n";
        return std::nullopt;
    }
    return std::move(read.data);
}

bool load_project(const QString& path, DesignScene& scene, QTextStream& err) {
    std::optional<ProjectData> data = read_project(path, err);
    if (!data)
        return false;
    scene.oop_file_path = QFileInfo(path).absoluteFilePath();
    const ProjectLoader::Result result = ProjectLoader::restore(*data, scene);
    // Moved out only after restore(), which is given the data while it is still complete.
    scene.project_dict = std::move(data->shell);
    // The scene is already filled at this point: on false it keeps whatever was restored.
    return report(result, err);
}

std::optional<DesignTree> load_tree(const QString& path, QTextStream& err, bool whole_only) {
    const std::optional<ProjectData>& data = kept_until_exit(read_project(path, err));
    if (!data)
        return std::nullopt;
    DesignTree tree(*data);
    if (!report(tree.problems, err))
        return std::nullopt;
    // Errors refuse the tree in any case, warnings only with whole_only: one warning and no error
    // still returns a tree without it.
    if (whole_only && !tree.problems.warnings.isEmpty()) {
        err << "The design is damaged (see `quorvin-cli check`): nothing was written.\n";
        return std::nullopt;
    }
    return tree;
}
