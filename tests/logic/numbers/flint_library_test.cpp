// FLINT loaded by the first product that uses it and by no other, and a library that cannot be
// loaded, or is not FLINT, failing with one line that says so; and, where the library found by
// FLINT's name is not FLINT, a product that needs it failing so too.
#include "logic/numbers/flint_library.h"
#include "logic/numbers/product.h"
#include "logic/threads/parallel.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdexcept>
#include <string>

namespace {

// As the dynamic linker says, not as the program counts: the test links no FLINT either.
bool flint_in_process()
{
    void* library = dlopen(flint_soname, RTLD_NOW | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

mpz_class limbs(std::size_t count, unsigned long seed)
{
    gmp_randclass random(gmp_randinit_default);
    random.seed(seed);
    mpz_class x = random.get_z_bits(count * GMP_NUMB_BITS);
    mpz_setbit(x.get_mpz_t(), count * GMP_NUMB_BITS - 1);
    return x;
}

mpz_class gmp_product(const mpz_class& a, const mpz_class& b)
{
    mpz_class expected;
    mpz_mul(expected.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    return expected;
}

// One process, in this order: every way that is not FLINT's leaves it out, the first that is
// loads it. Where products are the transform's, no product is FLINT's: it is asked for by name.
TEST(flint_library, loaded_by_the_first_product_that_uses_it)
{
    if (core_count() < 2)
        GTEST_SKIP() << "one core: no product uses FLINT";
    // On two threads, FLINT's threads take over from GMP at the shortest length of all.
    const std::size_t pool = transform_products() ? product_pool_limbs_on_two : pool_limbs(2);
    ASSERT_FALSE(flint_in_process());
    struct way {
        const char* name;
        std::size_t first_limbs;
        std::size_t second_limbs;
        unsigned threads;
    };
    const way without_flint[] = {
        {"below_the_pool", pool - 1, pool - 1, 2},
        {"long_by_below_the_pool", 3 * pool, pool - 1, 2},
        {"at_the_pool_on_one_thread", pool, pool, 1},
    };
    for (const way& w : without_flint) {
        const mpz_class a = limbs(w.first_limbs, 1);
        const mpz_class b = limbs(w.second_limbs, 2);
        EXPECT_TRUE(product(a, b, w.threads) == gmp_product(a, b)) << w.name;
        EXPECT_FALSE(flint_in_process()) << w.name;
    }
    // A reading whose products stay below FLINT's threads starts none.
    start_product_threads(2 * pool_limbs(core_count()) * GMP_NUMB_BITS - 1);
    EXPECT_FALSE(flint_in_process());

    const mpz_class a = limbs(pool, 3);
    const mpz_class b = limbs(pool + 1, 4);
    if (transform_products()) {
        EXPECT_TRUE(product(a, b, 2) == gmp_product(a, b));
        EXPECT_FALSE(flint_in_process()) << "the transform's";
        EXPECT_TRUE(product_by(product_way::pool, a, b, 2) == gmp_product(a, b));
    } else {
        EXPECT_TRUE(product(a, b, 2) == gmp_product(a, b));
    }
    EXPECT_TRUE(flint_in_process());
}

// What the guard writes on standard error: one line that names FLINT and what went wrong.
void expect_failure(const char* library, const std::string& named)
{
    try {
        load_flint(library);
        ADD_FAILURE() << library << " loaded as FLINT";
    } catch (const std::runtime_error& failure) {
        const std::string said = failure.what();
        EXPECT_NE(said.find("FLINT"), std::string::npos) << said;
        EXPECT_NE(said.find(named), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    }
}

TEST(flint_library, a_missing_library_is_thrown)
{
    expect_failure("libflint-that-is-not-there.so.0", "libflint-that-is-not-there.so.0");
}

// GMP's own library: there, but without FLINT's functions.
TEST(flint_library, a_library_without_flint_s_functions_is_thrown)
{
    Dl_info gmp{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&__gmpz_mul), &gmp), 0);
    expect_failure(gmp.dli_fname, "__flint_set_memory_functions");
}

// Run with a library path whose first folder gives FLINT's soname to GMP's library
// (flint_unloadable): a product that needs FLINT says it cannot be made, in one line, each time
// it is asked, rather than call the functions that were not found.
TEST(flint_unloadable, a_product_that_needs_flint_is_thrown)
{
    if (core_count() < 2)
        GTEST_SKIP() << "one core: no product uses FLINT";
    void* found = dlopen(flint_soname, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(found, nullptr) << "no library by FLINT's soname in the library path";
    ASSERT_EQ(dlsym(found, "flint_mpn_mul_fft_main"), nullptr) << "the library path finds FLINT";
    dlclose(found);
    const mpz_class a = limbs(1000, 5);
    const mpz_class b = limbs(1001, 6);
    for (const char* attempt : {"first", "second"}) {
        try {
            product_by(product_way::pool, a, b, 2);
            ADD_FAILURE() << "the " << attempt << " product by FLINT's way was made without FLINT";
        } catch (const std::runtime_error& failure) {
            const std::string said = failure.what();
            EXPECT_NE(said.find("FLINT"), std::string::npos) << attempt << ": " << said;
            EXPECT_EQ(said.find('\n'), std::string::npos) << attempt << ": " << said;
        }
    }
    EXPECT_TRUE(product(a, b, 2) == gmp_product(a, b)) << "a product of another way";
}

} // namespace
