#include "random_digits.h"

#include "logic/number_memory.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// GMP's blocks from the C library and from huge pages, side by side, before and after the switch.
TEST(number_memory, long_numbers_keep_their_values_through_every_block)
{
    // Taken from the C library, freed and grown once huge pages are in use.
    mpz_class before(random_text(3'000'000, 1), 10);
    mpz_class small = 12345;
    use_number_memory();
    const mpz_class copy = before;
    EXPECT_EQ(copy, before);
    before *= before; // grows out of the C library's block into a huge-page one
    EXPECT_EQ(before % 1'000'000'007UL, copy * copy % 1'000'000'007UL);
    small <<= 64 * 400'000;     // a short number grown long
    small >>= 64 * 400'000 - 1; // and shrunk back
    EXPECT_EQ(small, 24690);

    const std::string text = random_text(4'000'000, 2);
    for (int round = 0; round < 3; ++round) { // blocks kept and handed out again
        const mpz_class read(text, 10);
        EXPECT_EQ(read.get_str(10), text);
        mpz_class product = read * read;
        mpz_class quotient;
        mpz_divexact(quotient.get_mpz_t(), product.get_mpz_t(), read.get_mpz_t());
        EXPECT_EQ(quotient, read);
    }
    EXPECT_GT(kept_number_memory(), 0u);
    return_number_memory();
    EXPECT_EQ(kept_number_memory(), 0u);
    EXPECT_EQ(copy.get_str(10).size(), 3'000'000u); // still whole after the kept ones are gone
}

} // namespace
