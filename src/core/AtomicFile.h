#pragma once

#include <QByteArray>
#include <QString>

// Every write of user data goes through here: the bytes reach the file whole or not at
// all (QSaveFile), and a failure leaves the previous file as it was.
namespace AtomicFile {

// "" on success, else the error text (never empty).
QString write(const QString& path, const QByteArray& bytes);

} // namespace AtomicFile
