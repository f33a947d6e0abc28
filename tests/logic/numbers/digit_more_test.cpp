#include "logic/numbers/digit_more.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

mpz_class number(const char* text)
{
    return mpz_class(text, 10);
}

// The reference: the text with the digit written after it, read back.
mpz_class text_with_digit(const mpz_class& value, unsigned digit)
{
    return mpz_class(value.get_str(10) + static_cast<char>('0' + digit), 10);
}

// Values whose tenfold carries into a new limb, or just does not; multiples of 2^63, whose tenfold
// has a zero low limb that the digit fills without a carry; and long ones.
std::vector<mpz_class> values()
{
    std::vector<mpz_class> all = {1,
                                  9,
                                  12,
                                  number("1844674407370955161"),
                                  number("1844674407370955162"),
                                  number("18446744073709551615"), // 2^64 - 1
                                  number("340282366920938463463374607431768211455")};
    for (const unsigned shift : {63u, 64u, 128u, 64u * 3000u}) {
        all.push_back(mpz_class(1) << shift);
        all.push_back(mpz_class(3) << shift);
    }
    mpz_class long_one = 1;
    long_one <<= 64 * 3000;
    all.push_back(long_one - 1);
    all.push_back(long_one / 10);
    gmp_randclass random(gmp_randinit_default);
    random.seed(7);
    all.push_back(random.get_z_bits(64 * 2500 + 17)); // across several chunks
    const std::size_t count = all.size();
    for (std::size_t i = 0; i < count; ++i)
        all.push_back(-all[i]);
    return all;
}

TEST(digit_more, makes_the_number_with_the_digit_written_after_it)
{
    for (const mpz_class& value : values())
        for (unsigned digit = 0; digit <= 9; ++digit)
            EXPECT_EQ(with_digit(value, digit), text_with_digit(value, digit))
                << value.get_str().substr(0, 40) << " digit " << digit;
}

} // namespace
