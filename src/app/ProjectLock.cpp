/*
 * Holds a QLockFile beside the project file and sorts a failed attempt into a lock held by another
 * instance or a lock that cannot be had. acquire() starts by clearing the owner and the problem
 * text, so owner() and problem() describe the latest attempt only. The lock lasts until release(),
 * which the destructor also calls.
 */
#include "app/ProjectLock.h"

#include "core/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

namespace {
// Signal 0 and a wait of zero milliseconds only ask about the process; neither disturbs it.
bool process_running(qint64 pid) {
#if defined(Q_OS_WIN)
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    // EPERM: it runs, as another user
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}
} // namespace

ProjectLock::ProjectLock(const QString& project_file)
    : project_file_(QFileInfo(project_file).absoluteFilePath()), lock_path_(lock_path_for(project_file)) {}

ProjectLock::~ProjectLock() {
    release();
}

// "/work/demo.oop" gives "/work/.demo.oop.lock".
QString ProjectLock::lock_path_for(const QString& project_file) {
    const QFileInfo info(project_file);
    return info.absoluteDir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".lock"));
}

ProjectLock::Outcome ProjectLock::acquire() {
    owner_pid_ = 0;
    owner_host_.clear();
    problem_.clear();
    // Without this a repeated call would replace lock_, and destroying the old QLockFile would
    // give up the lock already held.
    if (is_locked())
        return Outcome::Locked;
    problem_ = AtomicFile::own_file_problem(lock_path_);
    if (!problem_.isEmpty())
        return Outcome::Unavailable;
    lock_ = std::make_unique<QLockFile>(lock_path_);
    // Only a dead owner makes a lock stale, never its age: a project stays open for hours.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
        return Outcome::Locked;
    const QLockFile::LockError error = lock_->error();
    if (error == QLockFile::LockFailedError) {
        QString app;
        // Must come before the reset, which drops the object that can read the lock file. A
        // process on another host cannot be tested from here, so its lock counts as held.
        lock_->getLockInfo(&owner_pid_, &owner_host_, &app);
        lock_.reset();
        // a dead owner's lock that could not be taken over (a read-only folder) is no one's
        if (owner_pid_ > 0 && owner_host_ == QSysInfo::machineHostName() && !process_running(owner_pid_)) {
            owner_pid_ = 0;
            owner_host_.clear();
            problem_ = QStringLiteral("the lock %1 left by an instance that has ended cannot be removed")
                           .arg(lock_path_);
            return Outcome::Unavailable;
        }
        return Outcome::HeldByOther;
    }
    lock_.reset();
    problem_ = error == QLockFile::PermissionError
                   ? QStringLiteral("the folder %1 is read-only").arg(QFileInfo(lock_path_).absolutePath())
                   : QStringLiteral("the lock file %1 could not be made").arg(lock_path_);
    return Outcome::Unavailable;
}

// Does nothing when no lock is held, so the destructor may follow an explicit release.
void ProjectLock::release() {
    if (lock_)
        lock_->unlock();
    lock_.reset();
}

bool ProjectLock::is_locked() const {
    return lock_ && lock_->isLocked();
}

QString ProjectLock::owner() const {
    if (owner_pid_ <= 0)
        return QString();
    return owner_host_.isEmpty() ? QStringLiteral("process %1").arg(owner_pid_)
                                 : QStringLiteral("process %1 on %2").arg(owner_pid_).arg(owner_host_);
}
