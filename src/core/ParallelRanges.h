#pragma once

#include <cstddef>
#include <functional>

// Runs `work(from, to)` over [0, count) split into a few ranges of about equal size, on
// threads of their own (the calling one takes the first range), and returns when all are
// done. Fewer than `least_per_thread` elements per thread are not worth a thread.
namespace ParallelRanges {
void run(size_t count, size_t least_per_thread, const std::function<void(size_t from, size_t to)>& work);
}
