#pragma once

#include <utility>

// What a command reads stays until the process ends, which exits without tearing it down:
// freeing the records of a large design one by one takes longer than using them.
template <typename T>
T& kept_until_exit(T&& value) {
    return *new T(std::forward<T>(value));
}
