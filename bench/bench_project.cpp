#include "BenchDesigns.h"

#include "app/DesignHistory.h"
#include "app/ProjectFile.h"
#include "app/ProjectLoader.h"
#include "app/ProjectWriter.h"
#include "app/StagedOpen.h"
#include "canvas/BaseItem.h"
#include "canvas/DeletionUndo.h"
#include "canvas/DesignScene.h"
#include "canvas/SceneCodegen.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

using nlohmann::ordered_json;

namespace {
QString project_file(const QTemporaryDir& dir, int count, int connections = 0) {
    const QString path = dir.filePath("bench.oop");
    BenchDesigns::write_project_file(path, count, connections);
    return path;
}

// Opens a project file into `scene` the way the window does: read, restore, the refresh
// (inheritance marking, tooltips), the digest of the unsaved-changes test and the
// event-loop pass that polishes the new items.
QString open_into(DesignScene& scene, const QString& path) {
    ProjectFile::ReadResult read = ProjectFile::read(path);
    ProjectLoader::restore(read.data, scene);
    scene.project_dict = std::move(read.data.shell);
    const QString digest = ProjectWriter::digest(scene);
    scene.find_parent_classes_and_set_modifier();
    scene.refresh_graphics();
    QCoreApplication::processEvents();
    return digest;
}

// One untimed open first: the first run pays for growing the heap and faulting pages in,
// which says nothing about how opening scales.
void warm_up(const QString& path) {
    DesignScene warm;
    open_into(warm, path);
}
} // namespace

static void BM_OpenProject(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = project_file(dir, int(state.range(0)));
    warm_up(path);
    for (auto _ : state) {
        auto* scene = new DesignScene;
        benchmark::DoNotOptimize(open_into(*scene, path));
        state.PauseTiming(); // closing is not part of opening
        delete scene;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenProject)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// What an open does before a window's first frame: the read, the design tree and the
// trees a view of the origin shows (the rest follows the frame; BM_OpenProject is all of it).
static void BM_OpenFirstStage(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = project_file(dir, int(state.range(0)));
    warm_up(path);
    for (auto _ : state) {
        auto* scene = new DesignScene;
        ProjectFile::ReadResult read = ProjectFile::read(path);
        auto stages = std::make_unique<StagedOpen>(read.data, *scene);
        stages->build_shown(QRectF(-1600, -1000, 3200, 2000));
        benchmark::DoNotOptimize(stages->shown_items());
        state.PauseTiming(); // the rest and the closing are not part of it
        stages.reset();
        read = {};
        delete scene;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenFirstStage)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_SaveProject(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = project_file(dir, int(state.range(0)));
    DesignScene scene;
    open_into(scene, path);
    const QString out = dir.filePath("saved.oop");
    for (auto _ : state) {
        // what a save does: the file, and the digest of what it wrote
        QString digest;
        benchmark::DoNotOptimize(ProjectWriter::write(out, scene, &digest));
    }
}
BENCHMARK(BM_SaveProject)->Arg(20000)->Unit(benchmark::kMillisecond);

// Closing an opened, unchanged design: the unsaved-changes test, then the scene goes.
static void BM_CloseProject(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = project_file(dir, int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto* scene = new DesignScene;
        const QString digest = open_into(*scene, path);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ProjectWriter::digest(*scene) == digest);
        delete scene;
    }
}
BENCHMARK(BM_CloseProject)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Restoring a file of `n` connections between the methods of a design of `n` items.
static void BM_RestoreConnections(benchmark::State& state) {
    const int n = int(state.range(0));
    QTemporaryDir dir;
    const QString path = project_file(dir, n, n);
    ProjectFile::ReadResult read = ProjectFile::read(path);
    for (auto _ : state) {
        state.PauseTiming();
        auto* scene = new DesignScene;
        ProjectData items_only = read.data;
        items_only.connections.clear();
        ProjectLoader::restore(items_only, *scene);
        state.ResumeTiming();
        int restored = 0;
        for (const ConnectionRecord& c : read.data.connections)
            restored += scene->restore_connection(c) != nullptr;
        benchmark::DoNotOptimize(restored);
        state.PauseTiming();
        delete scene;
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_RestoreConnections)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

static void BM_UndoDelete(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = project_file(dir, int(state.range(0)));
    DesignScene scene;
    open_into(scene, path);
    for (auto _ : state) {
        BaseItem* module = scene.root_items().front();
        const ordered_json record = DeletionUndo::deletion_record(scene, {module});
        scene.removeItem(module);
        delete module;
        DeletionUndo::undo(scene, record);
    }
}
BENCHMARK(BM_UndoDelete)->Arg(5000)->Unit(benchmark::kMillisecond);

namespace {
// A design of `items` items and `connections` connections, opened as the window opens it,
// in a window whose input the history watches.
struct OpenedDesign {
    QTemporaryDir dir;
    DesignScene scene;
    QWidget window;

    explicit OpenedDesign(int items, int connections = 0) {
        open_into(scene, project_file(dir, items, connections));
    }
};

// An opened design of range(0) items and 200 connections whose history holds one step:
// range(1) 0 moved the first module, 1 deleted it (with its hundred items).
struct RecordedStep : OpenedDesign {
    DesignHistory history{&scene, &window};

    explicit RecordedStep(const benchmark::State& state) : OpenedDesign(int(state.range(0)), 200) {
        BaseItem* module = scene.root_items().front();
        if (state.range(1) == 0)
            module->setPos(module->pos().x() + 30, module->pos().y());
        else
            scene.delete_subtree(module);
        history.checkpoint();
    }
};
} // namespace

// One checkpoint of the design history after input: range(1) 0 when the input changed
// nothing (a click, a selection), 1 when it moved an item (the step is recorded).
static void BM_HistoryCheckpoint(benchmark::State& state) {
    OpenedDesign d(int(state.range(0)));
    DesignHistory history(&d.scene, &d.window);
    BaseItem* module = d.scene.root_items().front();
    qreal x = module->pos().x();
    for (auto _ : state) {
        if (state.range(1)) {
            state.PauseTiming();
            module->setPos(x += 30, module->pos().y());
            state.ResumeTiming();
        }
        history.checkpoint();
    }
}
BENCHMARK(BM_HistoryCheckpoint)->Args({20000, 0})->Args({20000, 1})->Unit(benchmark::kMillisecond);

// The history's share of opening: taking the opened design as its base.
static void BM_HistoryReset(benchmark::State& state) {
    OpenedDesign d(int(state.range(0)));
    for (auto _ : state) {
        auto* history = new DesignHistory(&d.scene, &d.window);
        state.PauseTiming(); // closing is not part of opening
        delete history;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HistoryReset)->Arg(20000)->Unit(benchmark::kMillisecond);

// One undo of that step (the redo that brings it back is not timed).
static void BM_HistoryUndo(benchmark::State& state) {
    RecordedStep step(state);
    for (auto _ : state) {
        step.history.undo();
        state.PauseTiming();
        step.history.redo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HistoryUndo)->Args({20000, 0})->Args({20000, 1})->Unit(benchmark::kMillisecond);

// One redo of that step (the undo before it is not timed).
static void BM_HistoryRedo(benchmark::State& state) {
    RecordedStep step(state);
    for (auto _ : state) {
        state.PauseTiming();
        step.history.undo();
        state.ResumeTiming();
        step.history.redo();
    }
}
BENCHMARK(BM_HistoryRedo)->Args({20000, 0})->Args({20000, 1})->Unit(benchmark::kMillisecond);
