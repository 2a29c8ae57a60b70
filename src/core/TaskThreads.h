#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A few threads that run the jobs handed to them, oldest first: starting a thread per job
// costs more than a small job (writing one file) once there are hundreds. Threads start as
// jobs wait for one, up to the number given; the object ends after every job handed to it.
class TaskThreads {
public:
    explicit TaskThreads(int most) : most_(most) {}
    ~TaskThreads();
    TaskThreads(const TaskThreads&) = delete;
    TaskThreads& operator=(const TaskThreads&) = delete;

    // The job's result to come; without a thread to run it, the job runs here.
    template <typename F>
    auto run(F job) -> std::future<decltype(job())> {
        auto task = std::make_shared<std::packaged_task<decltype(job())()>>(std::move(job));
        auto result = task->get_future();
        if (!_hand_over([task] { (*task)(); }))
            (*task)();
        return result;
    }

private:
    bool _hand_over(std::function<void()> job);
    void _work();

    const int most_;
    std::mutex mutex_;
    std::condition_variable waiting_;
    std::deque<std::function<void()>> jobs_;
    int idle_ = 0;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};
