/*
 * Tells whether a file has changed by comparing text stamps built from its metadata, not its
 * content. remember() sets the baseline after a read or write, and the two queries take a fresh
 * stamp on each call while a path is set.
 */
#include "app/ProjectDiskState.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

QString ProjectDiskState::stamp_of(const QString& path) {
#ifdef Q_OS_UNIX
    // the inode tells a file renamed over ours (every atomic save) even within one tick
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("%1:%2:%3:%4.%5")
        .arg(quint64(st.st_dev))
        .arg(quint64(st.st_ino))
        .arg(qint64(st.st_size))
        .arg(qint64(st.st_mtim.tv_sec))
        .arg(qint64(st.st_mtim.tv_nsec));
#else
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("missing");
    return QStringLiteral("%1:%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
#endif
}

void ProjectDiskState::remember(const QString& path) {
    path_ = path;
    ours_ = stamp_of(path);
    seen_ = ours_;
}

void ProjectDiskState::forget() {
    path_.clear();
    ours_.clear();
    seen_.clear();
}

bool ProjectDiskState::changed_by_others() const {
    return !path_.isEmpty() && stamp_of(path_) != ours_;
}

bool ProjectDiskState::newly_changed() const {
    if (path_.isEmpty())
        return false;
    const QString now = stamp_of(path_);
    // With baseline A, a change to B is new until acknowledge() stores B in seen_; it still counts
    // for changed_by_others(), and a later change to C is new again.
    return now != ours_ && now != seen_;
}

void ProjectDiskState::acknowledge() {
    if (!path_.isEmpty())
        seen_ = stamp_of(path_);
}
