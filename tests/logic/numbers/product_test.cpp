// product against mpz_mul on each of its ways (GMP alone, FLINT's threads) and where one hands
// over to the other, the memory it takes, and a failure to get memory.
#include "logic/numbers/product.h"
#include "logic/threads/parallel.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

namespace {

// Where the transform, or FLINT's threads, take over on all cores, and a length of GMP's way
// below it.
const std::size_t pool = pool_limbs(core_count());
const std::size_t short_limbs = std::min<std::size_t>(5'000, pool - 1);

// Factors of an exact count of limbs whose joins show a lost carry or a piece out of place.
enum class form { random, all_ones, power_of_two, zeros_inside };

mpz_class random_limbs(std::size_t limbs, unsigned long seed)
{
    gmp_randclass random(gmp_randinit_default);
    random.seed(seed);
    mpz_class x = random.get_z_bits(limbs * GMP_NUMB_BITS);
    mpz_setbit(x.get_mpz_t(), limbs * GMP_NUMB_BITS - 1);
    return x;
}

mpz_class factor(std::size_t limbs, form shape, unsigned long seed)
{
    mpz_class x;
    switch (shape) {
    case form::random:
        return random_limbs(limbs, seed);
    case form::all_ones:
        mpz_setbit(x.get_mpz_t(), limbs * GMP_NUMB_BITS);
        return x - 1;
    case form::power_of_two:
        mpz_setbit(x.get_mpz_t(), limbs * GMP_NUMB_BITS - 1);
        return x;
    case form::zeros_inside: // random limbs at both ends, zeros between
        x = random_limbs(limbs - limbs / 2, seed);
        x <<= limbs / 2 * GMP_NUMB_BITS;
        return x + random_limbs(std::max<std::size_t>(limbs / 4, 1), seed + 1);
    }
    return x;
}

mpz_class gmp_product(const mpz_class& a, const mpz_class& b)
{
    mpz_class expected;
    mpz_mul(expected.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    return expected;
}

struct size_case {
    const char* name;
    std::size_t first_limbs;
    std::size_t second_limbs;
    bool every_form; // or random factors alone, on the ways' longest lengths
};

void PrintTo(const size_case& c, std::ostream* os)
{
    *os << c.name;
}

// Each way and the lengths where one hands over to the next, balanced and not, either first.
const size_case size_cases[] = {
    {"one_limb", 1, 1, true},
    {"short", short_limbs - 1, short_limbs - 1, true},
    {"long_by_short", 7 * short_limbs, short_limbs - 1, true},
    {"short_by_long", short_limbs + 3, 33 * short_limbs, true},
    {"below_the_pool", pool - 1, pool - 1, false},
    {"long_by_below_the_pool", 3 * pool, pool - 1, false},
    {"pool_at_its_start", pool, pool, true},
    {"pool_longer_first", 2 * pool + 1, pool, false},
    {"pool_shorter_first", pool + 3, 2 * pool, false},
};

class product_sizes : public testing::TestWithParam<size_case> {};

TEST_P(product_sizes, is_gmp_s_product)
{
    const size_case& c = GetParam();
    const std::pair<form, form> forms[] = {{form::all_ones, form::all_ones},
                                           {form::power_of_two, form::all_ones},
                                           {form::zeros_inside, form::random}};
    for (const auto& [first_form, second_form] : forms) {
        if (!c.every_form)
            break;
        const mpz_class a = factor(c.first_limbs, first_form, 1);
        const mpz_class b = factor(c.second_limbs, second_form, 2);
        EXPECT_TRUE(product(a, b) == gmp_product(a, b))
            << static_cast<int>(first_form) << " by " << static_cast<int>(second_form);
    }
    // Random factors, and their signs.
    const mpz_class a = factor(c.first_limbs, form::random, 3);
    const mpz_class b = factor(c.second_limbs, form::random, 4);
    const mpz_class expected = gmp_product(a, b);
    EXPECT_TRUE(product(a, b) == expected);
    EXPECT_TRUE(product(-a, b) == -expected);
    if (c.every_form) {
        EXPECT_TRUE(product(a, -b) == -expected);
        EXPECT_TRUE(product(-a, -b) == expected);
    }
}

INSTANTIATE_TEST_SUITE_P(product, product_sizes, testing::ValuesIn(size_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(product, zero_by_long_numbers)
{
    const mpz_class long_number = factor(pool, form::random, 5);
    for (const mpz_class& other : {mpz_class(long_number), mpz_class(-long_number), mpz_class(0)}) {
        EXPECT_EQ(mpz_sgn(product(0, other).get_mpz_t()), 0);
        EXPECT_EQ(mpz_sgn(product(other, 0).get_mpz_t()), 0);
    }
}

// A number by itself, which GMP and FLINT square, on either side of the crossover.
TEST(product, squares)
{
    for (const std::size_t limbs : {short_limbs, pool - 1, pool}) {
        const mpz_class a = factor(limbs, form::random, 15);
        EXPECT_TRUE(product(a, a) == gmp_product(a, a)) << limbs << " limbs";
    }
}

// Asking for one thread, or for more than there are cores, changes only the way.
TEST(product, any_thread_count)
{
    const mpz_class a = factor(pool, form::random, 6);
    const mpz_class b = factor(pool + 5, form::random, 7);
    const mpz_class expected = gmp_product(a, b);
    for (const unsigned threads : {0u, 1u, 2u, 3u, 64u})
        EXPECT_TRUE(product(a, b, threads) == expected) << threads << " threads";
    const mpz_class c = factor(pool + 1, form::random, 8);
    const mpz_class d = factor(pool, form::random, 9);
    EXPECT_TRUE(product(c, d, 64) == gmp_product(c, d));
}

// On two threads and on all cores, a shorter factor a limb below the crossover, at it and a limb
// above, by one as long and by one twice as long: the same numbers as mpz_mul's on either side.
TEST(product, around_each_crossover)
{
    for (const unsigned threads : {2u, core_count()}) {
        const std::size_t at = pool_limbs(threads);
        for (const std::size_t shorter : {at - 1, at, at + 1}) {
            const mpz_class a = factor(shorter, form::random, 16);
            for (const std::size_t longer : {shorter, 2 * shorter + 1}) {
                const mpz_class b = factor(longer, form::all_ones, 17);
                EXPECT_TRUE(product(a, b, threads) == gmp_product(a, b))
                    << threads << " threads, " << shorter << " by " << longer << " limbs";
            }
        }
    }
}

// Two products at once: one has FLINT's threads, the other goes on alone.
TEST(product, two_at_once)
{
    const mpz_class a = factor(pool + 7, form::random, 8);
    const mpz_class b = factor(pool + 9, form::random, 9);
    const mpz_class expected = gmp_product(a, b);
    std::atomic<int> wrong{0};
    auto run = [&] {
        if (product(a, b) != expected)
            ++wrong;
    };
    std::thread other(run);
    run();
    other.join();
    EXPECT_EQ(wrong, 0);
}

// GMP's memory functions counting the bytes held, handing out blocks full of ones (as a block
// used before would be), and failing the n-th request from a given point on, as the program's
// own throw std::bad_alloc when memory runs out.
std::atomic<long long> held{0};
std::atomic<long long> most{0};
std::atomic<long long> requests_left{-1}; // negative: never fail

void count(long long bytes)
{
    const long long now = held += bytes;
    long long seen = most;
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
}

void take_request()
{
    if (requests_left >= 0 && requests_left-- == 0)
        throw std::bad_alloc();
}

void* counted_allocate(std::size_t size)
{
    take_request();
    count(static_cast<long long>(size));
    if (void* block = std::malloc(size))
        return std::memset(block, 0xff, size);
    throw std::bad_alloc();
}

void* counted_reallocate(void* block, std::size_t old_size, std::size_t new_size)
{
    take_request();
    void* moved = std::realloc(block, new_size);
    if (!moved)
        throw std::bad_alloc();
    count(static_cast<long long>(new_size) - static_cast<long long>(old_size));
    return moved;
}

void counted_release(void* block, std::size_t size)
{
    count(-static_cast<long long>(size));
    std::free(block);
}

class product_memory : public testing::Test {
protected:
    void SetUp() override
    {
        // FLINT's threads are started, and keep their few blocks, before any counting.
        const mpz_class a = factor(pool, form::random, 10);
        (void)product(a, a);
        mp_set_memory_functions(counted_allocate, counted_reallocate, counted_release);
    }
    void TearDown() override
    {
        requests_left = -1;
        mp_set_memory_functions(nullptr, nullptr, nullptr);
    }
};

// The estimate holds on each way, balanced and not; the result's limbs are GMP's, and nothing
// else stays taken. The product is still GMP's, made in blocks that held other numbers.
TEST_F(product_memory, within_the_estimate_and_all_given_back)
{
    struct memory_case {
        const char* name;
        std::size_t first_limbs;
        std::size_t second_limbs; // none: the first factor squared
    };
    const memory_case cases[] = {
        {"gmp", short_limbs - 1, 3 * short_limbs},
        {"gmp", short_limbs, 40 * short_limbs},
        {"gmp", pool - 1, pool - 1},
        {"gmp_square", pool - 1, 0},
        {"pool", pool, 2 * pool + 1},
        {"pool_square", pool, 0},
        {"long", 30 * pool, 30 * pool},
        {"long_square", 30 * pool + 7, 0},
        {"long_by_far_longer", pool, 50 * pool},
    };
    for (const memory_case& c : cases) {
        const mpz_class a = factor(c.first_limbs, form::random, 11);
        const mpz_class other = c.second_limbs ? factor(c.second_limbs, form::random, 12) : 0;
        const mpz_class& b = c.second_limbs ? other : a;
        const mpz_class expected = gmp_product(a, b);
        const long long before = held;
        most = before;
        {
            const mpz_class result = product(a, b);
            EXPECT_TRUE(result == expected) << c.name << " " << c.first_limbs;
            EXPECT_GE(held - before, static_cast<long long>(mpz_size(result.get_mpz_t()) * 8))
                << c.name << " " << c.first_limbs;
        }
        EXPECT_EQ(held, before) << c.name << " " << c.first_limbs;
        const std::size_t estimate =
            product_bytes(mpz_sizeinbase(a.get_mpz_t(), 2), mpz_sizeinbase(b.get_mpz_t(), 2));
        EXPECT_LE(most - before, static_cast<long long>(estimate))
            << c.name << " " << c.first_limbs;
    }
}

// Memory running out at any request throws std::bad_alloc out of the product, and gives back
// what the product took: on GMP's way at a length where the result is its one block (longer, GMP
// takes scratch of its own, which it does not give back when a request for more fails), and on
// FLINT's threads, which at this length take blocks while they work.
TEST_F(product_memory, failure_to_get_memory_is_thrown)
{
    struct failure_case {
        std::size_t first_limbs;
        std::size_t second_limbs;
        int least_failures; // of its requests, at least this many can fail
    };
    const failure_case cases[] = {{20, 23, 1}, {2 * pool + 1, pool, 2}};
    for (const auto& [first_limbs, second_limbs, least_failures] : cases) {
        const mpz_class a = factor(first_limbs, form::random, 13);
        const mpz_class b = factor(second_limbs, form::random, 14);
        const mpz_class expected = gmp_product(a, b);
        const long long before = held;
        int failures = 0;
        for (long long n = 0;; ++n) {
            requests_left = n;
            try {
                const mpz_class result = product(a, b);
                requests_left = -1;
                EXPECT_TRUE(result == expected) << first_limbs << " limbs, request " << n;
                break;
            } catch (const std::bad_alloc&) {
                requests_left = -1;
                ++failures;
            }
            EXPECT_EQ(held, before) << first_limbs << " limbs, request " << n;
        }
        EXPECT_GE(failures, least_failures) << first_limbs << " limbs";
    }
}

} // namespace
