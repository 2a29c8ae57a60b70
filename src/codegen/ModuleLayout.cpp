/*
 * Keeps one entry per text line, each pointing by index into the item list, so a lookup is plain
 * indexing.
 */
#include "codegen/ModuleLayout.h"

#include <algorithm>

int ModuleLayout::add_item(const QString& item_id, const QString& title, const QString& kind) {
    if (!items_.empty() && items_.back().item_id == item_id)
        return int(items_.size()) - 1;
    items_.push_back({item_id, title, kind});
    return int(items_.size()) - 1;
}

void ModuleLayout::add_lines(int item, int count, int code_line, bool step) {
    // With code_line 5 and count 3, stepping records 5, 6, 7; otherwise 5, 5, 5.
    for (int i = 0; i < count; ++i)
        lines_.push_back({item, step ? code_line + i : code_line});
}

ModuleLayout::Origin ModuleLayout::origin(int line) const {
    if (lines_.empty() || items_.empty())
        return {};
    const Line& at = lines_[std::clamp<size_t>(size_t(std::max(line, 1)) - 1, 0, lines_.size() - 1)];
    const Item& item = items_[size_t(at.item)];
    return {item.item_id, item.title, item.kind, at.code_line};
}
