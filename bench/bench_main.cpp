// Benchmarks run inside an offscreen QApplication: items are widgets.
// `quorvin-bench --write-design N FILE.oop` writes the benchmark design of N items as a
// project file instead, and `--relations FILE.oop` times one relation analysis of a project
// (both for the comparison in bench/compare.sh).
#include "BenchDesigns.h"
#include "BenchRuns.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--write-design") == 0) {
        BenchDesigns::write_project_file(QString::fromLocal8Bit(argv[3]), std::atoi(argv[2]));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--relations") == 0)
        std::_Exit(BenchRuns::relations(QString::fromLocal8Bit(argv[2])));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
