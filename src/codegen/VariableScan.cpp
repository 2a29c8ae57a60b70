/*
 * Turns a snapshot of design items into sorted inspector rows. rows() runs the whole path: batch()
 * cuts the body out of each item's code and keeps equal texts once, the reader returns one entry
 * list per text, and rows_from() spreads those lists back over the owning items.
 * python_body_variables() fits as that reader: request_params() splits the texts into chunks and
 * entries_of() joins the replies, both using chunk_start() so that a reply lands on the texts it
 * was asked about.
 */
#include "codegen/VariableScan.h"

#include "codegen/CodeParser.h"
#include "python/PythonService.h"

#include <QHash>
#include <QVariantMap>

#include <algorithm>

namespace {
bool is_module_kind(const QString& kind) {
    return kind == QLatin1String("Module") || kind == QLatin1String("Test Module");
}

QString text_of(const nlohmann::json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Where chunk `c` of `chunks` begins among `bodies` (chunk `chunks` is the end).
qsizetype chunk_start(qsizetype bodies, qsizetype c, qsizetype chunks) {
    // Multiplying before dividing leaves no gap: 10 bodies in 3 chunks start at 0, 3 and 6 and end
    // at 10. request_params() and entries_of() must keep sharing this formula.
    return bodies * c / chunks;
}

void append_entries(const nlohmann::json& entries, std::vector<VariableEntry>& into) {
    if (!entries.is_array())
        return;
    // An element that is not an object is passed over without losing its neighbours, and a line
    // that is absent or not an integer becomes 0.
    for (const nlohmann::json& e : entries) {
        if (!e.is_object())
            continue;
        const auto line = e.find("line");
        into.push_back({text_of(e.value("name", nlohmann::json())),
                        line != e.end() && line->is_number_integer() ? line->get<int>() : 0,
                        text_of(e.value("code", nlohmann::json()))});
    }
}
} // namespace

QString VariableScan::title_path(const std::vector<VariableSource>& items, int index) {
    if (index < 0 || size_t(index) >= items.size())
        return QStringLiteral("Unknown");
    QStringList titles;
    int at = index;
    // Four rounds take the item and three ancestors; the limit also ends a longer parent cycle,
    // such as 2 -> 5 -> 2. An untitled level still uses up a round.
    for (int level = 0; level < 4 && at >= 0 && size_t(at) < items.size(); ++level) {
        if (!items[size_t(at)].title.isEmpty())
            titles.prepend(items[size_t(at)].title);
        const int up = items[size_t(at)].parent;
        at = up == at ? -1 : up; // a record that names itself as parent must not loop
    }
    if (!titles.isEmpty())
        return titles.join(QStringLiteral(" -> "));
    const QString& own = items[size_t(index)].title;
    return own.isEmpty() ? QStringLiteral("Unknown") : own;
}

VariableScan::Batch VariableScan::batch(const std::vector<VariableSource>& items) {
    Batch b;
    QHash<QString, int> seen;
    for (size_t i = 0; i < items.size(); ++i) {
        const VariableSource& item = items[i];
        if (is_module_kind(item.item_type) || item.parent < 0)
            continue;
        const QStringList body = CodeParser::extract_body(item.code, item.item_type);
        if (body.isEmpty())
            continue;
        const QString text = body.join(QLatin1Char('\n'));
        // With bodies "x = 1", "y = 2", "x = 1" in items 1, 2 and 4, bodies holds two texts,
        // owners is 1, 2, 4 and texts is 0, 1, 0. owners and texts must grow together, since
        // rows_from() reads them by the same index.
        const auto known = seen.constFind(text);
        if (known != seen.constEnd()) {
            b.texts.push_back(*known);
        } else {
            b.texts.push_back(int(b.bodies.size()));
            seen.insert(text, int(b.bodies.size()));
            b.bodies << text;
        }
        b.owners.push_back(int(i));
    }
    return b;
}

std::vector<VariableRow> VariableScan::rows_from(const std::vector<VariableSource>& items, const Batch& batch,
                                                 const std::vector<std::vector<VariableEntry>>& found) {
    // Built over the whole list first, because an item may come before its module.
    QHash<QString, QString> module_labels;
    for (const VariableSource& item : items)
        if (is_module_kind(item.item_type))
            module_labels.insert(item.item_id, QLatin1Char('[') + item.title + QLatin1Char(']'));
    const QString unknown = QStringLiteral("[unknown]");
    std::vector<VariableRow> out;
    for (size_t b = 0; b < batch.owners.size(); ++b) {
        const size_t text = size_t(batch.texts[b]);
        // The reader may return fewer lists than there are texts; a text without entries gives no
        // rows.
        if (text >= found.size() || found[text].empty())
            continue;
        const VariableSource& item = items[size_t(batch.owners[b])];
        const QString module = module_labels.value(item.module_id, unknown);
        const QString path = title_path(items, batch.owners[b]);
        for (const VariableEntry& e : found[text])
            out.push_back({e.name, module, path, e.line, e.code});
    }
    // Rows equal in name and module stay in item order, then in the reader's order. The comparison
    // is case-sensitive, so "Z" comes before "a".
    std::stable_sort(out.begin(), out.end(), [](const VariableRow& a, const VariableRow& b) {
        if (const int c = a.name.compare(b.name); c != 0)
            return c < 0;
        return a.module.compare(b.module) < 0;
    });
    return out;
}

std::vector<VariableRow> VariableScan::rows(const std::vector<VariableSource>& items,
                                            const BodyReader& reader, QString* error) {
    const Batch b = batch(items);
    if (b.bodies.isEmpty() || !reader)
        return {};
    QString reader_error;
    const std::vector<std::vector<VariableEntry>> found = reader(b.bodies, &reader_error);
    // Rows are still built from whatever was found, so a result can come with an error text.
    if (error)
        *error = reader_error;
    return rows_from(items, b, found);
}

std::vector<nlohmann::json> VariableScan::request_params(const QStringList& bodies, int helpers) {
    // a helper reads a body in some 60 µs: a few hundred are not worth waking another
    constexpr qsizetype least_per_chunk = 256;
    // 1000 bodies with 8 helpers make 1000 / 256 = 3 chunks, starting at 0, 333 and 666. Fewer
    // than 512 stay in one. A helper count below 1 is raised to 1, because clamp needs an upper
    // bound no lower than its lower one.
    const qsizetype chunks = std::clamp<qsizetype>(bodies.size() / least_per_chunk, 1, std::max(helpers, 1));
    std::vector<nlohmann::json> out;
    for (qsizetype c = 0; c < chunks; ++c) {
        nlohmann::json texts = nlohmann::json::array();
        const qsizetype end = chunk_start(bodies.size(), c + 1, chunks);
        for (qsizetype i = chunk_start(bodies.size(), c, chunks); i < end; ++i)
            texts.push_back(bodies[i].toStdString());
        out.push_back({{"bodies", std::move(texts)}});
    }
    return out;
}

std::vector<std::vector<VariableEntry>> VariableScan::python_body_variables(const QStringList& bodies,
                                                                            QString* error) {
    const std::vector<nlohmann::json> params = request_params(bodies, python_helper_count());
    const std::vector<PythonService::Reply> replies = call_each("body_variables", params, 30000);
    return entries_of(replies, bodies.size(), error);
}

std::vector<std::vector<VariableEntry>>
VariableScan::entries_of(const std::vector<PythonService::Reply>& replies, qsizetype bodies, QString* error) {
    // One list per body exists from the start, so bodies of a failed chunk keep empty lists and
    // the indexes still match the batch. The bounds are worked out again from the number of
    // replies, so there must be one reply per request, in request order.
    std::vector<std::vector<VariableEntry>> out(static_cast<size_t>(bodies));
    const auto chunks = qsizetype(replies.size());
    for (qsizetype c = 0; c < chunks; ++c) {
        const auto first = size_t(chunk_start(bodies, c, chunks));
        const auto end = size_t(chunk_start(bodies, c + 1, chunks));
        const PythonService::Reply& reply = replies[size_t(c)];
        const auto list = reply.ok ? reply.result.find("bodies") : reply.result.end();
        if (list == reply.result.end() || !list->is_array()) {
            // the first chunk that failed says why
            if (error && error->isEmpty())
                *error = reply.ok ? QStringLiteral("the Python helper gave no variables") : reply.error;
            continue;
        }
        // A list that is too long does not run into the next chunk's bodies, and one that is too
        // short leaves its last bodies empty.
        for (size_t i = 0; first + i < end && i < list->size(); ++i)
            append_entries((*list)[i], out[first + i]);
    }
    return out;
}

QVariantList VariableScan::to_variant(const std::vector<VariableRow>& rows) {
    QVariantList out;
    out.reserve(qsizetype(rows.size()));
    for (const VariableRow& r : rows)
        out << QVariantMap{
            {"name", r.name}, {"module", r.module}, {"path", r.path}, {"line", r.line}, {"code", r.code}};
    return out;
}

std::vector<VariableRow> VariableScan::from_variant(const QVariantList& rows) {
    std::vector<VariableRow> out;
    out.reserve(size_t(rows.size()));
    for (const QVariant& v : rows) {
        const QVariantMap m = v.toMap();
        out.push_back({m.value("name").toString(), m.value("module").toString(), m.value("path").toString(),
                       m.value("line").toInt(), m.value("code").toString()});
    }
    return out;
}
