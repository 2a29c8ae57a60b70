#pragma once

#include <nlohmann/json.hpp>

#include <deque>
#include <optional>

// The deletion records of one open project, oldest first; at most `max_size` are kept.
class UndoManager {
public:
    static constexpr int max_size = 50;

    void push(nlohmann::ordered_json record);
    bool can_undo() const { return !undo_stack.empty(); }
    std::optional<nlohmann::ordered_json> undo();
    void clear() { undo_stack.clear(); }
    int size() const { return int(undo_stack.size()); }

    std::deque<nlohmann::ordered_json> undo_stack;
};
