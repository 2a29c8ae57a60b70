#include "BenchDesigns.h"

#include "canvas/ItemIsolation.h"
#include "panels/IsolationItems.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>

#include <benchmark/benchmark.h>

namespace {
// 20,000 items, every method with four lines of code; one method in a hundred says "needle".
void coded_design(DesignScene& scene, int items) {
    BaseItem* module = BenchDesigns::module_with_descendants(scene, items - 1);
    int n = 0;
    for (BaseItem* item : scene.code_items()) {
        if (item == module || item->item_type != QLatin1String("Method"))
            continue;
        item->code =
            QString("def %1(self, value):\n    \"\"\"Compute it.\"\"\"\n    result = self.scale * value\n"
                    "    return %2\n")
                .arg(item->title, ++n % 100 == 0 ? "needle" : "result");
        item->comment = "checked";
    }
}
} // namespace

// Search over the scene's items, first with an empty code cache, then with a filled one.
static void BM_IsolationSearch(benchmark::State& state) {
    DesignScene scene;
    coded_design(scene, int(state.range(0)));
    const bool cold = state.range(1) != 0;
    ItemIsolation isolation;
    const QList<BaseItem*> items = scene.code_items();
    qsizetype rows = 0;
    for (auto _ : state) {
        if (cold)
            isolation.clear_cache();
        rows = isolation.search(items, {"Needle", "All", false, true}).size();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_IsolationSearch)->Args({20000, 1})->Args({20000, 0})->Unit(benchmark::kMillisecond);

// The dialog's whole "Find All": search (on a worker thread at this size), list every row,
// isolate the rest; here "self" hits every method twice (about 36,000 rows).
static void BM_IsolationFindAll(benchmark::State& state) {
    DesignScene scene;
    coded_design(scene, int(state.range(0)));
    IsolationItems dialog(&scene);
    dialog.search_input->setText(state.range(1) ? "self" : "needle");
    for (auto _ : state) {
        dialog.search_and_display();
        while (dialog.searching())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.counters["rows"] = double(dialog.found_items.size());
}
BENCHMARK(BM_IsolationFindAll)->Args({20000, 0})->Args({20000, 1})->Unit(benchmark::kMillisecond);

// Isolating with every class folded: the folds above the hits open, each tree laid out once.
static void BM_IsolateOpensFolds(benchmark::State& state) {
    DesignScene scene;
    coded_design(scene, int(state.range(0)));
    QStringList hits;
    for (BaseItem* item : scene.code_items())
        if (item->item_type == QLatin1String("Method"))
            hits << item->item_id();
    for (auto _ : state) {
        state.PauseTiming();
        scene.fold_all();
        state.ResumeTiming();
        scene.isolate_items(hits);
    }
}
BENCHMARK(BM_IsolateOpensFolds)->Arg(20000)->Unit(benchmark::kMillisecond);

// The title filter over the same folded design, for comparison: every fold above a match
// opens through `_unfold_parents`.
static void BM_TitleFilterOpensFolds(benchmark::State& state) {
    DesignScene scene;
    coded_design(scene, int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        scene.fold_all();
        state.ResumeTiming();
        scene.filter_items_by_title("m");
    }
}
BENCHMARK(BM_TitleFilterOpensFolds)->Arg(20000)->Unit(benchmark::kMillisecond);

// Laying out every row of a "Find All" of about 36,000 rows at once, as the list does in
// batches while the dialog is shown.
static void BM_IsolationListLayout(benchmark::State& state) {
    DesignScene scene;
    coded_design(scene, int(state.range(0)));
    IsolationItems dialog(&scene);
    dialog.search_input->setText("self");
    dialog.search_and_display();
    while (dialog.searching())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    dialog.show();
    dialog.results_list->setLayoutMode(QListView::SinglePass);
    for (auto _ : state)
        dialog.results_list->doItemsLayout();
    state.counters["rows"] = double(dialog.results_list->count());
}
BENCHMARK(BM_IsolationListLayout)->Arg(20000)->Unit(benchmark::kMillisecond);
