#pragma once

#include "importer/SourceImport.h"

#include <QString>

#include <functional>
#include <vector>

// Reads many sources through the Python helpers in batches, spread over the helper set, so
// that the helpers read side by side and taking in one answer overlaps their work on the
// next. Waits in a local event loop.
class BatchedRead {
public:
    // Called for every batch in order, with the helper's answer to it (which it may take).
    using Batch = std::function<void(const std::vector<SourceImport::Source>&, nlohmann::json&)>;

    // "" when every batch was answered, else why not (batches answered before still came).
    static QString run(const std::vector<SourceImport::Source>& sources, bool with_ids, int timeout_ms,
                       const Batch& on_batch);
};
