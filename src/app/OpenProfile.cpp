#include "app/OpenProfile.h"

#include "app/DeferredOpen.h"
#include "app/MainWindow.h"
#include "app/ProjectFile.h"
#include "app/ProjectPrefetch.h"
#include "canvas/CanvasView.h"
#include "canvas/DesignScene.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

OpenProfile::OpenProfile(MainWindow& window, QString path, QElapsedTimer since_start)
    : window_(window), path_(std::move(path)), since_start_(since_start) {
    DeferredOpen::let_through(this);
}

int OpenProfile::exec() {
    // the loop runs first, as it would under a user's click on "Open"
    QTimer::singleShot(0, this, [this] { _open(); });
    return QApplication::exec();
}

void OpenProfile::_open() {
    phase_.start();
    const bool opened = window_.load_data(path_);
    read_ms_ = ProjectFile::last_read_ms();
    // the read may have run on a worker while the window was built: only its wait counts here
    restore_ms_ = phase_.elapsed() - ProjectPrefetch::last_wait_ms();
    if (!opened || !window_.canvas) {
        std::printf("could not open %s\n", qPrintable(path_));
        std::fflush(stdout);
        std::_Exit(1);
    }
    phase_.start();
    window_.canvas->viewport()->installEventFilter(this);
    window_.canvas->viewport()->update();
}

bool OpenProfile::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        // after this paint has finished and everything queued behind it has run
        QTimer::singleShot(0, this, [this] { _idle_after_paint(); });
    }
    return QObject::eventFilter(watched, event);
}

void OpenProfile::_idle_after_paint() {
    paint_ms_ = phase_.elapsed();
    first_frame_ms_ = since_start_.elapsed();
    if (qgetenv("QUORVIN_PROFILE_OPEN") != "built") {
        _report("");
        return;
    }
    // the rest of the open follows at its own pace, as it does for a user
    window_.when_open_built([this] {
        char all_built[64];
        std::snprintf(all_built, sizeof all_built, ", all built %lld ms", since_start_.elapsed());
        _report(all_built);
    });
}

void OpenProfile::_report(const char* all_built) {
    std::printf("opened %d items in %lld ms (read %lld ms, restore %lld ms, first paint %lld ms)%s\n",
                window_.opened_item_count(), first_frame_ms_, read_ms_, restore_ms_, paint_ms_, all_built);
    std::fflush(stdout);
    // a profile run ends here; tearing the design down is not part of opening it
    std::_Exit(0);
}
