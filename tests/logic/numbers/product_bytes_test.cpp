// product_bytes against the memory product() takes from the program's own memory functions.
#include "logic/numbers/number_memory.h"
#include "logic/numbers/product.h"

#include "counted_memory.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstddef>

namespace {

// A random number of about that many digits, its top bit set.
mpz_class factor(std::size_t digits, gmp_randclass& random)
{
    const std::size_t bits = digits * 3'321'928 / 1'000'000;
    mpz_class x = random.get_z_bits(bits);
    mpz_setbit(x.get_mpz_t(), bits - 1);
    return x;
}

} // namespace

// The result bound from memory refuses a product that may not fit: the most the product holds at
// once, its blocks counted as the whole pages the program's memory gives them, is within
// product_bytes. Lengths where the transform's arrays fall just past a whole number of huge pages,
// balanced, squared and unbalanced.
TEST(product_bytes, holds_on_the_program_memory)
{
    use_number_memory();
    struct memory_case {
        std::size_t first_digits;
        std::size_t second_digits; // none: the first squared
    };
    const memory_case cases[] = {
        {1'000'000, 1'000'000},  {3'000'000, 0},           {3'000'000, 300'000},
        {10'000'000, 1'000'000}, {10'000'000, 20'000'000}, {10'000'000, 40'000},
    };
    gmp_randclass random(gmp_randinit_default);
    random.seed(1);
    counted_memory::start(true);
    for (const auto& [first_digits, second_digits] : cases) {
        const mpz_class a = factor(first_digits, random);
        const mpz_class other = second_digits ? factor(second_digits, random) : 0;
        const mpz_class& b = second_digits ? other : a;
        const std::size_t bound =
            product_bytes(mpz_sizeinbase(a.get_mpz_t(), 2), mpz_sizeinbase(b.get_mpz_t(), 2));
        const long long before = counted_memory::restart_peak();
        (void)product(a, b);
        EXPECT_LE(counted_memory::most - before, static_cast<long long>(bound))
            << first_digits << " digits by " << second_digits;
    }
    counted_memory::stop();
}
