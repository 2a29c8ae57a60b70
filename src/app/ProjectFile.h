#pragma once

#include "app/ProjectData.h"
#include "core/JsonNesting.h"

#include <QString>

#include <nlohmann/json.hpp>

// The ".oop" project file: reading straight into records, and the exact text form a
// document is written in.
namespace ProjectFile {

struct ReadResult {
    enum class Status { Ok, Empty, Missing, Invalid };
    Status status = Status::Invalid;
    ProjectData data;
    QString error;
    // Invalid because the file could not be read at all (permission denied, not a
    // regular file), not because of what it holds; `error` says why.
    bool unreadable = false;
};

// Deeper nesting than this is refused: writing it back would recurse without bound.
constexpr int MAX_DEPTH = JsonNesting::MAX_DEPTH;

ReadResult read(const QString& path);
// How long the last `read` took (the open profile reports it).
qint64 last_read_ms();
ReadResult parse(const QByteArray& bytes);

// Indent 4, every non-ASCII character as a \u escape, keys in document order.
QByteArray text(const nlohmann::ordered_json& document);
// Writes atomically; "" on success, else the error text.
QString write(const QString& path, const nlohmann::ordered_json& document);

// An empty document: "items" and "connections_list".
nlohmann::ordered_json empty_document();

} // namespace ProjectFile
