#include "CliProject.h"

#include "app/ProjectFile.h"
#include "app/ProjectLoader.h"
#include "canvas/DesignScene.h"

#include <QFileInfo>
#include <QTextStream>

bool load_project(const QString& path, DesignScene& scene, QTextStream& err) {
    ProjectFile::ReadResult read = ProjectFile::read(path);
    if (read.status == ProjectFile::ReadResult::Status::Missing) {
        err << "File not found: " << path << "\n";
        return false;
    }
    if (read.status == ProjectFile::ReadResult::Status::Invalid) {
        err << "Invalid file format! " << read.error << "\n";
        return false;
    }
    scene.oop_file_path = QFileInfo(path).absoluteFilePath();
    const ProjectLoader::Result result = ProjectLoader::restore(read.data, scene);
    scene.project_dict = std::move(read.data.shell);
    for (const QString& w : result.warnings)
        err << "warning: " << w << "\n";
    for (const QString& e : result.errors)
        err << "error: " << e << "\n";
    err.flush();
    return result.errors.isEmpty();
}
