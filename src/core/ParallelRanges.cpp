/*
 * Splits an index range over at most four threads, the caller's included, and joins them before
 * returning; `work` is called concurrently on ranges that do not overlap.
 */
#include "core/ParallelRanges.h"

#include <algorithm>
#include <thread>
#include <vector>

void ParallelRanges::run(size_t count, size_t least_per_thread, const std::function<void(size_t, size_t)>& work) {
    // beyond four, the allocator and memory bandwidth take what more threads would give
    const size_t most = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    const size_t threads = std::clamp<size_t>(count / std::max<size_t>(least_per_thread, 1), 1, most);
    std::vector<std::thread> running;
    running.reserve(threads - 1);
    // Each end is the next start: 10 elements on 3 threads give 0-3, 3-6, 6-10.
    for (size_t t = 1; t < threads; ++t)
        running.emplace_back(work, count * t / threads, count * (t + 1) / threads);
    work(0, count / threads);
    for (std::thread& t : running)
        t.join();
}
