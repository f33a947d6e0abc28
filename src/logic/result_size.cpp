// The longest whole-number result the calculator computes: as long as memory holds it, checked
// before the work starts.
#include "logic/result_size.h"

#include "logic/numbers/number_memory.h"
#include "logic/numbers/product.h"
#include "logic/threads/control_group.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr std::size_t mib = std::size_t{1} << 20;

// Below this a result is made without reading what memory there is: the reading would cost
// more than the arithmetic, and a failed allocation is still a failed press.
constexpr std::size_t small_result = 32 * mib;

std::size_t bits(const mpz_class& value)
{
    return mpz_sizeinbase(value.get_mpz_t(), 2);
}

// The bits the result may have.
std::size_t result_bits(operation_name name, std::size_t first_bits, std::size_t second_bits)
{
    switch (name) {
    case operation_name::add:
    case operation_name::minus:
        return std::max(first_bits, second_bits) + 1;
    case operation_name::multiply:
        return first_bits + second_bits;
    case operation_name::division:
        break;
    }
    return 0;
}

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// MemAvailable: what the system can hand out without swapping, its caches given up included.
std::size_t system_available()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string name;
    std::size_t kib = 0;
    while (meminfo >> name >> kib) {
        if (name == "MemAvailable:")
            return kib * 1024;
        meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return none;
}

// What the address-space limit (ulimit -v) leaves beside what is mapped now.
std::size_t address_space_left()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return none;
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    if (!(statm >> pages))
        return none;
    const std::size_t mapped = pages * std::size_t(sysconf(_SC_PAGESIZE));
    return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
}

// What the memory limits of this process's control group and those above it leave (cgroup v2).
std::size_t control_group_left()
{
    std::size_t left = none;
    for (const std::string& folder : control_group_folders()) {
        std::ifstream max_file(folder + "/memory.max");
        std::ifstream current_file(folder + "/memory.current");
        std::string max_text;
        std::size_t current = 0;
        if (max_file >> max_text && max_text != "max" && current_file >> current) {
            const std::size_t max = std::stoull(max_text);
            left = std::min(left, max > current ? max - current : 0);
        }
    }
    return left;
}

std::string megabytes(std::size_t bytes)
{
    return std::to_string((bytes + mib - 1) / mib) + " MB";
}

} // namespace

std::size_t result_bytes(operation_name name, std::size_t first_bits, std::size_t second_bits)
{
    if (name == operation_name::multiply)
        return product_bytes(first_bits, second_bits);
    // A sum or difference is made in its result's limbs, on whole huge pages when long.
    const std::size_t bytes = (result_bits(name, first_bits, second_bits) + 63) / 64 * 8;
    return bytes == 0 ? 0 : bytes + 2 * mib;
}

std::size_t memory_to_spare()
{
    const std::size_t least =
        std::min({system_available(), address_space_left(), control_group_left()});
    if (least == none)
        return none;
    // Kept back: room for the window, other programs and what the estimates leave out.
    const std::size_t margin = 64 * mib + least / 10;
    return least > margin ? least - margin : 0;
}

void check_result_size(operation_name name, std::size_t first_bits, std::size_t second_bits,
                       std::size_t spare)
{
    if (result_bits(name, first_bits, second_bits) > most_result_bits)
        throw std::length_error("result too long: it could have more than 41373247548 digits");
    if (const std::size_t needed = result_bytes(name, first_bits, second_bits); needed > spare)
        throw std::runtime_error("not enough memory: the result needs up to " + megabytes(needed)
                                 + " and " + megabytes(spare) + " are free");
}

void check_result_size(operation_name name, const mpz_class& first, const mpz_class& second)
{
    const std::size_t first_bits = bits(first);
    const std::size_t second_bits = bits(second);
    const std::size_t needed = result_bytes(name, first_bits, second_bits);
    if (needed <= small_result) {
        check_result_size(name, first_bits, second_bits, none);
        return;
    }
    // Blocks kept for reuse count as taken: where they stand in the way, they go back first.
    std::size_t spare = memory_to_spare();
    if (needed > spare) {
        return_number_memory();
        spare = memory_to_spare();
    }
    check_result_size(name, first_bits, second_bits, spare);
}

void prepare_result_memory(operation_name name, std::size_t first_bits,
                           std::size_t second_bits) noexcept
{
    switch (name) {
    case operation_name::multiply:
        prepare_product_memory(first_bits, second_bits);
        return;
    case operation_name::add:
    case operation_name::minus:
        ready_number_memory((result_bits(name, first_bits, second_bits) + GMP_NUMB_BITS - 1)
                            / GMP_NUMB_BITS * sizeof(mp_limb_t));
        return;
    case operation_name::division:
        return;
    }
}
