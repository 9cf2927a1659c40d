/*
 * Worker threads take jobs from one queue, which `mutex_` guards together with `closing_`. `post`
 * adds at the back and wakes one thread; the destructor sets the flag, wakes all of them and
 * joins.
 */
#include "panel_core/worker_pool.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace vellum_quills {

WorkerPool::WorkerPool(std::size_t workers) {
    try {
        for (std::size_t index = 0; index < workers; ++index) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard guard(mutex_);
        closing_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::post(std::function<void()> job) {
    {
        std::lock_guard guard(mutex_);
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // closing, and nothing is left to run
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs with the mutex released, so a long job holds up neither `post` nor the other
        // workers.
        job();
    }
}

}  // namespace vellum_quills
