#include "fake_display.h"

#include "logic/handlers.h"
#include "logic/result_size.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

// A whole number of exactly the given number of bits, negative when asked: only its size counts.
mpz_class of_bits(std::size_t bits, bool negative = false)
{
    mpz_class value;
    mpz_setbit(value.get_mpz_t(), bits - 1);
    return negative ? mpz_class(-value) : value;
}

// Operands by their size in bits, negative below zero; the numbers are made in the test.
struct size_case {
    const char* name;
    operation_name operation;
    long long first_bits;
    long long second_bits;
    bool refused;
};

void PrintTo(const size_case& c, std::ostream* os)
{
    *os << c.name;
}

constexpr long long most = max_result_bits;

const size_case size_cases[] = {
    {"sum_up_to_the_bound", operation_name::add, most - 1, 1, false},
    {"sum_beyond_the_bound", operation_name::add, most, 1, true},
    {"sum_with_the_long_one_second", operation_name::add, 2, -most, true},
    // From the sizes only: the difference would be zero, but the operands allow a long one.
    {"difference_of_equals_beyond", operation_name::minus, most, most, true},
    {"difference_up_to_the_bound", operation_name::minus, -(most - 1), most - 1, false},
    {"product_up_to_the_bound", operation_name::multiply, -most / 2, most / 2, false},
    {"product_beyond_the_bound", operation_name::multiply, most / 2, most / 2 + 1, true},
    {"product_of_short_and_long", operation_name::multiply, 2, most - 1, true},
    {"quotient_is_never_refused", operation_name::division, most + 64, 1, false},
};

class result_size : public testing::TestWithParam<size_case> {};

TEST_P(result_size, refused_from_the_operands_sizes)
{
    const size_case& c = GetParam();
    const mpz_class first = of_bits(std::llabs(c.first_bits), c.first_bits < 0);
    const mpz_class second = of_bits(std::llabs(c.second_bits), c.second_bits < 0);
    if (c.refused)
        EXPECT_THROW(check_result_size(c.operation, first, second), std::length_error);
    else
        EXPECT_NO_THROW(check_result_size(c.operation, first, second));
}

INSTANTIATE_TEST_SUITE_P(handlers, result_size, testing::ValuesIn(size_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused "=" is a failed press: it changes nothing, and says why in one line.
TEST(result_size, refused_equal_changes_nothing)
{
    fake_display display;
    calculator_state calc{display};
    button_click(calc, 2);
    button_multiply(calc);
    const mpz_class first_num = of_bits(max_result_bits);
    calc.first_num = first_num;
    button_click(calc, 3);
    try {
        button_equal(calc);
        FAIL() << "the press did not fail";
    } catch (const std::length_error& failure) {
        const std::string said = failure.what();
        EXPECT_NE(said.find("too long"), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), std::string::npos);
    }
    EXPECT_EQ(display.shown, "3");
    EXPECT_EQ(calc.first_num, first_num);
    EXPECT_EQ(calc.operation, operation_name::multiply);
}

} // namespace
