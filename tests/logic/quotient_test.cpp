#include "logic/quotient.h"
#include "logic/result_form.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

mpz_class power_of_two(unsigned long exponent)
{
    mpz_class value;
    mpz_ui_pow_ui(value.get_mpz_t(), 2, exponent);
    return value;
}

mpz_class power_of_ten(unsigned long exponent)
{
    mpz_class value;
    mpz_ui_pow_ui(value.get_mpz_t(), 10, exponent);
    return value;
}

// DBL_MAX as a whole number, and half a unit in its last place.
const mpz_class largest = (power_of_two(53) - 1) * power_of_two(971);
const mpz_class half_ulp_of_largest = power_of_two(970);

struct division {
    const char* name;
    mpz_class dividend;
    mpz_class divisor;
    const char* shown;
};

void PrintTo(const division& d, std::ostream* os)
{
    *os << d.shown;
}

const division divisions[] = {
    {"seven_halves", 7, 2, "3.5"},
    {"four_halves", 4, 2, "2.0"},
    {"quarter", 1, 4, "0.25"},
    {"third", 1, 3, "0.3333333333333333"},
    {"two_thirds", 2, 3, "0.6666666666666666"},
    {"negative_dividend", -7, 2, "-3.5"},
    {"negative_divisor", 7, -2, "-3.5"},
    {"both_negative", -7, -2, "3.5"},
    {"zero", 0, 5, "0.0"},
    {"zero_by_negative", 0, -5, "-0.0"},
    {"ten_thousandth", 1, power_of_ten(4), "0.0001"},
    {"hundred_thousandth", 1, power_of_ten(5), "1e-5"},
    {"one_and_a_half_hundred_thousandths", 3, 2 * power_of_ten(5), "1.5e-5"},
    {"ten_to_the_sixteenth", power_of_ten(16), 1, "10000000000000000.0"},
    {"ten_to_the_seventeenth", power_of_ten(17), 1, "1e+17"},
    {"seventeen_digits", mpz_class("12345678901234567"), 1, "12345678901234568.0"},
    {"seventeen_digits_and_a_fraction", mpz_class("123456789012345678"), 10, "12345678901234568.0"},
    {"two_to_the_sixtieth", power_of_two(60), 1, "1.152921504606847e+18"},
    {"operands_beyond_any_double", power_of_ten(400) + 1, power_of_ten(399), "10.0"},
    // Ties between two doubles go to the even one.
    {"tie_down_to_even", power_of_two(53) + 1, 1, "9007199254740992.0"},
    {"tie_up_to_even", power_of_two(53) + 3, 1, "9007199254740996.0"},
    {"tie_through_division", power_of_two(54) + 2, 2, "9007199254740992.0"},
    {"just_above_a_tie", 2 * power_of_two(53) + 3, 2, "9007199254740994.0"},
    // Subnormals, rounded once: rounding to 53 bits first would land on the tie and then go
    // the wrong way.
    {"smallest_subnormal", 1, power_of_two(1074), "5e-324"},
    {"half_the_smallest_is_a_tie_to_zero", 1, power_of_two(1075), "0.0"},
    {"just_above_half_the_smallest", power_of_two(60) + 1, power_of_two(1135), "5e-324"},
    {"just_below_one_and_a_half_smallest", 3 * power_of_two(60) - 1, power_of_two(1135), "5e-324"},
    {"one_and_a_half_smallest_ties_to_even", 3, power_of_two(1075), "1e-323"},
    {"largest_subnormal", power_of_two(52) - 1, power_of_two(1074), "2.225073858507201e-308"},
    {"smallest_normal", 1, power_of_two(1022), "2.2250738585072014e-308"},
    {"underflow_keeps_the_sign", -1, power_of_two(1100), "-0.0"},
    // The top of the range: up to just below the tie with 2^1024 the quotient is DBL_MAX.
    {"largest_double", largest, 1, "1.7976931348623157e+308"},
    {"just_below_the_overflow_tie", largest + half_ulp_of_largest - 1, 1,
     "1.7976931348623157e+308"},
    {"negative_largest", -2 * largest - 1, 2, "-1.7976931348623157e+308"},
};

class division_case : public testing::TestWithParam<division> {};

TEST_P(division_case, shows_the_nearest_double)
{
    const division& d = GetParam();
    EXPECT_EQ(quotient_form(quotient(d.dividend, d.divisor)), d.shown);
}

INSTANTIATE_TEST_SUITE_P(quotient, division_case, testing::ValuesIn(divisions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(quotient, zero_divisor_fails)
{
    EXPECT_THROW(quotient(7, 0), std::domain_error);
    EXPECT_THROW(quotient(0, 0), std::domain_error);
}

TEST(quotient, rounding_beyond_the_largest_double_fails)
{
    EXPECT_THROW(quotient(largest + half_ulp_of_largest, 1), std::overflow_error);
    EXPECT_THROW(quotient(-largest - half_ulp_of_largest, 1), std::overflow_error);
    EXPECT_THROW(quotient(power_of_ten(309), 1), std::overflow_error);
    EXPECT_THROW(quotient(power_of_ten(100'000), 3), std::overflow_error);
}

TEST(quotient, leaves_the_mpfr_exponent_range_as_it_was)
{
    const mpfr_exp_t emin = mpfr_get_emin();
    const mpfr_exp_t emax = mpfr_get_emax();
    quotient(1, power_of_two(1074));
    EXPECT_EQ(mpfr_get_emin(), emin);
    EXPECT_EQ(mpfr_get_emax(), emax);
}

// Random operands of up to a few thousand bits reach every range of doubles: each quotient
// must lie no further from the exact quotient than either neighbouring double, an exact tie
// going to the even one, and its text must read back as the same double.
TEST(quotient, random_operands_round_to_nearest_and_read_back)
{
    gmp_randclass random(gmp_randinit_default);
    random.seed(20261216);
    const mpq_class beyond_largest(largest + half_ulp_of_largest);
    for (int trial = 0; trial < 20000; ++trial) {
        const unsigned long dividend_bits = mpz_class(random.get_z_range(2300)).get_ui() + 1;
        const unsigned long divisor_bits = mpz_class(random.get_z_range(2300)).get_ui() + 1;
        mpz_class dividend = random.get_z_bits(dividend_bits);
        mpz_class divisor = random.get_z_bits(divisor_bits) + 1;
        if (trial % 2)
            dividend = -dividend;
        mpq_class exact(dividend, divisor);
        exact.canonicalize();
        SCOPED_TRACE(testing::Message() << "dividend bits " << dividend_bits << ", divisor bits "
                                        << divisor_bits << ", trial " << trial);
        double d = 0;
        try {
            d = quotient(dividend, divisor);
        } catch (const std::overflow_error&) {
            EXPECT_GE(abs(exact), beyond_largest);
            continue;
        }
        const double down = std::nextafter(d, -INFINITY);
        const double up = std::nextafter(d, INFINITY);
        const mpq_class low_tie =
            std::isinf(down) ? mpq_class(-beyond_largest) : mpq_class((mpq_class(down) + d) / 2);
        const mpq_class high_tie =
            std::isinf(up) ? beyond_largest : mpq_class((mpq_class(up) + d) / 2);
        if ((std::bit_cast<std::uint64_t>(d) & 1) == 0) {
            EXPECT_GE(exact, low_tie);
            EXPECT_LE(exact, high_tie);
        } else {
            EXPECT_GT(exact, low_tie);
            EXPECT_LT(exact, high_tie);
        }
        if (d == 0) {
            EXPECT_EQ(std::signbit(d), dividend < 0);
        }

        const std::string text = quotient_form(d);
        const double read_back = std::strtod(text.c_str(), nullptr);
        EXPECT_EQ(read_back, d) << text;
        EXPECT_EQ(std::signbit(read_back), std::signbit(d)) << text;
    }
}

} // namespace
