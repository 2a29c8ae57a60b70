/*
 * Times the opening of a generated project stage by stage, from reading the file to deleting the
 * scene, and gives each stage its own counter. One timer runs through the loop body, and each
 * restart() returns the whole milliseconds since the one before.
 */
#include "BenchDesigns.h"
#include "app/ProjectFile.h"
#include "app/ProjectLoader.h"
#include "app/ProjectWriter.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
static void BM_TmpSteps(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("b.oop");
    BenchDesigns::write_project_file(path, int(state.range(0)));
    for (auto _ : state) {
        QElapsedTimer t; t.start();
        auto* scene = new DesignScene;
        ProjectFile::ReadResult read = ProjectFile::read(path);
        // Counters are assigned, not summed, so the report shows the figures of the last
        // iteration.
        state.counters["read"] = t.restart();
        ProjectLoader::restore(read.data, *scene);
        state.counters["restore"] = t.restart();
        scene->project_dict = std::move(read.data.shell);
        ProjectWriter::digest(*scene);
        state.counters["digest"] = t.restart();
        scene->find_parent_classes_and_set_modifier();
        state.counters["inherit"] = t.restart();
        scene->refresh_graphics();
        state.counters["refresh"] = t.restart();
        QCoreApplication::processEvents();
        state.counters["events"] = t.restart();
        delete scene;
        state.counters["delete"] = t.restart();
    }
}
BENCHMARK(BM_TmpSteps)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(2);
