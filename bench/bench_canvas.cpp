#include "BenchDesigns.h"

#include "canvas/CanvasView.h"
#include "canvas/ItemKinds.h"

#include <QImage>
#include <QCoreApplication>
#include <QScrollBar>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {
// `modules` modules in rows of `columns`, each holding classes of ten methods, `total` items in all.
void grid_design(DesignScene& scene, int total, int modules, int columns = 10) {
    const int per_module = total / modules;
    int n = 0;
    for (int m = 0; m < modules; ++m) {
        auto* module = new BaseItem("Module", nullptr, QString("module_%1").arg(m));
        module->set_item_id(scene.new_unique_id());
        module->module_id = module->item_id();
        module->path = "/";
        module->icon_text = "M";
        module->setPos((m % columns) * 260.0, (m / columns) * (per_module * 47.0 + 100));
        scene.addItem(module);
        ++n;
        BaseItem* cls = nullptr;
        for (int i = 1; i < per_module; ++i, ++n) {
            const bool new_class = !cls || i % 11 == 1;
            auto* item = new BaseItem(new_class ? "Class" : "Method", new_class ? module : cls,
                                      new_class ? QString("Shape%1").arg(i) : QString("compute_area_%1").arg(i));
            item->set_item_id(scene.new_unique_id());
            item->icon_text = ItemKinds::badge(item->item_type);
            item->module_id = module->item_id();
            item->line = i;
            (new_class ? module : cls)->add_child(item, false);
            if (new_class)
                cls = item;
        }
        module->_rebuild_tree();
    }
}
} // namespace

// One full frame of a view showing 5,000 items (50 modules in two rows, fitted: zoom about 0.1).
static void BM_PaintItems(benchmark::State& state) {
    CanvasView view([](const QString&) {});
    view.resize(1600, 1000);
    grid_design(*view.design_scene(), int(state.range(0)), 50, 25);
    view.show();
    view.zoom_to_fit();
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&frame);
        view.render(&painter, QRectF(), view.viewport()->rect());
    }
    state.counters["zoom"] = view.zoom;
    state.counters["frame_w"] = frame.width();
    state.counters["frame_h"] = frame.height();
}
BENCHMARK(BM_PaintItems)->Arg(5000)->Unit(benchmark::kMillisecond);

// At zoom 0.5, where the full look applies: the frame shows a few hundred items. Each
// frame follows a zoom step (0.5 x 1.15 and back), so no drawing kept for the last
// zoom can be reused as it is; the frame is a real repaint of the viewport.
static void BM_PaintItemsHalfZoom(benchmark::State& state) {
    CanvasView view([](const QString&) {});
    view.resize(1600, 1000);
    grid_design(*view.design_scene(), int(state.range(0)), 10);
    view.show();
    view.setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    view.setTransform(QTransform::fromScale(0.5, 0.5));
    view.centerOn(1200, 1000);
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    bool stepped = false;
    for (auto _ : state) {
        stepped = !stepped;
        const qreal zoom = stepped ? 0.5 * 1.15 : 0.5;
        view.setTransform(QTransform::fromScale(zoom, zoom));
        view.viewport()->repaint();
    }
}
BENCHMARK(BM_PaintItemsHalfZoom)->Arg(5000)->Unit(benchmark::kMillisecond);

static void BM_ZoomToFit(benchmark::State& state) {
    CanvasView view([](const QString&) {});
    view.resize(1600, 1000);
    grid_design(*view.design_scene(), int(state.range(0)), 20);
    for (auto _ : state)
        view.zoom_to_fit();
}
BENCHMARK(BM_ZoomToFit)->Arg(20000)->Unit(benchmark::kMillisecond);

// Create and attach items under modules (with identifiers), laying each tree out once.
static void BM_CreateItems(benchmark::State& state) {
    for (auto _ : state) {
        DesignScene scene;
        grid_design(scene, int(state.range(0)), 20);
        benchmark::DoNotOptimize(scene.code_items().size());
        state.PauseTiming();
        scene.clear();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CreateItems)->Arg(5000)->Arg(20000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// One frame of panning by 50 px across a design of `n` items in a 1600 x 1000 view, at
// zoom 0.5 (range 1 = 50) and 1.0 (100): the scroll and the repaint it causes.
static void BM_PanFrame(benchmark::State& state) {
    CanvasView view([](const QString&) {});
    view.resize(1600, 1000);
    BenchDesigns::project_design(*view.design_scene(), int(state.range(0)));
    const qreal zoom = state.range(1) / 100.0;
    view.scale(zoom, zoom);
    view.show();
    view.centerOn(2000, 2000);
    QCoreApplication::processEvents(); // shown and painted once: every text laid out
    QCoreApplication::processEvents();
    int step = 50;
    int painted = 0;
    for (auto _ : state) {
        view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value() + step);
        view.viewport()->repaint();
        step = -step;
        ++painted;
    }
    state.counters["exposed"] = view.viewport()->isVisible() && view.isActiveWindow() ? 1 : 0;
}
BENCHMARK(BM_PanFrame)->Args({20000, 50})->Args({20000, 100})->Args({100000, 50})->Unit(benchmark::kMillisecond);
