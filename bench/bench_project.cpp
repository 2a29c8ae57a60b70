#include "app/ProjectFile.h"
#include "app/ProjectLoader.h"
#include "canvas/BaseItem.h"
#include "canvas/DeletionUndo.h"
#include "canvas/DesignScene.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using nlohmann::ordered_json;

namespace {
// A project file of `count` items: modules of classes of methods, with code and docstrings.
QString write_generated_project(const QTemporaryDir& dir, int count) {
    DesignScene scene;
    int made = 0;
    while (made < count) {
        auto* module = new BaseItem("Module", nullptr, QString("module_%1").arg(made));
        module->set_item_id(scene.new_unique_id());
        module->module_id = module->item_id();
        module->path = "/";
        module->setPos(made * 2.0, 0);
        scene.addItem(module);
        ++made;
        for (int c = 0; c < 20 && made < count; ++c) {
            auto* cls = new BaseItem("Class", module, QString("Class%1").arg(c));
            cls->set_item_id(scene.new_unique_id());
            cls->code = QString("class Class%1(Base):\n    \"\"\"Doc.\"\"\"\n    x = 1\n").arg(c);
            cls->module_id = module->item_id();
            module->add_child(cls, false);
            ++made;
            for (int m = 0; m < 9 && made < count; ++m, ++made) {
                auto* method = new BaseItem("Method", cls, QString("method_%1").arg(m));
                method->set_item_id(scene.new_unique_id());
                method->code = QString("def method_%1(self, a, b=2):\n    return a + b * %1\n").arg(m);
                method->docstring = "Adds things.";
                method->module_id = module->item_id();
                cls->add_child(method, false);
            }
        }
        module->update_path_recursive();
        module->_rebuild_tree();
    }
    scene.sync_dict_from_scene();
    const QString path = dir.filePath("bench.oop");
    ProjectFile::write(path, scene.project_dict);
    return path;
}

// Opens a project file into `scene` as the window does, event-loop pass included: the loop
// polishes new items right away (without it Qt's list of unpolished items makes tearing
// the scene down quadratic).
void open_into(DesignScene& scene, const QString& path) {
    ProjectFile::ReadResult read = ProjectFile::read(path);
    ProjectLoader::restore(read.document, scene);
    scene.project_dict = std::move(read.document);
    QCoreApplication::processEvents();
}
} // namespace

static void BM_OpenProject(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = write_generated_project(dir, int(state.range(0)));
    // one untimed open first: the first run pays for growing the heap and faulting pages in,
    // which says nothing about how opening scales
    {
        DesignScene warm;
        open_into(warm, path);
    }
    for (auto _ : state) {
        auto* scene = new DesignScene;
        open_into(*scene, path);
        benchmark::DoNotOptimize(scene->code_items().size());
        state.PauseTiming(); // closing is not part of opening
        delete scene;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenProject)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

static void BM_SaveProject(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = write_generated_project(dir, int(state.range(0)));
    DesignScene scene;
    open_into(scene, path);
    const QString out = dir.filePath("saved.oop");
    for (auto _ : state) {
        scene.sync_dict_from_scene();
        benchmark::DoNotOptimize(ProjectFile::write(out, scene.project_dict));
    }
}
BENCHMARK(BM_SaveProject)->Arg(20000)->Unit(benchmark::kMillisecond);

// What the unsaved mark of the window title costs once per pause while the design is clean.
static void BM_UnsavedCheck(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = write_generated_project(dir, int(state.range(0)));
    DesignScene scene;
    open_into(scene, path);
    for (auto _ : state) {
        scene.sync_dict_from_scene();
        benchmark::DoNotOptimize(ProjectFile::digest(scene.project_dict));
    }
}
BENCHMARK(BM_UnsavedCheck)->Arg(20000)->Unit(benchmark::kMillisecond);

static void BM_UndoDelete(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = write_generated_project(dir, int(state.range(0)));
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
