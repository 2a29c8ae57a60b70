#pragma once

#include "python/PythonService.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <vector>

// A variable or call found in one body text.
struct VariableEntry {
    QString name;
    int line = 0; // within the body text, from 1
    QString code; // the statement or call printed back as source
};

// One line of the variable inspector.
struct VariableRow {
    QString name;
    QString module; // "[title]" of the item's module, "[unknown]" without one
    QString path;   // title path, "a -> b -> c"
    int line = 0;
    QString code;
};

// What the scan needs of one item, in scene order.
struct VariableSource {
    QString item_type;
    QString title;
    QString item_id;
    QString module_id;
    QString code;
    int parent = -1; // index of the parent item in the same list, -1 for none
};

// Gathers the inspector's rows from a snapshot of the design's items.
class VariableScan {
public:
    // Reads a batch of body texts in one go: one entry list per text. Sets `error` when
    // nothing could be read at all (the reader is not available).
    using BodyReader =
        std::function<std::vector<std::vector<VariableEntry>>(const QStringList& bodies, QString* error)>;

    // The bodies to read, each distinct text once (equal texts give equal entries), and for
    // every item with a body its index and the index of its text in `bodies`.
    struct Batch {
        QStringList bodies;
        std::vector<int> owners;
        std::vector<int> texts;
    };
    static Batch batch(const std::vector<VariableSource>& items);
    // The rows from the entries read for each body of the batch, sorted by name and then
    // module label.
    static std::vector<VariableRow> rows_from(const std::vector<VariableSource>& items, const Batch& batch,
                                              const std::vector<std::vector<VariableEntry>>& found);
    // The rows of every item with a body and a parent, sorted by name and then module label.
    static std::vector<VariableRow> rows(const std::vector<VariableSource>& items, const BodyReader& reader,
                                         QString* error = nullptr);
    // Titles of the item and up to three ancestors, top down, empty ones passed over.
    static QString title_path(const std::vector<VariableSource>& items, int index);

    // The reader through the Python helpers ("body_variables"), waiting for their answers.
    static std::vector<std::vector<VariableEntry>> python_body_variables(const QStringList& bodies,
                                                                         QString* error);
    // The same requests in parts: the bodies in contiguous chunks, one request per chunk
    // for up to `helpers` helpers at once (one chunk for a small batch), and the entries of
    // the answers to those chunks, in their order, joined into one list per body.
    static std::vector<nlohmann::json> request_params(const QStringList& bodies, int helpers);
    static std::vector<std::vector<VariableEntry>>
    entries_of(const std::vector<PythonService::Reply>& replies, qsizetype bodies, QString* error);

    // Rows as maps with the keys "name", "module", "path", "line", "code", and back.
    static QVariantList to_variant(const std::vector<VariableRow>& rows);
    static std::vector<VariableRow> from_variant(const QVariantList& rows);
};
