// Importing a generated package of Python definitions, beside what python3 alone takes to
// ast.parse the same files; and taking edits back from the merged package.
#include "codegen/Merge.h"
#include "importer/BatchedRead.h"
#include "importer/DesignSync.h"
#include "importer/SourceImport.h"
#include "python/PythonService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// `definitions` definitions in modules of 100: per module 20 functions and 10 classes
// of 7 methods.
QString make_package(const QTemporaryDir& dir, int definitions) {
    const QString folder = dir.filePath("pkg");
    QDir().mkpath(folder);
    int made = 0;
    for (int m = 0; made < definitions; ++m) {
        QString text = QString("\"\"\"Module %1.\"\"\"\nimport os\n\nLIMIT = %1\n").arg(m);
        for (int f = 0; f < 20 && made < definitions; ++f, ++made)
            text += QString("\n\ndef function_%1(a, b=2):\n    \"\"\"Adds.\"\"\"\n    total = a + b\n"
                            "    return total * LIMIT\n")
                        .arg(f);
        for (int c = 0; c < 10 && made < definitions; ++c) {
            text += QString("\n\nclass Shape%1:\n    \"\"\"A shape.\"\"\"\n    sides = %1\n").arg(c);
            ++made;
            for (int k = 0; k < 7 && made < definitions; ++k, ++made)
                text += QString("\n    def method_%1(self, value):\n        # scaled\n        return value * "
                                "self.sides + %1\n")
                            .arg(k);
        }
        QFile f(folder + QString("/module_%1.py").arg(m, 4, 10, QChar('0')));
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }
    return folder;
}

// python3 alone: ast.parse of every file, timed inside the interpreter (start-up excluded).
double python_parse_ms(const QString& folder) {
    QProcess p;
    p.start(PythonService::interpreter(),
            {"-c",
             "import ast, glob, sys, time\nfiles = sorted(glob.glob(sys.argv[1] + '/*.py'))\n"
             "texts = [open(f, encoding='utf-8').read() for f in files]\nt = time.perf_counter()\n"
             "for text in texts: ast.parse(text)\nprint((time.perf_counter() - t) * 1000)\n",
             folder});
    p.waitForFinished(120000);
    return p.readAllStandardOutput().trimmed().toDouble();
}

// As quorvin-cli imports: in batches, each answer taken in while the helper reads the next.
SourceImport import_folder(const QString& folder) {
    std::vector<SourceImport::Problem> problems;
    const auto sources = SourceImport::collect({folder}, &problems);
    SourceImport import({}, {}, {});
    BatchedRead::run(sources, false, 300000,
                     [&import](const std::vector<SourceImport::Source>& batch, const nlohmann::json& result) {
                         import.add(batch, result);
                     });
    import.finish();
    return import;
}

void BM_ImportPackage(benchmark::State& state) {
    QTemporaryDir dir;
    const QString folder = make_package(dir, int(state.range(0)));
    python_service().call("ping", {}); // the helper is running, as in the application
    int items = 0;
    double reference = 0;
    for (auto _ : state) {
        SourceImport import = import_folder(folder);
        items = import.item_count();
        benchmark::DoNotOptimize(import.modules.data());
        // the reference beside every run, so both meet the same load of the machine
        state.PauseTiming();
        reference += python_parse_ms(folder);
        state.ResumeTiming();
    }
    state.counters["items"] = items;
    state.counters["python_ast_parse_ms"] = reference / double(state.iterations());
}
BENCHMARK(BM_ImportPackage)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sync(benchmark::State& state) {
    QTemporaryDir dir;
    const QString folder = make_package(dir, int(state.range(0)));
    const SourceImport import = import_folder(folder);
    const QString src = dir.filePath("src");
    Merge merged(CodeNode::pointers(import.modules), src, true);
    const auto modules = CodeNode::pointers(import.modules);
    // one hand edit per module file
    std::vector<SourceImport::Problem> problems;
    for (const SourceImport::Source& s : SourceImport::merged_files(modules, src, &problems)) {
        QFile f(s.path);
        f.open(QIODevice::ReadWrite);
        QByteArray text = f.readAll().replace("return total * LIMIT", "return total * LIMIT + 1");
        f.resize(0);
        f.write(text);
    }
    size_t changes = 0;
    for (auto _ : state) {
        const auto sources = SourceImport::merged_files(modules, src, &problems);
        QStringList titles;
        for (const SourceImport::Source& s : sources)
            titles << s.key();
        const auto reply =
            python_service().call("read_sources", SourceImport::request(sources, true), 300000);
        const DesignSync sync(modules, titles, reply.result, {});
        changes = sync.changes.size();
    }
    state.counters["changes"] = double(changes);
}
BENCHMARK(BM_Sync)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
