#pragma once

#include "codegen/CodeNode.h"
#include "codegen/ModuleText.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The texts of a run's modules, built on several threads and handed over in module
// order, so a large merge waits for the slowest module only once. The threads run at
// most a few modules ahead of the caller, which keeps a large run's memory bounded.
class ModuleTexts {
public:
    // `threads` 0: as many as the size of the run is worth (see threads_for). With one,
    // every text is built by take() on the calling thread.
    ModuleTexts(const std::vector<const CodeNode*>& modules, bool doc, int threads = 0);
    ~ModuleTexts();
    ModuleTexts(const ModuleTexts&) = delete;
    ModuleTexts& operator=(const ModuleTexts&) = delete;

    // The text of module `i` (an empty one for a null module), waiting until it is
    // built. Called with rising `i`, each once; modules passed over are not built again.
    ModuleText take(size_t i);

    // One thread for a small design (starting threads would cost more than it saves),
    // else one per thousand items, at most eight and QThread::idealThreadCount().
    static int threads_for(const std::vector<const CodeNode*>& modules);

private:
    void _work();

    std::vector<const CodeNode*> modules_;
    bool doc_;
    std::vector<std::optional<ModuleText>> built_;
    size_t next_ = 0;  // the next module a thread starts on
    size_t taken_ = 0; // modules handed over
    size_t ahead_ = 0; // how far the threads may run ahead of take()
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> threads_;
};
