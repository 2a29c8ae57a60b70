#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class MainWindow;

// `quorvin --profile-open FILE.oop`: opens the file in the shown window as a user would,
// waits until the design is drawn and the event loop is idle, prints one line
// "opened N items in T ms (read R ms, restore S ms, first paint P ms)" and ends the
// process (status 0, or 1 when the open failed). T counts from the start of the process
// to the first frame of the design on screen; what an open builds after that frame
// (DeferredOpen: the trees out of view, the marks, the history's picture) is not in it.
// With QUORVIN_PROFILE_OPEN=built in the environment the process goes on until every
// item is built and the open is complete, and the line ends in ", all built B ms" (B from
// the start of the process too), so the whole process measures the whole open.
class OpenProfile : public QObject {
public:
    OpenProfile(MainWindow& window, QString path, QElapsedTimer since_start);
    // Runs the event loop until the profile is printed; the process status.
    int exec();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _open();
    void _idle_after_paint();
    void _report(const char* all_built);

    MainWindow& window_;
    QString path_;
    QElapsedTimer since_start_;
    QElapsedTimer phase_;
    qint64 read_ms_ = 0, restore_ms_ = 0, first_frame_ms_ = 0, paint_ms_ = 0;
    bool painted_ = false;
};
