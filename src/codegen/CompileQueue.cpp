#include "codegen/CompileQueue.h"

#include "core/FreedAside.h"

#include <algorithm>
#include <span>

namespace {
// Large enough that a small design is one request to one helper, small enough that the
// last batches of a large one end close together.
constexpr size_t batch_bytes = 96 * 1024;
} // namespace

CompileQueue::CompileQueue(std::vector<PythonService*> helpers, int timeout_ms)
    : helpers_(std::move(helpers)), busy_(helpers_.size(), 0), timeout_ms_(timeout_ms) {}

std::vector<PythonService*> CompileQueue::program_helpers() {
    std::vector<PythonService*> helpers;
    for (int i = 0; i < python_helper_count(); ++i)
        helpers.push_back(&python_helper(i));
    return helpers;
}

void CompileQueue::add(CompileCheck::File file) {
    open_bytes_ += size_t(file.text.size());
    files_.push_back(std::move(file));
    if (open_bytes_ >= batch_bytes)
        _send_open_batch();
    _pump(0);
}

void CompileQueue::_send_open_batch() {
    if (open_first_ == files_.size() || helpers_.empty())
        return;
    Batch batch{open_first_, files_.size() - open_first_, open_bytes_, 0, {}};
    // a helper that has nothing to do starts at once; the first one serves small runs
    batch.helper = int(std::min_element(busy_.begin(), busy_.end()) - busy_.begin());
    busy_[batch.helper] += batch.bytes + 1; // never 0 while a batch is out
    const std::span<const CompileCheck::File> part(files_.data() + batch.first, batch.count);
    const std::string params = CompileCheck::request_text(part);
    for (size_t i = batch.first; i < batch.first + batch.count; ++i)
        files_[i].text = QString();
    const size_t index = batches_.size();
    batches_.push_back(std::move(batch));
    open_first_ = files_.size();
    open_bytes_ = 0;
    PythonService::RequestOptions options;
    options.timeout_ms = timeout_ms_;
    helpers_[batches_[index].helper]->request_encoded(
        QStringLiteral("compile_files"), params, &alive_,
        [this, index](const PythonService::Reply& reply) {
            Batch& b = batches_[index];
            b.reply = reply;
            busy_[b.helper] -= b.bytes + 1;
        },
        options);
}

void CompileQueue::_pump(int wait_ms) {
    for (size_t h = 0; h < helpers_.size(); ++h)
        if (busy_[h] > 0)
            helpers_[h]->pump(wait_ms);
}

bool CompileQueue::_answered() const {
    return std::all_of(batches_.begin(), batches_.end(), [](const Batch& b) { return b.reply.has_value(); });
}

CompileCheck CompileQueue::finish() {
    _send_open_batch();
    while (!_answered()) {
        const auto working = std::count_if(busy_.begin(), busy_.end(), [](size_t b) { return b > 0; });
        // one helper left: wait on it alone; several: look at each in turn, briefly
        _pump(working > 1 ? 2 : 100);
    }
    CompileCheck check;
    for (const Batch& b : batches_) {
        if (!b.reply->ok)
            return CompileCheck::not_run(b.reply->error);
        const std::span<const CompileCheck::File> part(files_.data() + b.first, b.count);
        CompileCheck answer = CompileCheck::from_reply(part, b.reply->result);
        if (!answer.ran())
            return answer;
        check.checked += answer.checked;
        for (CompileProblem& p : answer.problems)
            check.problems.push_back(std::move(p));
    }
    free_aside(std::move(files_)); // the layouts of a large run
    return check;
}
