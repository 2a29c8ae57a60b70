#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Every write of user data goes through here: the bytes reach the file whole or not at
// all (QSaveFile), and a failure leaves the previous file as it was.
namespace AtomicFile {

// "" on success, else the error text (never empty). A file reached through a symbolic
// link is written at the link's target (the user chose to link it).
QString write(const QString& path, const QByteArray& bytes);

// As write(), for a text too large to hold whole: `produce` hands its bytes piece by
// piece to the sink it is given; the sink returns false once a write has failed.
using Sink = std::function<bool(const char* data, qint64 size)>;
QString write_streamed(const QString& path, const std::function<void(const Sink&)>& produce);

// The program's own files (merge digest, backups, lock and recovery files, clipboard
// file): as write(), but refused when `path` is a symbolic link or not a regular file.
QString write_own(const QString& path, const QByteArray& bytes);

// "" when `path` is absent or a regular file that is not a symbolic link, else why the
// program refuses to use it as one of its own files.
QString own_file_problem(const QString& path);
// The same for the program's own folders (cache folder, recovery folder).
QString own_folder_problem(const QString& path);

// A name for a backup of `path` that nothing takes yet: "<path>.<yyyyMMdd-HHmmss>.bak",
// with "-N" before ".bak" when that is taken.
QString free_backup_name(const QString& path);

// Removes the temporary files ("<file>.XXXXXX") that a write of `path` killed between
// creating and renaming left behind, when older than `min_age_seconds` (a younger one
// may belong to a save of another instance right now). Returns how many were removed.
int remove_orphans(const QString& path, int min_age_seconds = 60);
// The same for several files of one folder, listing it once.
int remove_orphans_in(const QString& folder, const QStringList& file_names, int min_age_seconds = 60);

} // namespace AtomicFile
