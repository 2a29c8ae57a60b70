#include "core/AtomicFile.h"

#include <QSaveFile>

namespace AtomicFile {

namespace {
// Never "" for a failure: callers tell success by an empty text.
QString error_of(const QSaveFile& file) {
    const QString error = file.errorString();
    return error.isEmpty() ? QStringLiteral("the file could not be written") : error;
}
} // namespace

QString write(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return error_of(file);
    // a buffer that was never flushed would commit an empty file: check both steps
    if (file.write(bytes) != bytes.size()) {
        const QString error = error_of(file);
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return error_of(file);
    return QString();
}

} // namespace AtomicFile
