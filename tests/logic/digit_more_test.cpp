#include "logic/digit_more.h"

#include <gtest/gtest.h>

#include <optional>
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

// Values whose tenfold carries into a new limb, or just does not, and long ones.
std::vector<mpz_class> values()
{
    std::vector<mpz_class> all = {1,
                                  9,
                                  12,
                                  number("1844674407370955161"),
                                  number("1844674407370955162"),
                                  number("18446744073709551615"), // 2^64 - 1
                                  number("340282366920938463463374607431768211455")};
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

TEST(digit_more, recognises_exactly_the_number_with_one_digit_more)
{
    for (const mpz_class& before : values())
        for (unsigned digit = 0; digit <= 9; ++digit) {
            const mpz_class value = text_with_digit(before, digit);
            EXPECT_EQ(digit_added(before, value), digit) << before.get_str().substr(0, 40);
            // Another number before the digit: off at the end, in the middle, past the top, or
            // of the other sign.
            const mpz_class ten = before < 0 ? -10 : 10;
            mpz_class middle = ten;
            middle <<= mpz_sizeinbase(value.get_mpz_t(), 2) / 2;
            mpz_class past_top = ten;
            past_top <<= 64 * mpz_size(value.get_mpz_t());
            for (const mpz_class& other :
                 {mpz_class(value + ten), mpz_class(value - ten), mpz_class(value + middle),
                  mpz_class(value - middle), mpz_class(value + past_top), mpz_class(-value)})
                EXPECT_EQ(digit_added(before, other), std::nullopt)
                    << before.get_str().substr(0, 40) << " digit " << digit;
        }
    EXPECT_EQ(digit_added(0, 7), std::nullopt); // "0" then "7" is "07", no number's form
    EXPECT_EQ(digit_added(5, 5), std::nullopt);
    EXPECT_EQ(digit_added(5, 60), std::nullopt);
    EXPECT_EQ(digit_added(-5, -49), std::nullopt);
}

} // namespace
