#pragma once

#include "canvas/ItemRecord.h"
#include "codegen/CodeNode.h"

#include <vector>

class BaseItem;

// The fields a merge and its line mapping read, as code generation trees: from the
// items on the canvas, or straight from the records of a project file without building
// every record's full JSON first.
namespace MergeSnapshot {

// The tree of `item`.
CodeNode of(const BaseItem* item);
// The trees of a project file's "items", linked as CodeNode::forest_from_records links
// them (a record that is no object is left out).
std::vector<CodeNode> forest(const std::vector<ItemRecord>& records);

} // namespace MergeSnapshot
