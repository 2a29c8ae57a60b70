#pragma once

#include "app/ProjectFile.h"

#include <QString>

#include <optional>

class QWidget;

// Opening a very large design: while a file above the byte limit is read, a progress
// dialog shows its size and offers Cancel; a design above either limit is opened only
// after a box has shown its size, its items and the memory building them takes, and is
// refused, saying so, when that memory is not free. Everything happens before the open
// design is let go, so Cancel leaves it as it was.
class OpenSizeGuard {
public:
    struct Limits {
        qint64 items = 200000;
        qint64 bytes = 200LL * 1000 * 1000;
        // Free memory in bytes; below zero: read from the system (unknown: not checked).
        qint64 free_memory = -1;
    };
    // Measured: a design of 1,000,000 items took 7.8 GB once built.
    static constexpr qint64 BYTES_PER_ITEM = 8000;

    // The limits every open uses (tests lower them).
    static Limits& limits();

    // The file read, or nothing when the user cancelled or it was refused (said in a box).
    static std::optional<ProjectFile::ReadResult> read(QWidget* parent, const QString& path);

    // Memory the system can still hand out, in bytes; -1 when unknown.
    static qint64 free_memory();
    // "250 MB", "7.8 GB".
    static QString amount(qint64 bytes);

private:
    static std::optional<ProjectFile::ReadResult> _read_with_progress(QWidget* parent, const QString& path,
                                                                      qint64 size);
    static bool _accept(QWidget* parent, const QString& path, qint64 size, qint64 items);
};
