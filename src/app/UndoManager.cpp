/*
 * Keeps deletion records as a bounded stack: push drops the oldest beyond max_size, undo removes
 * and returns the newest, or nullopt when empty.
 */
#include "app/UndoManager.h"

void UndoManager::push(nlohmann::ordered_json record) {
    undo_stack.push_back(std::move(record));
    while (int(undo_stack.size()) > max_size)
        undo_stack.pop_front();
}

std::optional<nlohmann::ordered_json> UndoManager::undo() {
    if (undo_stack.empty())
        return std::nullopt;
    nlohmann::ordered_json record = std::move(undo_stack.back());
    undo_stack.pop_back();
    return record;
}
