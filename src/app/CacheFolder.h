#pragma once

#include <QString>

#include <memory>

class QLockFile;

// The cache folder "__oopcache__" beside a project file, shared by every instance that
// has a project of that folder open. Each instance registers inside it with a lock file
// of its own; the folder is removed only by the last running instance to leave.
class CacheFolder {
public:
    explicit CacheFolder(const QString& path);
    ~CacheFolder();
    CacheFolder(const CacheFolder&) = delete;
    CacheFolder& operator=(const CacheFolder&) = delete;

    // Creates the folder (refusing a link or a file in its place) and registers this
    // instance; "" on success, else why not.
    QString enter();
    // Unregisters; removes the folder with its contents when no other running instance
    // uses it. "" on success (also when it stays for another instance), else the error.
    QString leave();
    // Where the cache of `project_file` goes when it cannot be beside it (a read-only
    // folder, a full disk): a folder of its own under the per-user cache location.
    static QString per_user_path(const QString& project_file);
    // Another running instance is registered.
    bool used_by_others() const;
    const QString& path() const { return path_; }

private:
    QString _users_folder() const;

    QString path_;
    std::unique_ptr<QLockFile> mine_;
};
