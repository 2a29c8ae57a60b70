#pragma once

#include "python/BackgroundRequest.h"

#include <QSemaphore>
#include <QThreadPool>

// Keeps every thread of the background runs' pool busy until released, so work handed to the pool
// waits: a test can act while a background run is midway. Released at the latest when it
// goes, which then waits until the pool has done all its work.
class PoolBlocker {
public:
    PoolBlocker() : threads_(BackgroundRequest::pool()->maxThreadCount()) {
        for (int i = 0; i < threads_; ++i)
            BackgroundRequest::pool()->start([this] {
                started_.release();
                gate_.acquire();
            });
        started_.acquire(threads_);
    }
    ~PoolBlocker() {
        release();
        BackgroundRequest::pool()->waitForDone();
    }
    PoolBlocker(const PoolBlocker&) = delete;
    PoolBlocker& operator=(const PoolBlocker&) = delete;

    void release() {
        if (!released_)
            gate_.release(threads_);
        released_ = true;
    }

private:
    const int threads_;
    QSemaphore started_;
    QSemaphore gate_;
    bool released_ = false;
};
