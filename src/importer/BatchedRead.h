#pragma once

#include "importer/SourceImport.h"

#include <QString>

#include <functional>
#include <vector>

// Reads many sources through the Python helper in batches, so that taking in one answer
// overlaps the helper's work on the next. Waits in a local event loop.
class BatchedRead {
public:
    // Called for every batch in order, with the helper's answer to it.
    using Batch = std::function<void(const std::vector<SourceImport::Source>&, const nlohmann::json&)>;

    // "" when every batch was answered, else why not (batches answered before still came).
    static QString run(const std::vector<SourceImport::Source>& sources, bool with_ids, int timeout_ms,
                       const Batch& on_batch);
};
