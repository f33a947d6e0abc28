// Work split across the machine's cores.
#pragma once

#include "logic/threads/workers.h"

#include <cstddef>
#include <exception>
#include <latch>
#include <memory>
#include <vector>

// The cores this process may run on: those of its CPU affinity (taskset, a container's cpuset),
// no more than its cgroup's CPU quota allows. Asked once, at the first long step.
unsigned core_count();

// Runs work(0) ... work(count - 1) at once, all but the last on the pool's threads, and throws
// the first failure once all have ended: a failure must not end the program from inside a thread.
// A part for which no thread can be had runs here.
template <class Work>
void in_parallel(std::size_t count, const Work& work)
{
    std::vector<std::exception_ptr> failures(count);
    const auto run = [&](std::size_t i) {
        try {
            work(i);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    // Shared with the parts: the last to count down may still be in the latch when this returns.
    const auto done = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(count));
    for (std::size_t i = 0; i + 1 < count; ++i) {
        try {
            start_work([&run, done, i] {
                run(i);
                done->count_down();
            });
        } catch (...) {
            run(i);
            done->count_down();
        }
    }
    run(count - 1);
    done->arrive_and_wait();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}
