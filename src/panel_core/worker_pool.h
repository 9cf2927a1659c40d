#pragma once

// A few threads that run library work off the main thread. Jobs start in the order they were
// posted; with several workers they may finish in another order (the Database mutex serialises the
// library work itself). Destroying the pool runs every job already posted before it joins, so a
// change whose caller stopped waiting is still applied.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vellum_quills {

class WorkerPool {
public:
    // A pool that cannot start its threads stops the program, as the watcher does.
    explicit WorkerPool(std::size_t workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // `job` must not throw: an exception would end the process.
    void post(std::function<void()> job);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vellum_quills
