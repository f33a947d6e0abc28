// The pool's threads: a job started from one at the lowest priority leaves none of them there.
#include "logic/threads/workers.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <pthread.h>
#include <sched.h>

namespace {

int policy_of_a_job(work_priority priority)
{
    std::promise<int> policy;
    start_work([&] { policy.set_value(sched_getscheduler(0)); }, priority);
    return policy.get_future().get();
}

} // namespace

// The reading ahead runs at the lowest priority and splits its work over the pool: a thread it
// added to the pool would run every later press at that priority, and on one core.
TEST(workers, what_the_lowest_starts_leaves_the_pool_as_it_was)
{
    ASSERT_EQ(policy_of_a_job(work_priority::lowest), SCHED_IDLE);
    std::latch nested_done(1);
    std::promise<int> nested_policy;
    start_work(
        [&] {
            start_work([&] {
                nested_policy.set_value(sched_getscheduler(0));
                nested_done.count_down();
            });
        },
        work_priority::lowest);
    nested_done.wait();
    EXPECT_EQ(nested_policy.get_future().get(), SCHED_IDLE);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(policy_of_a_job(work_priority::normal), SCHED_OTHER) << "job " << i;
}
