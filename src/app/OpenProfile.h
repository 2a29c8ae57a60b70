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

    MainWindow& window_;
    QString path_;
    QElapsedTimer since_start_;
    QElapsedTimer phase_;
    qint64 read_ms_ = 0, restore_ms_ = 0;
    bool painted_ = false;
};
