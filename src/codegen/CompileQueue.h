#pragma once

#include "codegen/CompileCheck.h"
#include "python/PythonService.h"

#include <QObject>

#include <optional>
#include <vector>

// The compile check of a run whose files come one by one: each batch of files goes to
// the least busy of several helpers as soon as it is full, so Python compiles while the
// caller goes on building and writing. The outcome is that of one request for all files
// in their order. No event loop is needed; small runs use the first helper alone.
class CompileQueue {
public:
    explicit CompileQueue(std::vector<PythonService*> helpers, int timeout_ms = 30000);
    // The program's helper set (python_helper()).
    static std::vector<PythonService*> program_helpers();

    void add(CompileCheck::File file);
    // Sends what is left, waits for every answer and reads them.
    CompileCheck finish();

private:
    struct Batch {
        size_t first = 0;
        size_t count = 0;
        size_t bytes = 0;
        int helper = 0;
        std::optional<PythonService::Reply> reply;
    };
    void _send_open_batch();
    void _pump(int wait_ms);
    bool _answered() const;

    std::vector<PythonService*> helpers_;
    std::vector<size_t> busy_; // bytes with each helper not answered yet
    int timeout_ms_;
    std::vector<CompileCheck::File> files_; // a text is dropped once it is sent
    std::vector<Batch> batches_;
    size_t open_first_ = 0;
    size_t open_bytes_ = 0;
    QObject alive_; // answers arriving after this queue is gone are dropped
};
