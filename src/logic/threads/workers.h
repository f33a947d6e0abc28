// The program's threads for work away from the caller: one pool for presses, readings, copies
// and the parts of long conversions.
#pragma once

#include <functional>

enum class work_priority {
    normal,
    lowest, // when nothing else wants the processor; the thread leaves the pool afterwards
};

// Runs the job on a thread of the pool and returns at once. A thread left idle takes the next
// job; where none is idle, the pool grows, so that a job never waits behind a long one. The
// job must not throw. A job started from one at the lowest priority is at the lowest too.
void start_work(std::function<void()> job, work_priority priority = work_priority::normal);
