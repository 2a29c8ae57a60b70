#include "BenchDesigns.h"

#include "core/Bus.h"

#include <benchmark/benchmark.h>

// One message addressed to one item while every item of the design listens.
static void BM_BusItemMessage(benchmark::State& state) {
    DesignScene scene;
    BenchDesigns::module_with_descendants(scene, int(state.range(0)) - 1);
    const QString target = QString::number(0x100000 + int(state.range(0)) / 2, 16);
    const QVariant payload = QVariantList{target, QVariantMap{{"comment", "x"}}};
    for (auto _ : state)
        get_bus().send("InspectorDock", "refresh_item_data", payload);
}
BENCHMARK(BM_BusItemMessage)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

static void BM_RebuildTree(benchmark::State& state) {
    DesignScene scene;
    BaseItem* module = BenchDesigns::module_with_descendants(scene, int(state.range(0)));
    BaseItem* first = module->children.front();
    bool folded = false;
    for (auto _ : state) {
        // folding the first class moves every later item: the layout has real work to do
        folded = !folded;
        first->set_folded_no_layout(folded);
        module->_rebuild_tree();
    }
}
BENCHMARK(BM_RebuildTree)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

static void BM_FoldAllUnfoldAll(benchmark::State& state) {
    DesignScene scene;
    BenchDesigns::module_with_descendants(scene, int(state.range(0)));
    for (auto _ : state) {
        scene.fold_all();
        scene.unfold_all();
    }
}
BENCHMARK(BM_FoldAllUnfoldAll)->Arg(20000)->Unit(benchmark::kMillisecond);
