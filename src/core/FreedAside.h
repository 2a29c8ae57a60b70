#pragma once

#include <system_error>
#include <thread>
#include <utility>

// Destroys `value` on a thread of its own: freeing a large design's texts and tables takes
// a while that nobody waits for. Without a thread to spare it is freed here.
template <typename T>
void free_aside(T&& value) {
    try {
        std::thread([gone = std::forward<T>(value)] {}).detach();
    } catch (const std::system_error&) {
    }
}
