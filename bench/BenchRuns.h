#pragma once

#include <QString>

// Single runs for bench/compare.sh, each printing one line ending in "N ms".
namespace BenchRuns {

// The relation analysis of a project file whose merged files exist, as "Datum Connections"
// runs it on the whole design: "relations of N items in T ms".
int relations(const QString& project);

} // namespace BenchRuns
