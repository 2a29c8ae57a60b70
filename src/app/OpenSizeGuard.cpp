/*
 * Reads a project file behind two limits and returns its records only once the user has agreed to
 * the cost. read() chooses by file size: above the byte limit the bytes are read in pieces and
 * parsed on a pool thread under a progress dialog, otherwise ProjectPrefetch does the read. The
 * item count is known only after the parse, so _accept() comes last and sets an estimate against
 * the free memory. An empty optional means that nothing is to be opened, while a failed read comes
 * back with its status for the caller to handle.
 */
#include "app/OpenSizeGuard.h"

#include "app/ProjectPrefetch.h"
#include "core/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

OpenSizeGuard::Limits& OpenSizeGuard::limits() {
    static Limits l;
    return l;
}

qint64 OpenSizeGuard::free_memory() {
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "MemAvailable:   2048 kB" loses its 13-character key, and the first word
    // left, 2048, times 1024 gives 2097152 bytes.
    for (const QByteArray& line : meminfo.readAll().split('\n'))
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

QString OpenSizeGuard::amount(qint64 bytes) {
    if (bytes >= 1000LL * 1000 * 1000)
        return QString::number(double(bytes) / 1e9, 'f', 1) + " GB";
    // Adding half a unit before the division rounds to the nearest: 1500000 bytes give "2 MB",
    // 1499999 give "1 MB".
    if (bytes >= 1000LL * 1000)
        return QString::number((bytes + 500000) / 1000000) + " MB";
    return QString::number((bytes + 500) / 1000) + " KB";
}

std::optional<ProjectFile::ReadResult> OpenSizeGuard::read(QWidget* parent, const QString& path) {
    const QFileInfo info(path);
    const qint64 size = info.isFile() ? info.size() : 0;
    std::optional<ProjectFile::ReadResult> read;
    if (size > limits().bytes)
        read = _read_with_progress(parent, path, size);
    else
        read = ProjectPrefetch::read(path);
    if (!read || read->status != ProjectFile::ReadResult::Status::Ok)
        return read;
    const qint64 items = qint64(read->data.items.size());
    // The item limit catches a small file that holds many records. Both limits are exclusive, so
    // exactly 200000 items open without a question.
    if ((size > limits().bytes || items > limits().items) && !_accept(parent, path, size, items))
        return std::nullopt;
    return read;
}

std::optional<ProjectFile::ReadResult> OpenSizeGuard::_read_with_progress(QWidget* parent, const QString& path,
                                                                          qint64 size) {
    QProgressDialog progress(parent);
    progress.setWindowTitle("Opening a Large Design");
    progress.setLabelText(QString("Reading %1 (%2)...").arg(QFileInfo(path).fileName(), amount(size)));
    progress.setWindowModality(Qt::WindowModal); // setValue lets Cancel be pressed
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setRange(0, 100);
    progress.setValue(0);
    progress.show(); // at once: the wait is known to be long
    QApplication::processEvents();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ProjectPrefetch::read(path); // says why
    QByteArray bytes;
    bytes.reserve(size);
    constexpr qint64 piece = 8 << 20;
    while (!file.atEnd() && !progress.wasCanceled()) {
        const QByteArray more = file.read(piece);
        if (more.isEmpty())
            break;
        bytes.append(more);
        // Reading fills the first half of the bar: 100 MB of 400 MB gives 100 * 50 / 400 = 12. The
        // cap of 50 holds even if the file grew after its size was taken.
        progress.setValue(int(qMin<qint64>(bytes.size() * 50 / qMax<qint64>(size, 1), 50)));
    }
    if (progress.wasCanceled())
        return std::nullopt;
    file.close();

    // The parse cannot be stopped: Cancel leaves it to finish on its own and drop its result.
    progress.setLabelText(QString("Reading the records of %1 (%2)...").arg(QFileInfo(path).fileName(), amount(size)));
    progress.setRange(0, 0);
    // (the pool waits for it before the program ends)
    QFuture<ProjectFile::ReadResult> parsed =
        QtConcurrent::run([bytes = std::move(bytes)] { return ProjectFile::parse(bytes); });
    while (!parsed.isFinished()) {
        QApplication::processEvents(QEventLoop::AllEvents, 30);
        if (progress.wasCanceled())
            return std::nullopt;
        QThread::msleep(10);
    }
    return parsed.result();
}

bool OpenSizeGuard::_accept(QWidget* parent, const QString& path, qint64 size, qint64 items) {
    // For 1000000 items in a 500 MB file this is 8.0 GB + 0.5 GB = 8.5 GB.
    const qint64 needed = items * BYTES_PER_ITEM + size;
    const qint64 free = limits().free_memory >= 0 ? limits().free_memory : free_memory();
    const QString what = QString("%1 holds %2 items in %3. Building them takes about %4 of memory")
                             .arg(QFileInfo(path).fileName())
                             .arg(QLocale().toString(items))
                             .arg(amount(size), amount(needed));
    // Unknown free memory (below zero) never refuses a design; the question below then leaves out
    // the free amount.
    if (free >= 0 && needed > free) {
        dialogs().critical(parent, "Design Too Large",
                           what + ", but only " + amount(free) +
                               " are free. It was not opened; the open design is kept.");
        return false;
    }
    const QString room = free >= 0 ? QString(" (%1 free)").arg(amount(free)) : QString();
    return dialogs().choose(Dialogs::Kind::Question, parent, "Open a Large Design",
                            what + room + ", and a while.", {"Open", "Cancel"}, 1) == 0;
}
