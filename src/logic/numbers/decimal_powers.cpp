// The powers of five at which a long decimal conversion splits its number, one table per call.
#include "logic/numbers/decimal_powers.h"

#include "logic/numbers/product.h"

decimal_schedule schedule_for(std::size_t digits, std::size_t leaf_digits)
{
    decimal_schedule schedule;
    schedule.levels = 1;
    while ((digits >> schedule.levels) > leaf_digits)
        ++schedule.levels;
    const std::size_t part = (digits + (std::size_t{1} << schedule.levels) - 1) >> schedule.levels;
    schedule.base = (part + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS * GMP_NUMB_BITS;
    return schedule;
}

mpz_class power_of_five(std::size_t exponent)
{
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 5, exponent);
    return power;
}

mpz_class next_power(const mpz_class& power, unsigned threads)
{
    // Below FLINT's threads, GMP squares it.
    return product(power, power, threads);
}

std::vector<mpz_class> powers_of_five(const decimal_schedule& schedule, std::size_t from,
                                      std::size_t levels, unsigned threads)
{
    std::vector<mpz_class> powers(levels);
    if (from >= levels)
        return powers;
    powers[from] = power_of_five(split_digits(schedule, from));
    for (std::size_t level = from + 1; level < levels; ++level)
        powers[level] = next_power(powers[level - 1], threads);
    return powers;
}
