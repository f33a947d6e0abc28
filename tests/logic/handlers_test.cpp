#include "fake_display.h"

#include "logic/handlers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A press is a button label ("7", "+", "Clear", "=") or "type:" and text the user types at
// the end of the field. A press that fails is left as it is, as the window does.
void press(calculator_state& calc, const std::string& key)
{
    if (key.starts_with("type:")) {
        static_cast<fake_display&>(calc.e).type(key.substr(5));
    } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
        button_click(calc, key[0] - '0');
    } else if (key == "+") {
        button_plus(calc);
    } else if (key == "-") {
        button_minus(calc);
    } else if (key == "*") {
        button_multiply(calc);
    } else if (key == "/") {
        button_division(calc);
    } else if (key == "Clear") {
        button_clear(calc);
    } else if (key == "=") {
        button_equal(calc);
    } else {
        ADD_FAILURE() << "no such key in the test: " << key;
    }
}

struct scenario {
    const char* name;
    std::vector<std::string> presses;
    const char* shown;
};

void PrintTo(const scenario& s, std::ostream* os)
{
    *os << '"' << s.shown << '"';
}

const scenario scenarios[] = {
    {"digits_append", {"1", "2", "3"}, "123"},
    {"leading_zeros_stay", {"0", "0", "7"}, "007"},
    {"plus", {"7", "+", "5", "="}, "12"},
    {"second_equal_reapplies", {"7", "+", "5", "=", "="}, "19"},
    {"three_equals", {"5", "+", "3", "=", "=", "="}, "18"},
    {"minus_repeats_on_the_display", {"1", "0", "-", "3", "=", "="}, "3"},
    {"minus_third_equal", {"1", "0", "-", "3", "=", "=", "="}, "7"},
    {"negative_difference", {"3", "-", "5", "="}, "-2"},
    {"digit_after_negative_result", {"3", "-", "5", "=", "1"}, "-21"},
    {"digits_after_a_result", {"6", "*", "7", "=", "0", "9", "+", "1", "="}, "4210"},
    {"digit_after_a_zero_result", {"4", "-", "4", "=", "7", "+", "1", "="}, "8"},
    {"zero_result_then_digit_is_text", {"4", "-", "4", "=", "7"}, "07"},
    {"typing_after_a_result", {"6", "*", "7", "=", "type:5", "+", "1", "="}, "426"},
    {"negative_display_is_an_operand", {"3", "-", "5", "=", "1", "+", "1", "="}, "-20"},
    {"times", {"1", "2", "*", "1", "2", "="}, "144"},
    {"operator_press_empties_the_display", {"1", "2", "*"}, ""},
    {"no_chaining", {"2", "+", "3", "+", "4", "="}, "7"},
    {"clear_keeps_the_pending_operation", {"5", "+", "Clear", "2", "="}, "7"},
    {"clear_empties", {"4", "2", "Clear"}, ""},
    {"failed_operator_keeps_the_pending_one", {"5", "+", "-", "3", "="}, "8"},
    {"leading_zeros_read", {"0", "0", "7", "+", "1", "="}, "8"},
    {"digit_after_result", {"5", "+", "3", "=", "1"}, "81"},
    {"digit_after_quotient", {"5", "/", "2", "=", "1"}, "2.51"},
    {"seven_halves", {"7", "/", "2", "="}, "3.5"},
    {"four_halves", {"4", "/", "2", "="}, "2.0"},
    {"operator_after_quotient_fails", {"7", "/", "2", "=", "+"}, "3.5"},
    {"equal_after_quotient_fails", {"7", "/", "2", "=", "="}, "3.5"},
    {"clear_after_quotient", {"7", "/", "2", "=", "Clear", "4", "="}, "1.75"},
    {"division_by_zero_leaves_the_zero", {"7", "/", "0", "="}, "0"},
    {"zero_quotient", {"0", "/", "5", "="}, "0.0"},
    {"negative_zero_quotient", {"0", "/", "type:-5", "="}, "-0.0"},
    {"equal_before_any_operator", {"4", "="}, "4"},
    {"typed_negative", {"type:-5", "+", "8", "="}, "3"},
    {"typed_with_blanks", {"type: 12 ", "+", "1", "="}, "13"},
    {"typed_decimal_fails", {"type:1.5", "+"}, "1.5"},
    {"typed_other_script", {"type:\u0663", "*", "type:\u0664", "="}, "12"},
    {"typed_underscores", {"type:1_000", "+", "1", "="}, "1001"},
    {"twenty_digit_product",
     {"type:12345678901234567890", "*", "type:98765432109876543210", "="},
     "1219326311370217952237463801111263526900"},
    {"twenty_digit_product_of_39_digits",
     {"type:10000000000000000000", "*", "type:10000000000000000000", "="},
     "100000000000000000000000000000000000000"},
};

class press_sequence : public testing::TestWithParam<scenario> {};

// Once on a field of text alone and once on one that keeps the numbers it is given: the number
// it holds must read, and take digits, as its text would.
TEST_P(press_sequence, shows)
{
    for (const bool keeps_numbers : {false, true}) {
        fake_display display(keeps_numbers);
        calculator_state calc{display};
        for (const std::string& key : GetParam().presses) {
            try {
                press(calc, key);
            } catch (const std::exception&) {
            }
            if (display.held) {
                ASSERT_EQ(display.held->get_str(), display.shown) << "after " << key;
            }
        }
        EXPECT_EQ(display.shown, GetParam().shown) << "keeping numbers: " << keeps_numbers;
    }
}

INSTANTIATE_TEST_SUITE_P(handlers, press_sequence, testing::ValuesIn(scenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// A press that fails throws, and leaves the display and both stored values as they were.
struct failing_press {
    const char* name;
    std::vector<std::string> before;
    std::string key;
    const char* says;
};

void PrintTo(const failing_press& f, std::ostream* os)
{
    *os << f.key;
}

const failing_press failing_presses[] = {
    {"equal_with_nothing_pending", {"4"}, "=", "no operation pending"},
    {"operator_on_empty_display", {"5", "+"}, "-", "not a whole number"},
    {"operator_on_blank_display", {"5", "+", "type:  "}, "*", "not a whole number"},
    {"operator_on_a_quotient", {"7", "/", "2", "="}, "+", "not a whole number"},
    {"equal_on_a_quotient", {"7", "/", "2", "="}, "=", "not a whole number"},
    {"equal_on_text", {"7", "+", "type:x"}, "=", "not a whole number"},
    {"equal_on_empty_display", {"7", "*"}, "=", "not a whole number"},
    {"division_by_zero", {"7", "/", "0"}, "=", "division by zero"},
    {"division_by_typed_zero", {"7", "/", "type:-0_0"}, "=", "division by zero"},
    {"quotient_too_large", {"type:1" + std::string(400, '0'), "/", "3"}, "=", "too large"},
};

class failed_press : public testing::TestWithParam<failing_press> {};

TEST_P(failed_press, changes_nothing)
{
    fake_display display(true);
    calculator_state calc{display};
    for (const std::string& key : GetParam().before)
        press(calc, key);
    const std::string shown = display.shown;
    const mpz_class first_num = calc.first_num;
    const std::optional<operation_name> operation = calc.operation;

    try {
        press(calc, GetParam().key);
        FAIL() << "the press did not fail";
    } catch (const std::exception& failure) {
        EXPECT_NE(std::string(failure.what()).find(GetParam().says), std::string::npos)
            << failure.what();
    }
    EXPECT_EQ(display.shown, shown);
    EXPECT_EQ(calc.first_num, first_num);
    EXPECT_EQ(calc.operation, operation);
}

INSTANTIATE_TEST_SUITE_P(handlers, failed_press, testing::ValuesIn(failing_presses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(handlers, operator_press_stores_both_values)
{
    fake_display display;
    calculator_state calc{display};
    EXPECT_FALSE(calc.operation.has_value());
    const std::pair<void (*)(calculator_state&), operation_name> operators[] = {
        {button_plus, operation_name::add},
        {button_minus, operation_name::minus},
        {button_multiply, operation_name::multiply},
        {button_division, operation_name::division},
    };
    int shown = 1;
    for (const auto& [handler, name] : operators) {
        display.shown = std::to_string(-++shown);
        handler(calc);
        EXPECT_EQ(calc.first_num, -shown);
        EXPECT_EQ(calc.operation, name);
        EXPECT_EQ(display.shown, "");
    }
}

TEST(handlers, hundred_thousand_digit_product_is_exact)
{
    // (10^n - 1)^2 = 10^2n - 2 * 10^n + 1: n-1 nines, an eight, n-1 zeros, a one.
    const std::size_t n = 100'000;
    const std::string nines(n, '9');
    fake_display display;
    calculator_state calc{display};
    display.shown = nines;
    button_multiply(calc);
    display.shown = nines;
    button_equal(calc);
    EXPECT_EQ(display.shown, std::string(n - 1, '9') + "8" + std::string(n - 1, '0') + "1");
}

TEST(handlers, digit_appends_to_a_million_digit_display)
{
    fake_display display;
    calculator_state calc{display};
    display.shown = std::string(1'000'000, '7');
    button_click(calc, 3);
    EXPECT_EQ(display.shown.size(), 1'000'001u);
    EXPECT_EQ(display.shown.back(), '3');
}

} // namespace
