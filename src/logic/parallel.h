// Work split across the machine's cores.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

// Asked once: the library reads it from the system each time.
inline unsigned core_count()
{
    static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return cores;
}

// Runs work(0) ... work(count - 1) at once, all but the last on threads of their own, and throws
// the first failure once all have ended: a failure must not end the program from inside a thread.
template <class Work>
void in_parallel(std::size_t count, const Work& work)
{
    std::vector<std::exception_ptr> failures(count);
    std::vector<std::thread> threads;
    const auto run = [&](std::size_t i) {
        try {
            work(i);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    try {
        for (std::size_t i = 0; i + 1 < count; ++i)
            threads.emplace_back(run, i);
    } catch (...) {
        for (std::thread& t : threads)
            t.join();
        throw;
    }
    run(count - 1);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}
