#pragma once

#include <QByteArray>

// Deepest nesting of arrays and objects in a JSON text, strings skipped. A cheap pass
// before parsing untrusted files: writing a very deep document back would recurse
// without bound, and a per-value parser callback is slow on large files.
namespace JsonNesting {

constexpr int MAX_DEPTH = 256;

int depth(const QByteArray& bytes);
inline bool too_deep(const QByteArray& bytes) { return depth(bytes) > MAX_DEPTH; }

} // namespace JsonNesting
