#include "random_digits.h"

#include "logic/decimal_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Texts of one length whose halves show a missing zero-padding or a wrong join: random digits,
// a one and zeros, nines, and a random top over a low half that starts with a run of zeros.
std::vector<std::string> texts_of_length(std::size_t length)
{
    std::string one_and_zeros(length, '0');
    one_and_zeros[0] = '1';
    std::string zeros_below = random_text(length, 3);
    zeros_below.replace(length / 3, length / 2, length / 2, '0');
    return {random_text(length, static_cast<unsigned>(length)), one_and_zeros,
            std::string(length, '9'), zeros_below};
}

// Lengths at which the text is split, as so many times the threshold and a few digits more or
// less: GMP alone below the threshold, two halves from it on, and with four threads the halves
// split once more from about twice the threshold.
struct split_case {
    const char* name;
    std::size_t thresholds;
    long long more;
    unsigned threads;
};

void PrintTo(const split_case& c, std::ostream* os)
{
    *os << c.name;
}

std::size_t length(const split_case& c, std::size_t threshold)
{
    return static_cast<std::size_t>(static_cast<long long>(c.thresholds * threshold) + c.more);
}

const split_case split_cases[] = {
    {"one_digit", 0, 1, 2},
    {"one_limb", 0, 19, 2},
    {"below_the_threshold", 1, -1, 2},
    {"at_the_threshold", 1, 0, 2},
    {"above_the_threshold", 1, 1, 2},
    {"on_three_threads", 1, 1, 3},
    {"below_a_second_split", 2, -65, 4},
    {"at_a_second_split_of_the_high_half", 2, -1, 4},
    {"at_a_second_split_of_both", 2, 0, 4},
};

class decimal_split : public testing::TestWithParam<split_case> {};

TEST_P(decimal_split, prints_as_gmp_does)
{
    const split_case& c = GetParam();
    for (const std::string& text : texts_of_length(length(c, print_split_digits))) {
        const mpz_class value(text, 10);
        EXPECT_TRUE(print_decimal(value, c.threads) == text) << text.substr(0, 40);
        EXPECT_TRUE(print_decimal(-value, c.threads) == "-" + text) << text.substr(0, 40);
    }
}

TEST_P(decimal_split, reads_as_gmp_does)
{
    const split_case& c = GetParam();
    const std::size_t n = length(c, read_split_digits);
    std::vector<std::string> texts = texts_of_length(n);
    // Leading zeros: all of them, a few, and more than the high half.
    texts.push_back(std::string(n, '0'));
    if (n > 3) {
        texts.push_back("000" + random_text(n - 3, 5));
        texts.push_back(std::string(n / 2 + 70, '0') + random_text(n / 2, 6));
    }
    for (const std::string& text : texts)
        EXPECT_EQ(read_decimal(text, c.threads), mpz_class(text, 10)) << text.substr(0, 40);
}

INSTANTIATE_TEST_SUITE_P(decimal_conversion, decimal_split, testing::ValuesIn(split_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(decimal_conversion, short_numbers)
{
    EXPECT_EQ(print_decimal(0), "0");
    EXPECT_EQ(print_decimal(-7), "-7");
    EXPECT_EQ(read_decimal("0"), 0);
    EXPECT_EQ(read_decimal("0000"), 0);
    EXPECT_EQ(read_decimal("000123"), 123);
    EXPECT_EQ(read_decimal("7"), 7);
}

// On the machine's own cores, whatever their number.
TEST(decimal_conversion, round_trip_on_all_cores)
{
    const std::string text = random_text(3 * read_split_digits + 7, 9);
    const mpz_class value = read_decimal(text);
    EXPECT_EQ(value, mpz_class(text, 10));
    EXPECT_TRUE(print_decimal(value) == text);
}

} // namespace
