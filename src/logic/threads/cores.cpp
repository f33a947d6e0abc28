// The cores this process may run on.
#include "logic/threads/control_group.h"
#include "logic/threads/parallel.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

unsigned cores_allowed()
{
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
#if defined(__linux__)
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        cores = std::min(cores, static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed))));
#endif
    // A quota of q microseconds in every period of p lets the group run on q / p cores at once.
    for (const std::string& folder : control_group_folders()) {
        std::ifstream cpu_max(folder + "/cpu.max");
        std::string quota;
        double period = 0;
        if (cpu_max >> quota >> period && quota != "max" && period > 0) {
            const double share = std::ceil(std::stod(quota) / period);
            cores = std::min(cores, static_cast<unsigned>(std::max(1.0, share)));
        }
    }
    return cores;
}

} // namespace

unsigned core_count()
{
    static const unsigned cores = cores_allowed();
    return cores;
}
