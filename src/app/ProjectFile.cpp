#include "app/ProjectFile.h"

#include "core/AtomicFile.h"
#include "core/JsonNesting.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>


using nlohmann::ordered_json;

namespace ProjectFile {

ordered_json empty_document() {
    ordered_json d = ordered_json::object();
    d["items"] = ordered_json::array();
    d["connections_list"] = ordered_json::array();
    return d;
}

ReadResult parse(const QByteArray& bytes) {
    ReadResult r;
    if (bytes.isEmpty()) {
        r.status = ReadResult::Status::Empty;
        r.document = empty_document();
        return r;
    }
    // JSON text never holds a raw NUL; the parser would take it for the end of the input
    // and accept whatever valid text came before it
    if (bytes.contains('\0')) {
        r.error = "the file holds NUL bytes";
        return r;
    }
    if (JsonNesting::depth(bytes) > MAX_DEPTH) {
        r.error = "nesting too deep";
        return r;
    }
    try {
        r.document = ordered_json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const std::exception& e) {
        r.error = QString::fromUtf8(e.what());
        r.document = ordered_json();
        return r;
    }
    if (!r.document.is_object()) {
        r.error = "the file does not hold a JSON object";
        r.document = ordered_json();
        return r;
    }
    r.status = ReadResult::Status::Ok;
    return r;
}

ReadResult read(const QString& path) {
    QFile file(path);
    if (!QFileInfo::exists(path)) {
        ReadResult r;
        r.status = ReadResult::Status::Missing;
        return r;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        ReadResult r;
        r.error = file.errorString();
        return r;
    }
    return parse(file.readAll());
}

QByteArray text(const ordered_json& document) {
    const std::string s = document.dump(4, ' ', true, ordered_json::error_handler_t::replace);
    return QByteArray::fromStdString(s);
}

QString write(const QString& path, const ordered_json& document) {
    return AtomicFile::write(path, text(document));
}

QString digest(const ordered_json& document) {
    // The document's key order is deterministic (records are built in a fixed order),
    // so its compact text is a faithful fingerprint without re-sorting every key.
    const std::string s = document.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Sha256).toHex());
}

} // namespace ProjectFile
