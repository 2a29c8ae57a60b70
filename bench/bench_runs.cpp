/*
 * Times one relation analysis of a project read from disk and prints it with the item and key
 * counts; reading and restoring end before the clock starts, so the milliseconds do not include
 * them, and an unreadable file returns 1 with nothing measured.
 */
#include "BenchRuns.h"

#include "app/ProjectFile.h"
#include "app/ProjectLoader.h"
#include "canvas/DesignScene.h"
#include "canvas/SceneRelations.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

int BenchRuns::relations(const QString& project) {
    ProjectFile::ReadResult read = ProjectFile::read(project);
    if (read.status != ProjectFile::ReadResult::Status::Ok) {
        std::fprintf(stderr, "could not read %s\n", qPrintable(project));
        return 1;
    }
    DesignScene scene;
    scene.oop_file_path = QFileInfo(project).absoluteFilePath();
    ProjectLoader::restore(read.data, scene);
    QElapsedTimer clock;
    clock.start();
    const auto plan = SceneRelations::analyze_and_draw_connections(scene);
    std::printf("relations of %d items (%d keys) in %lld ms\n", int(scene.code_items().size()), int(plan.size()),
                clock.elapsed());
    std::fflush(stdout);
    return 0;
}
