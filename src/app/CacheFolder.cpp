/*
 * Decides through lock files who is still using a cache folder, with no stored count that a crash
 * could leave wrong. enter() creates the folder with its .instances subfolder and holds a lock
 * there, used_by_others() tries the locks of the rest, and leave() deletes the whole tree once
 * none of those is held.
 */
#include "app/CacheFolder.h"

#include "core/AtomicFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QUuid>

CacheFolder::CacheFolder(const QString& path) : path_(QFileInfo(path).absoluteFilePath()) {}

CacheFolder::~CacheFolder() {
    if (mine_)
        mine_->unlock();
}

// The hash keeps projects of the same name apart, and the canonical path gives one cache to a
// project reached through different links. A file that does not exist has no canonical path, so
// its absolute one is used. A project plan.v2.json gets projects/plan.v2-, 16 hex digits, then
// /__oopcache__.
QString CacheFolder::per_user_path(const QString& project_file) {
    const QFileInfo info(project_file);
    const QString id =
        info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("projects/") + info.completeBaseName() + QLatin1Char('-') + hash +
                  QStringLiteral("/__oopcache__"));
}

QString CacheFolder::_users_folder() const {
    return QDir(path_).filePath(".instances");
}

QString CacheFolder::enter() {
    for (const QString& folder : {path_, _users_folder()}) {
        const QString problem = AtomicFile::own_folder_problem(folder);
        if (!problem.isEmpty())
            return problem;
        if (!QDir().mkpath(folder)) {
            const QString parent = QFileInfo(folder).absolutePath();
            return QFileInfo(parent).isWritable()
                       ? QStringLiteral("the folder %1 could not be created").arg(folder)
                       : QStringLiteral("the folder %1 is read-only").arg(parent);
        }
    }
    // A repeated call still recreates missing folders but keeps the first registration.
    if (mine_)
        return QString();
    const QString name = QStringLiteral("%1-%2.lock")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    auto lock = std::make_unique<QLockFile>(QDir(_users_folder()).filePath(name));
    // Zero turns off expiry by age; with the default of 30 seconds, a long-running instance would
    // look stale and lose its registration.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return lock->error() == QLockFile::PermissionError
                   ? QStringLiteral("the folder %1 is read-only").arg(path_)
                   : QStringLiteral("the cache folder %1 could not be registered (is the disk full?)")
                         .arg(path_);
    mine_ = std::move(lock);
    return QString();
}

bool CacheFolder::used_by_others() const {
    const QDir users(_users_folder());
    for (const QString& name : users.entryList({"*.lock"}, QDir::Files | QDir::Hidden)) {
        const QString file = users.filePath(name);
        // Our own lock is held, so trying it would fail and count this instance as another one.
        if (mine_ && QFileInfo(file) == QFileInfo(mine_->fileName()))
            continue;
        QLockFile other(file);
        other.setStaleLockTime(0);
        // a registration whose process is gone is stale: taking it removes it
        if (!other.tryLock(0))
            return true;
        other.unlock();
    }
    return false;
}

QString CacheFolder::leave() {
    const bool others = used_by_others();
    if (mine_)
        mine_->unlock();
    mine_.reset();
    if (others)
        return QString();
    const QFileInfo info(path_);
    if (!info.exists())
        return QString();
    // never follow a link planted in its place: that would empty the folder it points to
    const QString problem = AtomicFile::own_folder_problem(path_);
    if (!problem.isEmpty())
        return problem;
    return QDir(path_).removeRecursively() ? QString() : QStringLiteral("could not remove %1").arg(path_);
}
