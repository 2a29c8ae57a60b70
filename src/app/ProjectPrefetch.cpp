#include "app/ProjectPrefetch.h"

#include "app/OpenSizeGuard.h"
#include "app/ProjectDiskState.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <future>

namespace ProjectPrefetch {

namespace {
struct Prefetched {
    QString stamp; // the file as it was read; empty when it changed during the read
    ProjectFile::ReadResult result;
};

QString pending_path;
std::future<Prefetched> pending;
std::atomic<qint64> last_wait{0};

Prefetched read_now(const QString& path) {
    Prefetched p;
    const QString before = ProjectDiskState::stamp_of(path);
    p.result = ProjectFile::read(path);
    if (ProjectDiskState::stamp_of(path) == before)
        p.stamp = before;
    return p;
}
} // namespace

void start(const QString& path) {
    // a very large file is read behind the size guard's progress dialog instead
    if (path.isEmpty() || QFileInfo(path).size() > OpenSizeGuard::limits().bytes)
        return;
    // Qt takes the first thread that asks for its thread data as its main thread; the
    // reader below creates a QFile, so this thread asks first.
    QThread::currentThread();
    pending_path = path;
    pending = std::async(std::launch::async, read_now, path);
}

ProjectFile::ReadResult read(const QString& path) {
    QElapsedTimer waited;
    waited.start();
    std::future<Prefetched> taken = std::move(pending);
    ProjectFile::ReadResult result;
    if (taken.valid() && pending_path == path) {
        Prefetched p = taken.get();
        if (!p.stamp.isEmpty() && p.stamp == ProjectDiskState::stamp_of(path))
            result = std::move(p.result);
        else
            result = ProjectFile::read(path);
    } else {
        result = ProjectFile::read(path);
    }
    last_wait = waited.elapsed();
    return result;
}

qint64 last_wait_ms() {
    return last_wait;
}

} // namespace ProjectPrefetch
