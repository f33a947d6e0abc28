// The powers of five at which a long decimal conversion splits its number, one table per call.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <vector>

// The splits of a number of so many digits: a part of level j splits at k_j = base·2^j digits,
// into the digits above (at most k_j of them) and the k_j below, each then split at level j - 1;
// a part split at level 0, or no longer than the leaf length, is converted by GMP alone. base is
// a whole number of limbs' bits, so that 10^k_j = 5^k_j·2^k_j leaves the 2^k_j to whole limbs.
struct decimal_schedule {
    std::size_t base = 0;
    std::size_t levels = 0; // the whole number splits at level levels - 1
};

// The fewest levels that bring the number's digits down to parts of at most leaf_digits (rounded
// up to a whole number of limbs' bits), the parts as even as whole limbs allow.
decimal_schedule schedule_for(std::size_t digits, std::size_t leaf_digits);

inline std::size_t split_digits(const decimal_schedule& schedule, std::size_t level)
{
    return schedule.base << level;
}

// 5^exponent.
mpz_class power_of_five(std::size_t exponent);

// 5^k_j at index j for the levels from the first given up to the second (the ones below left
// zero), each the square of the one below it.
std::vector<mpz_class> powers_of_five(const decimal_schedule& schedule, std::size_t from,
                                      std::size_t levels, unsigned threads);

// The power of the level above: the square, by product() on the given threads.
mpz_class next_power(const mpz_class& power, unsigned threads);
