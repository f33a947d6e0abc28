// Decimal text of long whole numbers, printed and read on all the machine's cores.
#include "logic/numbers/decimal_conversion.h"

#include "logic/numbers/decimal_powers.h"
#include "logic/numbers/power_division.h"
#include "logic/numbers/product.h"
#include "logic/threads/parallel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The limbs of x from the given one up, read in place: x >> (from · GMP_NUMB_BITS), no copy.
mpz_srcptr limbs_from(mpz_t view, mpz_srcptr x, std::size_t from)
{
    const std::size_t size = mpz_size(x);
    from = std::min(from, size);
    return mpz_roinit_n(view, mpz_limbs_read(x) + from, static_cast<mp_size_t>(size - from));
}

// What every part of one print shares: the splits, their powers of five and the reciprocals of
// the powers below the top one (the top divides once, so a reciprocal would not pay there).
struct print_tables {
    decimal_schedule schedule;
    std::vector<mpz_class> powers;
    std::vector<reciprocal> reciprocals;
};

// Writes 0 <= x < 10^width at out as exactly width digits, leading zeros included.
void print_by_gmp(mpz_srcptr x, char* out, std::size_t width)
{
    std::string digits(mpz_sizeinbase(x, 10) + 2, '\0');
    mpz_get_str(digits.data(), 10, x);
    digits.resize(std::strlen(digits.data()));
    const std::size_t zeros = width - digits.size();
    std::memset(out, '0', zeros);
    std::memcpy(out + zeros, digits.data(), digits.size());
}

// high = floor(x / 10^k), low = x - high·10^k. With k a whole number of limbs' bits,
// 10^k = 5^k·2^k makes the division one of x's upper limbs, read in place, by 5^k, which is 30%
// shorter than 10^k.
void split(mpz_class& high, mpz_class& low, mpz_srcptr x, std::size_t k, const mpz_class& power,
           const reciprocal* inverse, unsigned threads)
{
    mpz_t upper;
    mpz_srcptr above = limbs_from(upper, x, k / GMP_NUMB_BITS);
    if (inverse)
        divide(high, low, above, power, *inverse, threads);
    else
        mpz_tdiv_qr(high.get_mpz_t(), low.get_mpz_t(), above, power.get_mpz_t());
    mpz_mul_2exp(low.get_mpz_t(), low.get_mpz_t(), k);
    mpz_class bits_below;
    mpz_tdiv_r_2exp(bits_below.get_mpz_t(), x, k);
    low += bits_below;
}

// Writes 0 <= x < 10^width, width <= 2·k_(levels-1), at out as exactly width digits.
void print_part(const print_tables& tables, mpz_srcptr x, char* out, std::size_t width,
                std::size_t levels, unsigned threads);

// Prints the parts of x above and below 10^k, on threads of their own while there are several.
void print_halves(const print_tables& tables, const mpz_class& high, const mpz_class& low,
                  char* out, std::size_t width, std::size_t level, unsigned threads)
{
    const std::size_t k = split_digits(tables.schedule, level);
    if (threads < 2) {
        print_part(tables, high.get_mpz_t(), out, width - k, level, 1);
        print_part(tables, low.get_mpz_t(), out + width - k, k, level, 1);
        return;
    }
    in_parallel(2, [&](std::size_t half) {
        if (half == 0)
            print_part(tables, high.get_mpz_t(), out, width - k, level, threads / 2);
        else
            print_part(tables, low.get_mpz_t(), out + width - k, k, level, threads - threads / 2);
    });
}

void print_part(const print_tables& tables, mpz_srcptr x, char* out, std::size_t width,
                std::size_t levels, unsigned threads)
{
    while (levels > 0 && width <= split_digits(tables.schedule, levels - 1))
        --levels;
    if (levels == 0 || width <= print_leaf_digits) {
        print_by_gmp(x, out, width);
        return;
    }
    const std::size_t level = levels - 1;
    mpz_class high, low;
    split(high, low, x, split_digits(tables.schedule, level), tables.powers[level],
          &tables.reciprocals[level], threads);
    print_halves(tables, high, low, out, width, level, threads);
}

// The whole number's first split, by GMP's division on one thread while the others make the
// reciprocals of the levels below, which every part of them shares.
void print_whole(print_tables& tables, mpz_srcptr x, char* out, std::size_t width, unsigned threads)
{
    const std::size_t top = tables.schedule.levels - 1;
    tables.reciprocals.resize(top);
    const std::size_t helpers = std::min<std::size_t>(std::max(threads, 2u) - 1, top);
    mpz_class high, low;
    in_parallel(helpers + 1, [&](std::size_t task) {
        if (task == helpers) {
            const std::size_t k = split_digits(tables.schedule, top);
            const reciprocal inverse =
                reciprocal_of(tables.powers[top],
                              std::max(mpz_sizeinbase(x, 2) - k,
                                       2 * mpz_sizeinbase(tables.powers[top].get_mpz_t(), 2)));
            split(high, low, x, k, tables.powers[top], &inverse, 1);
            return;
        }
        // The longest first, each helper taking every helpers-th level.
        for (std::size_t level = top - 1 - task; level < top; level -= helpers) {
            const std::size_t k = split_digits(tables.schedule, level);
            // A part of level j is below 10^(2k) = 5^(2k)·2^(2k), its upper limbs below
            // 5^(2k)·2^k.
            const std::size_t bits = 2 * mpz_sizeinbase(tables.powers[level].get_mpz_t(), 2) + k;
            tables.reciprocals[level] = reciprocal_of(tables.powers[level], bits);
            if (level < helpers)
                break;
        }
    });
    print_halves(tables, high, low, out, width, top, threads);
}

// value = high·10^k + low, read from the digits above and the k below.
mpz_class read_part(const std::vector<mpz_class>& powers, const decimal_schedule& schedule,
                    std::string_view digits, std::size_t levels, unsigned threads)
{
    while (levels > 0 && digits.size() <= split_digits(schedule, levels - 1))
        --levels;
    if (levels == 0 || digits.size() <= read_leaf_digits)
        return mpz_class(std::string(digits), 10);
    const std::size_t level = levels - 1;
    const std::size_t k = split_digits(schedule, level);
    const std::string_view above = digits.substr(0, digits.size() - k);
    const std::string_view below = digits.substr(digits.size() - k);
    mpz_class high, low;
    if (threads < 2) {
        high = read_part(powers, schedule, above, level, 1);
        low = read_part(powers, schedule, below, level, 1);
    } else {
        in_parallel(2, [&](std::size_t half) {
            if (half == 0)
                high = read_part(powers, schedule, above, level, threads / 2);
            else
                low = read_part(powers, schedule, below, level, threads - threads / 2);
        });
    }
    // 10^k made as 5^k, the shift by 2^k left to the end.
    mpz_class value = product(high, powers[level], threads);
    value <<= k;
    value += low;
    return value;
}

} // namespace

std::string print_decimal(const mpz_class& value)
{
    return print_decimal(value, core_count());
}

mpz_class read_decimal(std::string_view digits)
{
    return read_decimal(digits, core_count());
}

std::string print_decimal(const mpz_class& value, unsigned threads)
{
    // Exact or one too many, as GMP documents it.
    const std::size_t width = mpz_sizeinbase(value.get_mpz_t(), 10);
    if (threads < 2 || width < print_split_digits)
        return value.get_str(10);

    const std::size_t sign = mpz_sgn(value.get_mpz_t()) < 0 ? 1 : 0;
    std::string text(sign + width, '-');
    mpz_t magnitude;
    mpz_roinit_n(magnitude, mpz_limbs_read(value.get_mpz_t()),
                 static_cast<mp_size_t>(mpz_size(value.get_mpz_t())));
    print_tables tables;
    tables.schedule = schedule_for(width, print_leaf_digits);
    tables.powers = powers_of_five(tables.schedule, 0, tables.schedule.levels, threads);
    print_whole(tables, magnitude, text.data() + sign, width, threads);
    if (text[sign] == '0')
        text.erase(sign, 1);
    return text;
}

mpz_class read_decimal(std::string_view digits, unsigned threads)
{
    if (digits.size() < read_split_digits)
        return mpz_class(std::string(digits), 10);
    const decimal_schedule schedule = schedule_for(digits.size(), read_leaf_digits);
    // The top power is needed only once both halves are read: it is squared beside them.
    const std::size_t top = schedule.levels - 1;
    std::vector<mpz_class> powers = powers_of_five(schedule, 0, top, threads);
    const std::size_t k = split_digits(schedule, top);
    const std::string_view above = digits.substr(0, digits.size() - k);
    const std::string_view below = digits.substr(digits.size() - k);
    mpz_class high, low, power;
    const auto top_power = [&] {
        power =
            top == 0 ? power_of_five(split_digits(schedule, top)) : next_power(powers[top - 1], 1);
    };
    if (threads < 2) {
        high = read_part(powers, schedule, above, top, 1);
        low = read_part(powers, schedule, below, top, 1);
        top_power();
    } else {
        in_parallel(3, [&](std::size_t task) {
            if (task == 0)
                high = read_part(powers, schedule, above, top, threads / 2);
            else if (task == 1)
                low = read_part(powers, schedule, below, top, threads - threads / 2);
            else
                top_power();
        });
    }
    mpz_class value = product(high, power, threads);
    value <<= k;
    value += low;
    return value;
}
