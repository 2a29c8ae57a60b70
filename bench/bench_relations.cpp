// Relation analysis of a generated design of 20,000 items: 20 modules of classes with
// ten methods each. Method titles repeat in every class, so every call of a method goes
// through duplicate-name resolution (imports, then the receiver chain).
#include "canvas/BaseItem.h"
#include "canvas/DatumItem.h"
#include "canvas/DesignScene.h"
#include "canvas/SceneRelations.h"
#include "codegen/RelationAnalysis.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

std::vector<RelationItem> relation_design(int total) {
    std::vector<RelationItem> items;
    items.reserve(size_t(total));
    const int modules = 20;
    const int per_module = total / modules;
    int n = 0;
    auto add = [&](const QString& kind, const QString& title, const QString& code, int parent, const QString& module) {
        RelationItem r;
        r.item_id = QStringLiteral("%1").arg(0x100000 + n++, 6, 16, QChar('0'));
        r.item_type = kind;
        r.title = title;
        r.code = code;
        r.parent = parent;
        r.module_id = module.isEmpty() ? r.item_id : module;
        const int index = int(items.size());
        if (parent >= 0)
            items[size_t(parent)].children.push_back(index);
        items.push_back(r);
        return index;
    };
    for (int m = 0; m < modules; ++m) {
        const int module = add("Module", QString("mod%1").arg(m),
                               m > 0 ? QString("from mod%1 import C0").arg(m - 1) : QString(), -1, QString());
        const QString module_id = items[size_t(module)].item_id;
        add("Function", QString("helper%1").arg(m), QString("def helper%1():\n    return 1").arg(m), module, module_id);
        for (int made = 2, c = 0; made < per_module; ++c) {
            const int cls = add("Class", QString("C%1").arg(c),
                                QString("class C%1:\n    def __init__(self):\n        self.peer = C%2()").arg(c).arg(c + 1),
                                module, module_id);
            ++made;
            for (int k = 0; k < 10 && made < per_module; ++k, ++made)
                add("Method", QString("m%1").arg(k),
                    QString("def m%1(self):\n    \"\"\"Doc.\"\"\"\n    helper%2()  # plain\n"
                            "    self.peer.m%3()\n    return self.m%1()")
                        .arg(k).arg(m).arg((k + 1) % 10),
                    cls, module_id);
        }
    }
    return items;
}

} // namespace

static void BM_RelationAnalysis(benchmark::State& state) {
    const auto items = relation_design(int(state.range(0)));
    for (auto _ : state) {
        RelationAnalysis analysis(items, QString(), &SceneRelations::python_syntax_readings);
        benchmark::DoNotOptimize(analysis.run(-1));
    }
}
BENCHMARK(BM_RelationAnalysis)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same analysis as the window runs it: the design's copy taken and the markers hung on
// the GUI thread, the analysis on a worker, the helper in between. "CPU" is the GUI
// thread's share, the time the window cannot answer.
static void BM_RelationAnalysisInWindow(benchmark::State& state) {
    const auto items = relation_design(int(state.range(0)));
    DesignScene scene;
    std::vector<BaseItem*> built;
    built.reserve(items.size());
    for (const RelationItem& r : items) {
        BaseItem* parent = r.parent >= 0 ? built[size_t(r.parent)] : nullptr;
        auto* item = new BaseItem(r.item_type, parent, r.title);
        item->set_item_id(r.item_id);
        item->module_id = r.module_id;
        item->code = r.code;
        if (parent) {
            parent->add_child(item, false);
        } else {
            item->path = "/";
            scene.addItem(item);
        }
        built.push_back(item);
    }
    for (BaseItem* root : scene.root_items())
        root->_rebuild_tree();
    // what a view's first paint does: the scene's index takes in the new items
    auto paint_query = [&scene] { benchmark::DoNotOptimize(scene.items(QRectF(0, 0, 100, 100))); };
    paint_query();
    for (auto _ : state) {
        scene.analyze_connections_in_window();
        while (scene.relation_analysis_running())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        paint_query();
    }
    state.counters["markers"] = double(scene.datum_items().size());
}
BENCHMARK(BM_RelationAnalysisInWindow)->Arg(20000)->Unit(benchmark::kMillisecond);
