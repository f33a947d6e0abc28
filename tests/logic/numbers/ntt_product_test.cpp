// The transform's products against mpz_mul on both paths: at and around each transform length
// and each count of bits a piece may have, with the largest pieces there are, balanced and not,
// squares, on one thread and on several.
#include "logic/numbers/ntt_product.h"
#include "logic/numbers/product.h"
#include "logic/threads/parallel.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum class form { random, all_ones, sparse };

mpz_class factor(std::size_t limbs, form shape, unsigned long seed)
{
    gmp_randclass random(gmp_randinit_default);
    random.seed(seed);
    mpz_class x;
    switch (shape) {
    case form::random:
        x = random.get_z_bits(limbs * GMP_NUMB_BITS);
        break;
    case form::all_ones: // every piece and every sum of their products the largest it can be
        mpz_setbit(x.get_mpz_t(), limbs * GMP_NUMB_BITS);
        return x - 1;
    case form::sparse: // long runs of zero limbs between random ones
        for (std::size_t i = 0; i < limbs; i += 1 + i % 97)
            x += mpz_class(random.get_z_bits(GMP_NUMB_BITS)) << (i * GMP_NUMB_BITS);
        break;
    }
    mpz_setbit(x.get_mpz_t(), limbs * GMP_NUMB_BITS - 1);
    return x;
}

// x · y by the transform on the path, as the limbs of a number.
mpz_class transform_product(const mpz_class& x, const mpz_class& y, unsigned threads,
                            transform_path path)
{
    const std::size_t x_size = mpz_size(x.get_mpz_t());
    const std::size_t y_size = mpz_size(y.get_mpz_t());
    mpz_class result;
    mp_ptr out = mpz_limbs_write(result.get_mpz_t(), static_cast<mp_size_t>(x_size + y_size));
    ntt_multiply(out, mpz_limbs_read(x.get_mpz_t()), x_size, mpz_limbs_read(y.get_mpz_t()), y_size,
                 threads, path);
    mpz_limbs_finish(result.get_mpz_t(), static_cast<mp_size_t>(x_size + y_size));
    return result;
}

mpz_class gmp_product(const mpz_class& a, const mpz_class& b)
{
    mpz_class expected;
    mpz_mul(expected.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    return expected;
}

std::vector<transform_path> paths_here()
{
    std::vector<transform_path> paths{transform_path::plain};
    if (path_runs_here(transform_path::avx2))
        paths.push_back(transform_path::avx2);
    return paths;
}

const char* name(transform_path path)
{
    return path == transform_path::plain ? "plain" : "avx2";
}

// Every factor form and pair of them on every path here and on 1, 2 and 3 threads.
void expect_products(std::size_t first_limbs, std::size_t second_limbs, const std::string& what)
{
    const std::pair<form, form> forms[] = {{form::random, form::random},
                                           {form::all_ones, form::all_ones},
                                           {form::sparse, form::all_ones}};
    for (const auto& [first_form, second_form] : forms) {
        const mpz_class a = factor(first_limbs, first_form, first_limbs);
        const mpz_class b = factor(second_limbs, second_form, second_limbs + 1);
        const mpz_class expected = gmp_product(a, b);
        for (const transform_path path : paths_here())
            for (const unsigned threads : {1u, 2u, 3u})
                EXPECT_TRUE(transform_product(a, b, threads, path) == expected)
                    << what << ": " << first_limbs << " by " << second_limbs << " limbs, forms "
                    << static_cast<int>(first_form) << " and " << static_cast<int>(second_form)
                    << ", " << name(path) << " on " << threads << " threads";
    }
}

// The pieces of a product of these limbs fill the transform's length exactly, or one more
// than that takes the next length. Below 2^19 limbs a piece is a limb.
TEST(ntt_product, at_and_around_each_transform_length)
{
    std::vector<std::size_t> lengths;
    for (std::size_t m = 64; m <= (std::size_t{1} << 16); m *= 2) {
        lengths.push_back(m);
        if (m >= 128)
            lengths.push_back(3 * (m / 2));
    }
    for (const std::size_t length : lengths) {
        // length pieces: n + (length + 1 - n) - 1, the same with one piece more.
        ASSERT_EQ(layout_for(64 * (length / 2), 64 * (length / 2 + 1)).length, length);
        ASSERT_GT(layout_for(64 * (length / 2 + 1), 64 * (length / 2 + 1)).length, length);
        const std::string what = "length " + std::to_string(length);
        expect_products(length / 2, length / 2 + 1, what + ", filled");
        expect_products(length / 2 + 1, length / 2 + 1, what + " and a piece");
        expect_products(length - 1, 2, what + ", unbalanced");
    }
}

// From 2^18 on a transform is shared out: the first levels over the whole length on every
// thread, then blocks, as many per thread as divide evenly, for any count of threads.
TEST(ntt_product, shared_out_over_threads)
{
    const std::size_t lengths[] = {std::size_t{1} << 18, 3 * (std::size_t{1} << 17),
                                   std::size_t{1} << 20};
    for (const std::size_t length : lengths) {
        const mpz_class a = factor(length / 2, form::random, length);
        const mpz_class b = factor(length / 2 + 1, form::all_ones, length + 1);
        const mpz_class expected = gmp_product(a, b);
        for (const transform_path path : paths_here())
            for (const unsigned threads : {2u, 3u, 4u, 7u}) {
                if (path == transform_path::plain && threads != 3)
                    continue; // the plain path's parts are the same, and slower
                EXPECT_TRUE(transform_product(a, b, threads, path) == expected)
                    << "length " << length << ", " << name(path) << " on " << threads << " threads";
            }
    }
}

// Where a piece of one more bit would let a sum of their products reach the primes' product:
// at the longest factors for each count of bits, and a limb longer, the largest pieces there
// are (all ones) leave the sums just below it.
TEST(ntt_product, at_and_around_each_piece_bound)
{
    for (const unsigned bits : {64u, 63u}) {
        // The longest balanced factors whose pieces have this many bits.
        std::size_t low = 1, high = std::size_t{1} << 24;
        while (low + 1 < high) {
            const std::size_t middle = (low + high) / 2;
            (layout_for(64 * middle, 64 * middle).bits >= bits ? low : high) = middle;
        }
        ASSERT_EQ(layout_for(64 * low, 64 * low).bits, bits);
        ASSERT_LT(layout_for(64 * high, 64 * high).bits, bits);
        for (const std::size_t limbs : {low, high}) {
            const mpz_class ones = factor(limbs, form::all_ones, 0);
            const mpz_class random = factor(limbs, form::random, limbs);
            const mpz_class other = factor(limbs, form::random, limbs + 1);
            const mpz_class squared = gmp_product(ones, ones);
            const mpz_class expected = gmp_product(random, other);
            for (const transform_path path : paths_here()) {
                const unsigned threads = core_count();
                EXPECT_TRUE(transform_product(ones, ones, threads, path) == squared)
                    << bits << " bits, " << limbs << " limbs, all ones, " << name(path);
                EXPECT_TRUE(transform_product(random, other, threads, path) == expected)
                    << bits << " bits, " << limbs << " limbs, random, " << name(path);
            }
        }
    }
}

// Random factors at each power of ten of digits from the crossover up, balanced and by twice as
// long, through product() as a press makes them: signs and all.
TEST(ntt_product, random_factors_at_every_length_class)
{
    const std::size_t digit_counts[] = {50'000, 100'000, 1'000'000, 10'000'000};
    for (const std::size_t digits : digit_counts) {
        const std::size_t limbs = digits * 10 / 193 + 1; // log2(10) / 64 = 0.0519...
        const mpz_class a = factor(limbs, form::random, digits);
        const mpz_class b = factor(2 * limbs + 3, form::random, digits + 1);
        const mpz_class ab = gmp_product(a, b);
        EXPECT_TRUE(product(a, b) == ab) << digits << " digits";
        EXPECT_TRUE(product(-a, b) == -ab) << digits << " digits";
        EXPECT_TRUE(product(b, -a) == -ab) << digits << " digits";
        EXPECT_TRUE(product(-a, -b) == ab) << digits << " digits";
        EXPECT_TRUE(product(a, a) == gmp_product(a, a)) << digits << " digits, squared";
        EXPECT_TRUE(product_by(product_way::plain_transform, a, b, core_count()) == ab)
            << digits << " digits, plain";
    }
}

// The longest: 10^8 digits by as many, once, on every core.
TEST(ntt_product, a_hundred_million_digits)
{
    const std::size_t limbs = 5'190'226; // 10^8 digits
    const mpz_class a = factor(limbs, form::random, 1);
    const mpz_class b = factor(limbs, form::random, 2);
    EXPECT_TRUE(product(a, b) == gmp_product(a, b));
}

// One factor far longer than the other, either first, down to a limb.
TEST(ntt_product, very_unbalanced)
{
    struct lengths {
        std::size_t first;
        std::size_t second;
    };
    const lengths cases[] = {{200'000, 1}, {1, 150'001}, {300'000, 2'500}, {2'501, 400'000}};
    for (const auto& [first, second] : cases) {
        const mpz_class a = factor(first, form::random, first);
        const mpz_class b = factor(second, form::all_ones, second);
        const mpz_class expected = gmp_product(a, b);
        for (const transform_path path : paths_here()) {
            EXPECT_TRUE(transform_product(a, b, core_count(), path) == expected)
                << first << " by " << second << " limbs, " << name(path);
        }
        if (std::min(first, second) >= product_transform_limbs) {
            EXPECT_TRUE(product(a, b) == expected) << first << " by " << second << " limbs";
        }
    }
}

// Zero by a long number, either side, on every way; the transform never sees it.
TEST(ntt_product, zero)
{
    const mpz_class long_number = factor(10'000, form::random, 3);
    for (const product_way way : {product_way::transform, product_way::plain_transform})
        for (const mpz_class& other : {mpz_class(long_number), mpz_class(-long_number)}) {
            EXPECT_EQ(mpz_sgn(product_by(way, 0, other, 2).get_mpz_t()), 0);
            EXPECT_EQ(mpz_sgn(product_by(way, other, 0, 2).get_mpz_t()), 0);
        }
}

// The plain path and the fastest make the same products where the machine has both; and where
// products are the transform's, product() takes it from the crossover on.
TEST(ntt_product, takes_over_at_the_crossover)
{
    if (!transform_products())
        GTEST_SKIP() << "products here are FLINT's";
    EXPECT_EQ(way_for(product_transform_limbs - 1, 1), product_way::gmp);
    EXPECT_EQ(way_for(product_transform_limbs, 1), product_way::transform);
    EXPECT_EQ(way_for(product_transform_limbs, core_count()), product_way::transform);
    for (const std::size_t shorter :
         {product_transform_limbs - 1, product_transform_limbs, product_transform_limbs + 1})
        for (const unsigned threads : {1u, core_count()}) {
            const mpz_class a = factor(shorter, form::random, shorter);
            const mpz_class b = factor(2 * shorter + 1, form::all_ones, 1);
            EXPECT_TRUE(product(a, b, threads) == gmp_product(a, b))
                << shorter << " limbs on " << threads << " threads";
        }
}

} // namespace
