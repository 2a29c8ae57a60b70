// Merge and AI export of a generated design, as the scene hands it over.
#include "BenchDesigns.h"
#include "app/ProjectFile.h"
#include "canvas/SceneCodegen.h"
#include "codegen/AIProjectExporter.h"
#include "codegen/CodeNode.h"
#include "codegen/LineMapper.h"
#include "codegen/Merge.h"
#include "codegen/MergeDryRun.h"
#include "codegen/VariableScan.h"
#include "python/PythonService.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Builds the JSON record of one item, with everything that varies between records coming from the
// arguments. The number `n` gives both the id and the vertical position: n = 26 yields "10001a"
// and y = 1222. An empty `parent` is stored as JSON null, which is how a module is marked as
// having no parent.
nlohmann::ordered_json bench_record(int n, const char* kind, const std::string& title,
                                    const std::string& parent, const std::string& path,
                                    const std::string& code) {
    // Six hex digits and the terminating zero take seven of the eight bytes. Ids stay six digits
    // wide as long as `n` is below 0xf00000.
    char id[8];
    std::snprintf(id, sizeof id, "%06x", 0x100000 + n);
    // Every inner list is a pair that starts with a string, so the JSON library builds an object
    // from them, and `ordered_json` keeps the keys in the order written here. The text in `id` is
    // copied into the value, so the local buffer may go away on return.
    return {{"item_id", id},
            {"created_at", "Sunday | 15 December 2024 | 06:00:00"},
            {"author", "Bench"},
            {"item_lock", false},
            {"item_type", kind},
            {"title", title},
            {"revision", "1.0"},
            {"item_tag", ""},
            {"docstring", "Generated item.\n\nSecond paragraph."},
            {"code", code},
            {"todo_list", nlohmann::ordered_json::array()},
            {"parent_id", parent.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(parent)},
            {"path", path},
            {"item_suppress", false},
            {"item_modifire", ""},
            {"line", 0},
            {"module_id", "100000"},
            {"g_flag", false},
            {"r_flag", false},
            {"is_folded", false},
            {"x", 25.0},
            {"y", double(47 * n)},
            {"color", "#6495ed"},
            {"comment", ""},
            {"icon_text", "M"}};
}

// `total` items in modules of about 1,000 items: classes of ten methods each.
std::vector<CodeNode> generated_design(int total) {
    // `n` counts items of all kinds and is tested before each one is made, so exactly `total`
    // items result and the last module may be cut short. For 20,000 items there are 19 modules of
    // 1,002 and a twentieth of 962, whose last class has only three methods.
    std::vector<CodeNode> modules;
    int n = 0;
    while (n < total) {
        // Taken before `n` is raised below, so this is the same id that `bench_record` gives the
        // module, and the classes can name it as their parent.
        const std::string mod_id = [&] {
            char id[8];
            std::snprintf(id, sizeof id, "%06x", 0x100000 + n);
            return std::string(id);
        }();
        CodeNode module{bench_record(n++, "Module", "module_" + std::to_string(modules.size()), "", "/",
                                     "import os\nimport sys")};
        // A class with its ten methods makes 11 items, so 91 classes and the module itself come to
        // 1 + 91 * 11 = 1,002.
        for (int c = 0; n < total && c < 91; ++c) {
            const std::string cls_title = "Class" + std::to_string(c);
            CodeNode cls{bench_record(n, "Class", cls_title, mod_id, "/" + std::to_string(n),
                                      "class " + cls_title + "(Base):\n    count = 0")};
            const std::string cls_id = cls.item_id().toStdString();
            // Raised in a statement of its own because the call above reads `n` twice, and the
            // order in which arguments are evaluated is not fixed.
            ++n;
            for (int m = 0; n < total && m < 10; ++m, ++n) {
                const std::string name = "method_" + std::to_string(m);
                cls.children.push_back(CodeNode{bench_record(
                    n, "Method", name, cls_id, "/" + cls_id + "/" + std::to_string(n),
                    "@staticmethod\ndef " + name + "(self, a, b=2):\n    total = a + b\n    return total")});
            }
            // The finished class is moved in with its methods, which avoids copying the subtree.
            // It has to come after the method loop, as `cls` must not be used afterwards.
            module.children.push_back(std::move(cls));
        }
        modules.push_back(std::move(module));
    }
    return modules;
}

} // namespace

static void BM_Merge(benchmark::State& state) {
    const std::vector<CodeNode> design = generated_design(int(state.range(0)));
    // These are pointers to the nodes in `design`, so that vector must stay alive and unchanged
    // while they are in use.
    const std::vector<const CodeNode*> modules = CodeNode::pointers(design);
    QTemporaryDir dir;
    for (auto _ : state) {
        // The constructor does the merging. Each pass targets the same folder, so later passes
        // meet the files of earlier ones, unlike in `BM_MergeFiles`.
        const Merge merge(modules, dir.path(), true);
        benchmark::DoNotOptimize(merge.statistics());
    }
}
BENCHMARK(BM_Merge)->Arg(20000)->Unit(benchmark::kMillisecond);

namespace {
// The module trees of the benchmark design (modules of about a hundred items), as the
// scene hands them over.
std::vector<CodeNode> project_modules(int items) {
    // The scene is destroyed on return, so the snapshots must not refer to its items. With modules
    // of 101 items, 20,000 items give 198 full modules and one that holds a single class.
    DesignScene scene;
    BenchDesigns::project_design(scene, items);
    std::vector<CodeNode> design;
    for (const BaseItem* root : scene.root_items())
        design.push_back(SceneCodegen::snapshot(root));
    return design;
}
} // namespace

// The texts of every module of the benchmark design as
// the check builds them, without Python: on one thread (second argument 1), and on as
// many as the run chooses (0).
static void BM_MergeDryRun(benchmark::State& state) {
    const std::vector<CodeNode> design = project_modules(int(state.range(0)));
    const std::vector<const CodeNode*> modules = CodeNode::pointers(design);
    for (auto _ : state) {
        size_t bytes = 0;
        // The texts go to the callback, so no temporary folder is needed. The callback adds to a
        // plain counter without a lock, which requires that its calls do not overlap, whatever the
        // thread count.
        const MergeDryRun dry(
            modules, QStringLiteral("/nonexistent/src"), true,
            [&bytes](CompileCheck::File file) { bytes += size_t(file.text.size()); }, int(state.range(1)));
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_MergeDryRun)->Args({20000, 1})->Args({20000, 0})->Unit(benchmark::kMillisecond);

// The merge of the benchmark design into files (a new folder each time), texts built on
// one thread (second argument 1) or as many as the run chooses (0).
static void BM_MergeFiles(benchmark::State& state) {
    const std::vector<CodeNode> design = project_modules(int(state.range(0)));
    const std::vector<const CodeNode*> modules = CodeNode::pointers(design);
    for (auto _ : state) {
        // Created inside the loop, so making the folder and deleting it with its files are part of
        // the measured time.
        QTemporaryDir dir;
        const Merge merge(modules, dir.filePath(QStringLiteral("src")), true, {}, int(state.range(1)));
        benchmark::DoNotOptimize(merge.statistics());
    }
}
BENCHMARK(BM_MergeFiles)->Args({20000, 1})->Args({20000, 0})->Unit(benchmark::kMillisecond);

// The trees of a project file's records, as the check builds them.
static void BM_ForestFromRecords(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.oop"));
    BenchDesigns::write_project_file(path, int(state.range(0)));
    const ProjectFile::ReadResult read = ProjectFile::read(path);
    for (auto _ : state) {
        // The call below consumes its input, so every pass needs a fresh array; building it is
        // kept out of the measurement.
        state.PauseTiming();
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        for (const ItemRecord& r : read.data.items)
            items.push_back(r.to_json());
        state.ResumeTiming();
        std::vector<CodeNode> forest = CodeNode::forest_from_records(std::move(items));
        benchmark::DoNotOptimize(forest);
        state.PauseTiming();
        // Freeing the trees is not timed either. The clock must run again afterwards, because the
        // next pass starts by pausing it.
        forest.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ForestFromRecords)->Arg(20000)->Unit(benchmark::kMillisecond);

static void BM_LineMapping(benchmark::State& state) {
    const std::vector<CodeNode> design = generated_design(int(state.range(0)));
    const std::vector<const CodeNode*> modules = CodeNode::pointers(design);
    QTemporaryDir dir;
    // Merged once before the loop, since the mapping is given the folder this fills. Only the
    // mapping is timed.
    const Merge merge(modules, dir.path(), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(LineMapper::update_line_numbers_after_merge(modules, dir.path()));
}
BENCHMARK(BM_LineMapping)->Arg(20000)->Unit(benchmark::kMillisecond);

static void BM_AiExport(benchmark::State& state) {
    const std::vector<CodeNode> design = generated_design(int(state.range(0)));
    const std::vector<const CodeNode*> roots = CodeNode::pointers(design);
    QTemporaryDir dir;
    for (auto _ : state) {
        // Collecting the input from the trees is inside the loop and so counts towards the export
        // time.
        AIProjectExporter exporter(AIProjectExporter::input_from(roots), dir.filePath("bench.oop"),
                                   "Review.");
        benchmark::DoNotOptimize(exporter.export_document(dir.filePath("export.txt")));
    }
}
BENCHMARK(BM_AiExport)->Arg(20000)->Unit(benchmark::kMillisecond);

// The variable inspector's scan of a design of `n` items: the snapshot, the bodies, the
// Python helpers' reading of them and the sorted rows (the helpers already running).
// The generated methods share nine body texts; with `distinct` every body differs.
static void var_inspector(benchmark::State& state, bool distinct) {
    DesignScene scene;
    BenchDesigns::project_design(scene, int(state.range(0)));
    // Numbering the return line makes each method text unique: the fourth method ends in "return
    // total + 4". This happens before the timing starts.
    if (distinct) {
        int n = 0;
        for (BaseItem* item : scene.code_items())
            if (item->item_type == QLatin1String("Method"))
                item->code.replace(QLatin1String("return total"), QString("return total + %1").arg(++n));
    }
    for (int i = 0; i < python_helper_count(); ++i)
        python_helper(i).call("ping", nlohmann::json::object());
    for (auto _ : state) {
        const QList<BaseItem*> order = scene.code_items();
        // Turns parent pointers into positions in `order`. It is filled completely before the
        // sources are built, so a parent may stand after its child in the list.
        QHash<const BaseItem*, int> index;
        for (int i = 0; i < order.size(); ++i)
            index.insert(order[i], i);
        std::vector<VariableSource> items;
        // Sources are appended in the same order as `order`, so the parent positions hold for
        // `items` too. An item whose parent is not in the list, such as a module, gets -1.
        for (const BaseItem* item : order)
            items.push_back({item->item_type, item->title, item->item_id(), item->module_id, item->code,
                             index.value(item->parent_base_item(), -1)});
        QString error;
        const auto rows = VariableScan::rows(items, &VariableScan::python_body_variables, &error);
        // A failed scan is reported as an error of the benchmark instead of passing as a time.
        if (!error.isEmpty())
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(rows.size());
    }
}

static void BM_VarInspector(benchmark::State& state) {
    var_inspector(state, false);
}
BENCHMARK(BM_VarInspector)->Arg(20000)->Unit(benchmark::kMillisecond);

static void BM_VarInspectorDistinctBodies(benchmark::State& state) {
    var_inspector(state, true);
}
BENCHMARK(BM_VarInspectorDistinctBodies)->Arg(20000)->Unit(benchmark::kMillisecond);
