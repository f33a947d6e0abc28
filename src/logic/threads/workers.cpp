// The program's threads for work away from the caller: one pool for presses, readings, copies
// and the parts of long conversions.
#include "logic/threads/workers.h"

#include "logic/threads/thread_stacks.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace {

// An idle thread waits this long for a job before it leaves the pool.
constexpr std::chrono::seconds idle_life{30};

struct pool {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::shared_ptr<std::function<void()>>> jobs;
    unsigned idle = 0;
    unsigned threads = 0;
};

pool& the_pool()
{
    static pool* p = [] {
        use_short_thread_stacks();
        return new pool; // never destroyed: its threads may outlive the program's statics
    }();
    return *p;
}

// Whether this thread runs a job at the lowest priority. A thread started from it would take its
// priority for good, so what such a job starts is at the lowest too, on threads of its own.
thread_local bool at_lowest = false;

void lowest_priority()
{
    at_lowest = true;
#if defined(__linux__)
    const sched_param none{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
#endif
}

void serve(pool& p)
{
    std::unique_lock hold(p.lock);
    for (;;) {
        ++p.idle;
        const bool woken = p.wake.wait_for(hold, idle_life, [&] { return !p.jobs.empty(); });
        --p.idle;
        if (!woken) {
            --p.threads;
            return;
        }
        std::shared_ptr<std::function<void()>> job = std::move(p.jobs.front());
        p.jobs.pop_front();
        hold.unlock();
        (*job)();
        job.reset(); // what it holds goes before the thread waits again
        hold.lock();
    }
}

} // namespace

void start_work(std::function<void()> job, work_priority priority)
{
    if (priority == work_priority::lowest || at_lowest) {
        // A thread cannot take back a priority it gave up: this one is the job's alone.
        std::thread([job = std::move(job)] {
            lowest_priority();
            job();
        }).detach();
        return;
    }
    pool& p = the_pool();
    auto queued = std::make_shared<std::function<void()>>(std::move(job));
    std::unique_lock hold(p.lock);
    p.jobs.push_back(queued);
    if (p.idle >= p.jobs.size()) {
        hold.unlock();
        p.wake.notify_one();
        return;
    }
    ++p.threads;
    hold.unlock();
    try {
        std::thread([&p] { serve(p); }).detach();
    } catch (...) {
        // No thread to be had (memory, say): the job is taken back unless a thread took it.
        hold.lock();
        --p.threads;
        const auto at = std::find(p.jobs.begin(), p.jobs.end(), queued);
        if (at == p.jobs.end())
            return;
        p.jobs.erase(at);
        throw;
    }
}
