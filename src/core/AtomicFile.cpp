/*
 * Replaces files through a temporary neighbour that takes the target's place only on commit.
 * write() and write_own() both end in write_streamed(), the one place that opens, fills and
 * commits; write_own() first asks own_file_problem() whether the path may be used. Failures travel
 * as texts, and an empty text means success. Since a killed write can leave its temporary file
 * behind, the two remove_orphans functions clear such files by name and age.
 */
#include "core/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

namespace AtomicFile {

namespace {
// Never "" for a failure: callers tell success by an empty text. Qt says "Unknown
// error" when a write stopped short without an errno, which tells the user nothing.
QString error_of(const QSaveFile& file) {
    const QString error = file.errorString();
    if (error.isEmpty() || error == QLatin1String("Unknown error"))
        return QStringLiteral("the file could not be written completely (is the disk full?)");
    return error;
}

// A short write is retried until it fails with a reason (a full disk says so only then).
bool write_all(QSaveFile& file, const char* data, qint64 size) {
    // With 100 bytes and a first write that takes 60, the next round offers 40 from offset 60. A
    // return of 0 also counts as failure, or the loop might not end.
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.write(data + done, size - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
} // namespace

QString free_backup_name(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const auto taken = [](const QString& p) {
        // exists() follows a link, so one whose target is gone looks absent; isSymLink() keeps its
        // name from being used.
        const QFileInfo info(p);
        return info.exists() || info.isSymLink();
    };
    QString backup = path + QLatin1Char('.') + stamp + QStringLiteral(".bak");
    for (int n = 1; taken(backup); ++n)
        backup = path + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n) + QStringLiteral(".bak");
    return backup;
}

QString write(const QString& path, const QByteArray& bytes) {
    return write_streamed(path, [&bytes](const Sink& sink) { sink(bytes.constData(), bytes.size()); });
}

QString write_streamed(const QString& path, const std::function<void(const Sink&)>& produce) {
    QSaveFile file(path);
    // Unbuffered: a buffered QSaveFile loses the error of its final flush inside
    // commit() and then reports success for a truncated file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return error_of(file);
    bool ok = true;
    // Once a piece has failed the later ones are dropped, even if produce ignores the returned
    // false, and ok still fails the write below.
    produce([&file, &ok](const char* data, qint64 size) {
        ok = ok && write_all(file, data, size);
        return ok;
    });
    if (!ok || !file.flush() || file.error() != QFileDevice::NoError) {
        // Taken before cancelWriting(), which sets an error of its own.
        const QString error = error_of(file);
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return error_of(file);
    return QString();
}

QString write_own(const QString& path, const QByteArray& bytes) {
    const QString problem = own_file_problem(path);
    return problem.isEmpty() ? write(path, bytes) : problem;
}

QString own_file_problem(const QString& path) {
    const QFileInfo info(path);
    // Asked first, because exists() and isFile() below look at the link's target.
    if (info.isSymLink())
        return QStringLiteral("%1 is a symbolic link; the program does not write its own files through links")
            .arg(QDir::toNativeSeparators(path));
    if (info.exists() && !info.isFile())
        return QStringLiteral("%1 is not a regular file").arg(QDir::toNativeSeparators(path));
    return QString();
}

QString own_folder_problem(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("%1 is a symbolic link; the program does not use its own folders through links")
            .arg(QDir::toNativeSeparators(path));
    if (info.exists() && !info.isDir())
        return QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(path));
    return QString();
}

int remove_orphans(const QString& path, int min_age_seconds) {
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    // QSaveFile's temporary name: the file name, a dot and six random characters
    const QRegularExpression pattern(
        QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(target.fileName())));
    // With 60 seconds, a file changed 30 seconds ago is later than the limit and stays; one
    // changed 90 seconds ago can go.
    const QDateTime limit = QDateTime::currentDateTime().addSecs(-min_age_seconds);
    int removed = 0;
    // The wildcard only narrows the listing; the expression then settles that the last six
    // characters are letters or digits.
    const QStringList names = folder.entryList({target.fileName() + QStringLiteral(".??????")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QFileInfo orphan(folder.filePath(name));
        if (!pattern.match(name).hasMatch() || orphan.isSymLink() || !orphan.isFile() ||
            orphan.lastModified() > limit)
            continue;
        if (QFile::remove(orphan.filePath()))
            ++removed;
    }
    return removed;
}

int remove_orphans_in(const QString& folder, const QStringList& file_names, int min_age_seconds) {
    static const QRegularExpression tail(QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    const QSet<QString> names(file_names.begin(), file_names.end());
    const QDateTime limit = QDateTime::currentDateTime().addSecs(-min_age_seconds);
    const QDir dir(folder);
    int removed = 0;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // The tail is 7 characters, so a name needs at least 8. "a.txt.Ab12Cd" chopped by 7 is
        // "a.txt", which is looked up in the set; these checks on the name alone come before the
        // file itself is queried.
        if (name.size() < 8 || !names.contains(name.chopped(7)) || !tail.match(name).hasMatch())
            continue;
        const QFileInfo orphan(dir.filePath(name));
        if (orphan.isSymLink() || !orphan.isFile() || orphan.lastModified() > limit)
            continue;
        if (QFile::remove(orphan.filePath()))
            ++removed;
    }
    return removed;
}

} // namespace AtomicFile
