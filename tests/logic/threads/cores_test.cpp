// The cores the process may use: no more than its CPU affinity holds, nor its cgroup's quota.
#include "logic/threads/control_group.h"
#include "logic/threads/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <string>
#include <vector>

namespace {

std::vector<int> allowed_cpus()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return {};
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    return cpus;
}

// The cores a CPU quota of the process's cgroup or one above it lets it run on at once, or
// none: q microseconds in every period of p are q / p cores, a fraction of one counted whole.
unsigned quota_cores()
{
    unsigned cores = CPU_SETSIZE;
    for (const std::string& folder : control_group_folders()) {
        std::ifstream cpu_max(folder + "/cpu.max");
        std::string quota;
        double period = 0;
        if (cpu_max >> quota >> period && quota != "max" && period > 0)
            cores = std::min(cores, unsigned(std::max(1.0, std::ceil(std::stod(quota) / period))));
    }
    return cores;
}

// The cores counted by a process whose affinity is the first cpus of those allowed now.
void count_on_first_cpus(unsigned cpus)
{
    const std::vector<int> allowed = allowed_cpus();
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    for (unsigned i = 0; i < cpus && i < allowed.size(); ++i)
        CPU_SET(allowed[i], &narrowed);
    if (sched_setaffinity(0, sizeof narrowed, &narrowed) != 0)
        std::_Exit(100);
    std::_Exit(int(core_count()));
}

class cores : public testing::TestWithParam<unsigned> {};

// As taskset or a container's cpuset narrows it: the pool then starts no more threads than the
// cores the process may run on, rather than one for every CPU of the machine.
TEST_P(cores, counted_from_the_cpu_affinity)
{
    const std::vector<int> allowed = allowed_cpus();
    ASSERT_FALSE(allowed.empty());
    const unsigned cpus = std::min<unsigned>(GetParam(), unsigned(allowed.size()));
    // core_count() is counted once in a process: a process of its own, started afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(count_on_first_cpus(cpus),
                testing::ExitedWithCode(int(std::min(cpus, quota_cores()))), "");
}

INSTANTIATE_TEST_SUITE_P(threads, cores, testing::Values(1u, 2u),
                         [](const auto& info) { return std::to_string(info.param) + "_cpus"; });

} // namespace
