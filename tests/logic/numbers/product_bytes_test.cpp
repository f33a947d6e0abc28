// product_bytes against the memory product() takes from the program's own memory functions.
#include "logic/numbers/number_memory.h"
#include "logic/numbers/product.h"

#include "counted_memory.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <sys/resource.h>
#include <utility>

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

namespace {

long minor_faults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The page faults of one product of these factors on one thread, and its result.
std::pair<long, mpz_class> faults_of_product(const mpz_class& a, const mpz_class& b)
{
    const long before = minor_faults();
    mpz_class result = product(a, b, 1);
    return {minor_faults() - before, std::move(result)};
}

} // namespace

// The memory made ready for a product is what the product then takes: it meets no fresh pages,
// which on a fresh start it faults in by the thousand (or by the dozen, on huge pages).
TEST(prepare_product_memory, the_product_takes_the_memory_made_ready)
{
    if (!transform_products())
        GTEST_SKIP() << "no transform on this processor";
    use_number_memory();
    gmp_randclass random(gmp_randinit_default);
    random.seed(2);
    const mpz_class a = factor(10'000'000, random);
    const mpz_class b = factor(9'000'000, random);
    const mpz_class expected = a * b;

    return_number_memory();
    const auto [fresh, first] = faults_of_product(a, b);
    return_number_memory();
    prepare_product_memory(mpz_sizeinbase(a.get_mpz_t(), 2), mpz_sizeinbase(b.get_mpz_t(), 2));
    const auto [prepared, second] = faults_of_product(a, b);
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    EXPECT_LT(4 * prepared, fresh) << prepared << " faults with the memory made ready, " << fresh
                                   << " without";
    return_number_memory();
}
