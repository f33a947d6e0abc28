#include "logic/result_form.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace {

struct form {
    double value;
    const char* shown;
};

void PrintTo(const form& f, std::ostream* os)
{
    *os << f.shown;
}

const form quotient_forms[] = {
    {0.0, "0.0"},
    {-0.0, "-0.0"},
    {2.0, "2.0"},
    {-2.5, "-2.5"},
    {0.25, "0.25"},
    {100.0, "100.0"},
    {123.456, "123.456"},
    {0.1, "0.1"},
    {0.0001, "0.0001"},
    {0.00012, "0.00012"},
    {0.00001, "1e-5"},
    {0.000015, "1.5e-5"},
    {-0.000015, "-1.5e-5"},
    {1e16, "10000000000000000.0"},
    {1.5e16, "15000000000000000.0"},
    {9999999999999998.0, "9999999999999998.0"},
    {1e17, "1e+17"},
    {1.25e17, "1.25e+17"},
    {1e22, "1e+22"},
    {1e100, "1e+100"},
    {1e-100, "1e-100"},
    {DBL_MAX, "1.7976931348623157e+308"},
    {DBL_MIN, "2.2250738585072014e-308"},
    {DBL_TRUE_MIN, "5e-324"},
    {-DBL_TRUE_MIN, "-5e-324"},
    {0.3333333333333333, "0.3333333333333333"},
};

class quotient_form_case : public testing::TestWithParam<form> {};

TEST_P(quotient_form_case, is_shortest_with_a_point_or_an_exponent)
{
    EXPECT_EQ(quotient_form(GetParam().value), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(result_form, quotient_form_case, testing::ValuesIn(quotient_forms));

TEST(result_form, whole_numbers_are_plain_decimal)
{
    EXPECT_EQ(whole_form(0), "0");
    EXPECT_EQ(whole_form(-21), "-21");
    EXPECT_EQ(whole_form(mpz_class("-123456789012345678901234567890")),
              "-123456789012345678901234567890");
}

TEST(result_form, a_million_digit_whole_number)
{
    mpz_class value;
    mpz_ui_pow_ui(value.get_mpz_t(), 10, 1'000'000);
    const std::string shown = whole_form(value);
    EXPECT_EQ(shown.size(), 1'000'001u);
    EXPECT_EQ(shown.find_first_not_of('0', 1), std::string::npos);
    EXPECT_EQ(shown[0], '1');
}

} // namespace
