#include "importer/BatchedRead.h"

#include "python/PythonService.h"

#include <QEventLoop>

#include <algorithm>
#include <functional>
#include <optional>

namespace {
// Batches of about this much source text: enough to keep the helper busy while the
// answer before is taken in, few enough requests for a small package.
constexpr qsizetype BATCH_CHARACTERS = 256 * 1024;
} // namespace

QString BatchedRead::run(const std::vector<SourceImport::Source>& sources, bool with_ids, int timeout_ms,
                         const Batch& on_batch) {
    std::vector<std::vector<SourceImport::Source>> batches;
    qsizetype size = BATCH_CHARACTERS;
    for (const SourceImport::Source& s : sources) {
        if (size >= BATCH_CHARACTERS) {
            batches.emplace_back();
            size = 0;
        }
        batches.back().push_back(s);
        size += s.text.size();
    }
    if (batches.empty())
        return QString();
    // the batches are spread over the helper set as they answer: each helper has two in hand
    // (the next waits in its pipe while it answers one), and one that answers takes the next
    const size_t helpers = std::min(batches.size(), size_t(python_helper_count()));
    QObject context;
    QEventLoop loop;
    std::vector<std::optional<PythonService::Reply>> replies(batches.size());
    size_t next = 0, sent = 0;
    QString error;
    PythonService::RequestOptions options;
    options.timeout_ms = timeout_ms;
    std::function<void(size_t)> send = [&](size_t helper) {
        const size_t i = sent++;
        python_helper(int(helper)).request(
            "read_sources", SourceImport::request(batches[i], with_ids), &context,
            [&, i, helper](const PythonService::Reply& reply) {
                replies[i] = reply;
                if (sent < batches.size())
                    send(helper);
                // take each answer as soon as those before it are in
                while (next < batches.size() && replies[next]) {
                    if (replies[next]->ok)
                        on_batch(batches[next], replies[next]->result);
                    else if (error.isEmpty())
                        error = replies[next]->error;
                    replies[next].reset();
                    ++next;
                }
                if (next == batches.size())
                    loop.quit();
            },
            options);
    };
    for (size_t round = 0; round < 2; ++round)
        for (size_t h = 0; h < helpers && sent < batches.size(); ++h)
            send(h);
    if (next < batches.size()) // every answer may have come already
        loop.exec();
    return error;
}
