#include "random_digits.h"

#include "logic/numbers/decimal_conversion.h"
#include "logic/numbers/decimal_powers.h"
#include "logic/numbers/power_division.h"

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
// less: GMP alone below the threshold, two halves from it on, and the halves split once more
// from about twice the threshold (printing splits on more than one thread only).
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
    {"on_one_thread", 1, 1, 1},
    {"at_a_second_split_on_one_thread", 2, 0, 1},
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

// Whole numbers split at every level of their schedule, on one thread and on several: below,
// at and above the length that first splits and the one that splits once more, a number long
// enough for four levels, and 10^k - 1, 10^k and 10^k + 1 for each split length k of it.
std::vector<std::size_t> schedule_lengths(std::size_t split, std::size_t leaf)
{
    std::vector<std::size_t> lengths = {split - 1,    split,        split + 1,
                                        4 * leaf + 3, 4 * leaf + 4, 8 * leaf + 77};
    const decimal_schedule schedule = schedule_for(8 * leaf + 77, leaf);
    for (std::size_t level = 0; level < schedule.levels; ++level) {
        lengths.push_back(split_digits(schedule, level));
        lengths.push_back(split_digits(schedule, level) + 1);
    }
    return lengths;
}

// The texts of texts_of_length and those with a length's extremes: 10^(n-1) + 1 and 10^n - 1
// (all nines, one of texts_of_length) leave the largest and smallest remainders at every split.
std::vector<std::string> extreme_texts(std::size_t length)
{
    std::vector<std::string> texts = texts_of_length(length);
    std::string one_zeros_one(length, '0');
    one_zeros_one.front() = one_zeros_one.back() = '1';
    texts.push_back(one_zeros_one);
    return texts;
}

class decimal_schedule_threads : public testing::TestWithParam<unsigned> {};

TEST_P(decimal_schedule_threads, prints_as_gmp_does_at_every_level)
{
    for (const std::size_t length : schedule_lengths(print_split_digits, print_leaf_digits))
        for (const std::string& text : extreme_texts(length)) {
            const mpz_class value(text, 10);
            EXPECT_TRUE(print_decimal(value, GetParam()) == text) << length;
            EXPECT_TRUE(print_decimal(-value, GetParam()) == "-" + text) << length;
        }
}

TEST_P(decimal_schedule_threads, reads_as_gmp_does_at_every_level)
{
    for (const std::size_t length : schedule_lengths(read_split_digits, read_leaf_digits))
        for (const std::string& text : extreme_texts(length))
            EXPECT_EQ(read_decimal(text, GetParam()), mpz_class(text, 10)) << length;
}

INSTANTIATE_TEST_SUITE_P(decimal_conversion, decimal_schedule_threads, testing::Values(1, 2, 3, 8),
                         [](const auto& info) { return std::to_string(info.param) + "_threads"; });

void expect_exact_division(const mpz_class& numerator, const mpz_class& divisor,
                           const reciprocal& inverse)
{
    mpz_class quotient, remainder;
    divide(quotient, remainder, numerator.get_mpz_t(), divisor, inverse, 1);
    mpz_class expected_quotient, expected_remainder;
    mpz_tdiv_qr(expected_quotient.get_mpz_t(), expected_remainder.get_mpz_t(),
                numerator.get_mpz_t(), divisor.get_mpz_t());
    ASSERT_EQ(quotient, expected_quotient) << numerator << " / " << divisor;
    ASSERT_EQ(remainder, expected_remainder) << numerator << " / " << divisor;
}

// Every numerator of short divisors, whose estimates reach every correction the division makes.
TEST(power_division, short_divisors_every_numerator)
{
    for (const unsigned long exponent : {1, 2, 3}) {
        mpz_class divisor;
        mpz_ui_pow_ui(divisor.get_mpz_t(), 5, exponent);
        const std::size_t bits = 2 * mpz_sizeinbase(divisor.get_mpz_t(), 2) + exponent;
        const reciprocal inverse = reciprocal_of(divisor, bits);
        for (unsigned long n = 0; n < (1ul << bits); ++n)
            expect_exact_division(n, divisor, inverse);
    }
}

// Long reciprocals, made by Newton's method from where GMP's division stops, are GMP's floor
// exactly: the smallest and largest divisors of their length (a power of two, all ones), a
// power of five and a random one, at one step of the method and at several, on one thread and two.
TEST(power_division, long_reciprocals_are_exact)
{
    struct length {
        std::size_t divisor_bits, numerator_bits;
    };
    for (const length l : {length{60'000, 120'000}, length{100'000, 230'001},
                           length{700'001, 1'400'002}, length{400'000, 1'500'000}}) {
        const std::size_t d = l.divisor_bits;
        mpz_class five;
        mpz_ui_pow_ui(five.get_mpz_t(), 5, static_cast<unsigned long>(d * 0.430676558));
        mpz_class random(random_text(d * 3 / 10, static_cast<unsigned>(d)), 10);
        random |= mpz_class(1) << (d - 1);
        random >>= mpz_sizeinbase(random.get_mpz_t(), 2) - d;
        const mpz_class divisors[] = {mpz_class(1) << (d - 1), (mpz_class(1) << d) - 1, five,
                                      random};
        for (const mpz_class& divisor : divisors) {
            mpz_class expected;
            const mpz_class power = mpz_class(1) << l.numerator_bits;
            mpz_tdiv_q(expected.get_mpz_t(), power.get_mpz_t(), divisor.get_mpz_t());
            for (const unsigned threads : {1u, 2u}) {
                const reciprocal inverse = reciprocal_of(divisor, l.numerator_bits, threads);
                ASSERT_TRUE(inverse.value == expected)
                    << d << " bits, " << l.numerator_bits << ", " << threads << " threads";
                EXPECT_EQ(inverse.divisor_bits, mpz_sizeinbase(divisor.get_mpz_t(), 2));
            }
        }
    }
}

// The powers of a conversion's schedule, by numerators next to multiples of them and the largest.
TEST(power_division, schedule_powers_next_to_multiples)
{
    const decimal_schedule schedule{GMP_NUMB_BITS, 4};
    const std::vector<mpz_class> powers = powers_of_five(schedule, 0, schedule.levels, 1);
    for (std::size_t level = 0; level < schedule.levels; ++level) {
        const mpz_class& divisor = powers[level];
        const std::size_t bits =
            2 * mpz_sizeinbase(divisor.get_mpz_t(), 2) + split_digits(schedule, level);
        const reciprocal inverse = reciprocal_of(divisor, bits);
        const mpz_class top = (mpz_class(1) << bits) - 1;
        const mpz_class random(random_text(bits * 3 / 10, static_cast<unsigned>(level)), 10);
        for (const mpz_class& quotient : {mpz_class(top / divisor), mpz_class(random / divisor)})
            for (const mpz_class& remainder : {mpz_class(0), mpz_class(1), mpz_class(divisor - 1)})
                if (quotient * divisor + remainder <= top)
                    expect_exact_division(quotient * divisor + remainder, divisor, inverse);
        expect_exact_division(top, divisor, inverse);
    }
}

} // namespace
