#pragma once

#include <QString>

#include <memory>

class QLockFile;

// The lock beside an open project file (".<name>.oop.lock", holding the owner's process
// id and host), which tells a second instance that the project is open here. A lock
// left by a process that no longer runs on this host is taken over.
class ProjectLock {
public:
    enum class Outcome {
        Locked,      // this instance holds the lock
        HeldByOther, // another running instance holds it (see owner())
        Unavailable, // no lock can be made there (read-only folder, a link in its place)
    };

    explicit ProjectLock(const QString& project_file);
    ~ProjectLock();
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    Outcome acquire();
    void release();
    bool is_locked() const;

    const QString& project_file() const { return project_file_; }
    const QString& lock_path() const { return lock_path_; }
    static QString lock_path_for(const QString& project_file);
    // The holder found by the last acquire(): "process 1234 on host-name", or "".
    QString owner() const;
    qint64 owner_pid() const { return owner_pid_; }
    // Why the lock is unavailable, after acquire() said so.
    const QString& problem() const { return problem_; }

private:
    QString project_file_;
    QString lock_path_;
    std::unique_ptr<QLockFile> lock_;
    qint64 owner_pid_ = 0;
    QString owner_host_;
    QString problem_;
};
