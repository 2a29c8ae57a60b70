#include "BenchDesigns.h"

#include "canvas/CanvasView.h"
#include "canvas/SceneArrangement.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

// View › Arrange Modules on `n` modules of about twenty items each; every module imports a
// few of the earlier ones, so the arrangement has layers to find.
static void BM_ArrangeModules(benchmark::State& state) {
    DesignScene scene;
    const int modules = int(state.range(0));
    QList<BaseItem*> roots;
    for (int m = 0; m < modules; ++m) {
        QString code = "import os\n";
        for (int k : {m / 2, m / 3, m - 1})
            if (k >= 0 && k < m)
                code += QString("from .module_%1 import Thing\n").arg(k);
        auto* module = new BaseItem("Module", nullptr, QString("module_%1").arg(m));
        module->set_item_id(scene.new_unique_id());
        module->module_id = module->item_id();
        module->code = code;
        scene.addItem(module);
        for (int c = 0; c < 2; ++c) {
            auto* cls = new BaseItem("Class", module, QString("Class%1").arg(c));
            cls->set_item_id(scene.new_unique_id());
            module->add_child(cls, false);
            for (int i = 0; i < 9; ++i) {
                auto* method = new BaseItem("Method", cls, QString("method_%1").arg(i));
                method->set_item_id(scene.new_unique_id());
                cls->add_child(method, false);
            }
        }
        module->_rebuild_tree();
        roots.append(module);
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (BaseItem* r : roots)
            r->setPos(0, 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(SceneArrangement::arrange_modules(scene));
    }
}
BENCHMARK(BM_ArrangeModules)->Arg(200)->Unit(benchmark::kMillisecond);

// A full frame of a 20,000-item design fitted to a 1600 x 1000 window: every item is on
// screen, in its box colour, with the module and class titles over them. Each frame is
// a real repaint of the viewport after a small zoom change, so nothing drawn for the last
// frame is reused as it is.
static void BM_PaintFitZoom(benchmark::State& state) {
    CanvasView view([](const QString&) {});
    view.resize(1600, 1000);
    BenchDesigns::project_design(*view.design_scene(), int(state.range(0)));
    view.show();
    view.zoom_to_fit();
    const QTransform fit = view.transform();
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    bool other = false;
    for (auto _ : state) {
        other = !other;
        view.setTransform(other ? fit * QTransform::fromScale(0.999, 0.999) : fit);
        view.viewport()->repaint();
    }
    state.counters["zoom"] = fit.m11();
}
BENCHMARK(BM_PaintFitZoom)->Arg(20000)->Unit(benchmark::kMillisecond);
