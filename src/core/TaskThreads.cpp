/*
 * Runs queued jobs on threads that share one mutex: _hand_over() adds a job and starts a thread if
 * too few are idle, _work() takes jobs from the front, and the destructor joins after the queue
 * has drained.
 */
#include "core/TaskThreads.h"

#include <system_error>

TaskThreads::~TaskThreads() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    waiting_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

bool TaskThreads::_hand_over(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    if (idle_ < int(jobs_.size()) && int(threads_.size()) < most_) {
        try {
            threads_.emplace_back([this] { _work(); });
        } catch (const std::system_error&) {
            // With a thread already running, the job stays queued for it.
            if (threads_.empty()) { // nobody would ever take it
                jobs_.pop_back();
                return false;
            }
        }
    }
    lock.unlock();
    waiting_.notify_one();
    return true;
}

void TaskThreads::_work() {
    std::unique_lock lock(mutex_);
    while (true) {
        ++idle_;
        waiting_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty())
            return; // ending, every job done
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Unlocked during the job, so others can add and take jobs.
        lock.unlock();
        job();
        lock.lock();
    }
}
