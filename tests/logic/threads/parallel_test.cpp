// Work split across the pool's threads: a failure in any part is the caller's, after every part.
#include "logic/threads/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace {

struct part_failure : std::runtime_error {
    explicit part_failure(std::size_t part)
        : std::runtime_error("part " + std::to_string(part)), part(part)
    {
    }
    std::size_t part;
};

// What in_parallel threw, if anything, and how many parts ran.
struct outcome {
    bool thrown = false;
    std::size_t part = 0;
    std::size_t finished = 0;
};

// count parts, part i failing where bit i of failing is set.
outcome run_failing(std::size_t count, unsigned failing)
{
    std::atomic<std::size_t> finished{0};
    outcome seen;
    try {
        in_parallel(count, [&](std::size_t i) {
            ++finished;
            if (failing & (1u << i))
                throw part_failure(i);
        });
    } catch (const part_failure& failure) {
        seen.thrown = true;
        seen.part = failure.part;
    }
    seen.finished = finished;
    return seen;
}

} // namespace

// A part on one of the pool's threads fails as surely as the caller's own: a product or a
// conversion whose part ran out of memory must not go on with that part's number unmade. Every
// set of failing parts of up to four: the first of them is thrown, once all have run.
TEST(in_parallel, a_failure_in_any_part_is_thrown)
{
    for (std::size_t count = 1; count <= 4; ++count)
        for (unsigned failing = 0; failing < (1u << count); ++failing) {
            const outcome seen = run_failing(count, failing);
            EXPECT_EQ(seen.finished, count) << count << " parts, failing " << failing;
            EXPECT_EQ(seen.thrown, failing != 0) << count << " parts, failing " << failing;
            if (failing != 0) {
                EXPECT_EQ(seen.part, static_cast<std::size_t>(__builtin_ctz(failing)))
                    << count << " parts, failing " << failing;
            }
        }
}
