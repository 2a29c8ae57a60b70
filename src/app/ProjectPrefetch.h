#pragma once

#include "app/ProjectFile.h"

#include <QString>

// The project file named on the command line is read on a worker thread while the window
// is being built, so that opening it at start finds it read. A read counts only while the
// file is still the one that was read; otherwise the open reads it again.
namespace ProjectPrefetch {

// Starts reading `path` in the background, in place of any read not yet handed out.
void start(const QString& path);
// The file at `path` read: the background read when it was of this path and the file is
// unchanged since, else a read now. The background read is handed out once.
ProjectFile::ReadResult read(const QString& path);
// How long the last `read` kept its caller waiting.
qint64 last_wait_ms();

} // namespace ProjectPrefetch
