#include "logic/number_rule.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

struct accepted {
    const char* text;
    const char* value;
};

void PrintTo(const accepted& a, std::ostream* os)
{
    *os << testing::PrintToString(a.text);
}

const accepted accepted_texts[] = {
    {"0", "0"},
    {"7", "7"},
    {"007", "7"},
    {"+12", "12"},
    {"-21", "-21"},
    {"-0", "0"},
    {"  12  ", "12"},
    {"\t\n12\r\v\f", "12"},
    {"\u00a012\u3000", "12"}, // no-break space, ideographic space
    {"\u2003-5\u2028", "-5"}, // em space, line separator
    {"1_000_000", "1000000"},
    {"-1_2", "-12"},
    {"\u0663\u0664", "34"},         // Arabic-Indic digits
    {"\u0967\u0966", "10"},         // Devanagari digits
    {"\uff19\uff18", "98"},         // fullwidth digits
    {"1\u0662_\u09e9", "123"},      // mixed scripts across an underscore
    {"\U0001d7d8\U0001d7dd", "5"},  // mathematical double-struck 0 and 5, outside the BMP
    {"\U000104a1\U000104a2", "12"}, // Osmanya digits, outside the BMP
    {"123456789012345678901234567890", "123456789012345678901234567890"},
};

class accepted_text : public testing::TestWithParam<accepted> {};

TEST_P(accepted_text, reads_as_its_value)
{
    EXPECT_EQ(read_whole_number(GetParam().text), mpz_class(GetParam().value));
}

INSTANTIATE_TEST_SUITE_P(number_rule, accepted_text, testing::ValuesIn(accepted_texts));

const char* const rejected_texts[] = {
    "",
    "   ",
    "+",
    "-",
    "- 5",
    "+-5",
    "--5",
    "5-",
    "1 2",
    "2.5",
    "2.0",
    ".5",
    "1e5",
    "1E5",
    "0x1f",
    "abc",
    "12a",
    "_1",
    "1_",
    "1__0",
    "-_1",
    "1_ 2",
    "\u00b2",   // superscript two: a digit, but not a decimal digit
    "\u2460",   // circled one
    "\u216b",   // Roman numeral twelve
    "\u4e09",   // CJK three
    "1\u200b2", // zero-width space is not white space
    "\u00bd",   // one half
    "1\x80",    // broken UTF-8
    "\xff",
    "\xf0\x9d\x9f", // truncated four-byte sequence
};

class rejected_text : public testing::TestWithParam<const char*> {};

TEST_P(rejected_text, is_not_a_whole_number)
{
    EXPECT_THROW(read_whole_number(GetParam()), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(number_rule, rejected_text, testing::ValuesIn(rejected_texts));

TEST(number_rule, embedded_nul_is_rejected)
{
    EXPECT_THROW(read_whole_number(std::string{'1', '\0', '2'}), std::invalid_argument);
}

TEST(number_rule, reads_a_million_digits)
{
    std::string text(1'000'000, '9');
    text.insert(0, "-");
    mpz_class expected;
    mpz_ui_pow_ui(expected.get_mpz_t(), 10, 1'000'000);
    EXPECT_EQ(read_whole_number(text), mpz_class(1 - expected));
}

TEST(number_rule, failure_quotes_only_the_start_of_the_text)
{
    const std::string text = std::string(1'000'000, '1') + "x";
    try {
        read_whole_number(text);
        FAIL() << "no failure";
    } catch (const std::invalid_argument& failure) {
        const std::string what = failure.what();
        EXPECT_LT(what.size(), 80u);
        EXPECT_NE(what.find("not a whole number"), std::string::npos);
        EXPECT_NE(what.find("11111"), std::string::npos);
    }
}

TEST(number_rule, failure_stays_on_one_line_and_cuts_between_characters)
{
    const std::string text = "\n\u0663\u0663\u0663\u0663\u0663\u0663\u0663\u0663\u0663\u0663"
                             "\u0663\u0663\u0663\u0663\u0663\u0663\u0663\u0663\u0663\u0663\u0663x";
    try {
        read_whole_number(text);
        FAIL() << "no failure";
    } catch (const std::invalid_argument& failure) {
        const std::string what = failure.what();
        EXPECT_EQ(what.find('\n'), std::string::npos);
        EXPECT_NE(what.find("\u0663...\""), std::string::npos) << what;
    }
}

} // namespace
