#include "codegen/ModuleTexts.h"

#include <QThread>

#include <algorithm>

namespace {
constexpr size_t items_per_thread = 1000;
// More threads gain little on a large design: the consumer then waits on whichever
// thread the system paused, and the Python helpers compiling meanwhile want cores too.
constexpr size_t max_threads = 8;

size_t item_count(const CodeNode& node) {
    size_t n = 1;
    for (const CodeNode& child : node.children)
        n += item_count(child);
    return n;
}

ModuleText build(const CodeNode* module, bool doc) {
    return module ? ModuleText(*module, doc) : ModuleText();
}
} // namespace

int ModuleTexts::threads_for(const std::vector<const CodeNode*>& modules) {
    size_t items = 0;
    for (const CodeNode* m : modules)
        if (m)
            items += item_count(*m);
    const size_t wanted = std::min(items / items_per_thread, modules.size());
    const size_t cores = size_t(std::max(QThread::idealThreadCount(), 1));
    return int(std::clamp<size_t>(wanted, 1, std::min(cores, max_threads)));
}

ModuleTexts::ModuleTexts(const std::vector<const CodeNode*>& modules, bool doc, int threads)
    : modules_(modules), doc_(doc), built_(modules.size()) {
    if (threads <= 0)
        threads = threads_for(modules_);
    if (threads <= 1)
        return;
    ahead_ = 4 * size_t(threads);
    threads_.reserve(size_t(threads));
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { _work(); });
}

ModuleTexts::~ModuleTexts() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void ModuleTexts::_work() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stop_ || next_ >= modules_.size() || next_ < taken_ + ahead_; });
        if (stop_ || next_ >= modules_.size())
            return;
        const size_t i = next_++;
        lock.unlock();
        ModuleText text = build(modules_[i], doc_);
        lock.lock();
        built_[i] = std::move(text);
        changed_.notify_all();
    }
}

ModuleText ModuleTexts::take(size_t i) {
    if (threads_.empty())
        return build(modules_[i], doc_);
    std::unique_lock lock(mutex_);
    // The modules before `i` are not asked for any more (callers pass over empty ones):
    // the threads may go on up to `i` and beyond.
    taken_ = i;
    changed_.notify_all();
    changed_.wait(lock, [this, i] { return built_[i].has_value(); });
    ModuleText text = std::move(*built_[i]);
    built_[i].reset();
    taken_ = i + 1;
    lock.unlock();
    changed_.notify_all();
    return text;
}
