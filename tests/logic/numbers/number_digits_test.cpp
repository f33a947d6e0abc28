#include "random_digits.h"

#include "logic/numbers/number_digits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// GMP's own text: whole_form is no reference, it prints through the code under test.
std::string reference(const mpz_class& value)
{
    return value.get_str(10);
}

mpz_class power_of_ten(unsigned long exponent)
{
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, exponent);
    return power;
}

struct window {
    std::size_t from;
    std::size_t count;
};

// Every stretch of a short text, asked of one object in turn and each of a fresh object.
void expect_every_window(const mpz_class& value)
{
    const std::string text = reference(value);
    const number_digits shared(value);
    ASSERT_EQ(shared.size(), text.size()) << text;
    for (std::size_t from = 0; from <= text.size(); ++from)
        for (std::size_t count = 0; from + count <= text.size() + 1; ++count) {
            EXPECT_EQ(shared.stretch(from, count), text.substr(from, count))
                << text << " from " << from << " count " << count;
            EXPECT_EQ(number_digits(value).stretch(from, count), text.substr(from, count))
                << text << " from " << from << " count " << count << ", fresh";
        }
}

TEST(number_digits, every_stretch_of_short_numbers)
{
    std::vector<mpz_class> values = {0, 1, 9, 10, 11, 99, 100, 101};
    gmp_randclass random(gmp_randinit_default);
    random.seed(1);
    for (unsigned long digits = 1; digits <= 30; ++digits) {
        const mpz_class power = power_of_ten(digits);
        values.push_back(power - 1);
        values.push_back(power);
        values.push_back(power + 1);
        values.push_back(power_of_ten(digits - 1)
                         + random.get_z_range(9 * power_of_ten(digits - 1)));
    }
    for (const mpz_class& value : values) {
        expect_every_window(value);
        expect_every_window(-value);
    }
}

// Near a power of ten the leading bits cannot tell the length: 10^k - 1 and 10^k share all but
// the last of them. From one part in 2^64 to one in 2^20000 away, the approximation or else the
// exact comparison decides; the square of 10^k - 1 lies as close below 10^2k.
TEST(number_digits, length_near_powers_of_ten)
{
    for (unsigned long k = 1; k <= 400; ++k) {
        const mpz_class power = power_of_ten(k);
        for (const mpz_class& value : {mpz_class(power - 1), power, mpz_class(power + 1)}) {
            EXPECT_EQ(number_digits(value).size(), reference(value).size()) << value;
            EXPECT_EQ(number_digits(-value).size(), reference(value).size() + 1) << -value;
        }
    }
    for (unsigned long k : {2'000ul, 20'000ul, 1'000'000ul}) {
        const mpz_class power = power_of_ten(k);
        for (unsigned long below : {1ul, 20ul, 30ul, 400ul, 6'000ul, k}) {
            if (below > k)
                continue;
            const mpz_class step = power_of_ten(k - below);
            EXPECT_EQ(number_digits(power - step).size(), k) << "10^" << k << " - 10^" << k - below;
            EXPECT_EQ(number_digits(power + step).size(), k + 1)
                << "10^" << k << " + 10^" << k - below;
        }
        EXPECT_EQ(number_digits(-(power - 1)).size(), k + 1) << "-(10^" << k << " - 1)";
        const mpz_class nines = power - 1;
        EXPECT_EQ(number_digits(nines * nines).size(), 2 * k) << "(10^" << k << " - 1)^2";
    }
}

// GMP's estimate from the bit length is one too many for some lengths: every bit length up to
// a thousand digits, at both ends.
TEST(number_digits, length_at_every_bit_length)
{
    mpz_class power = 1;
    for (int bits = 1; bits <= 3'400; ++bits) {
        power <<= 1;
        for (const mpz_class& value : {mpz_class(power - 1), power})
            EXPECT_EQ(number_digits(value).size(), reference(value).size()) << value;
    }
}

TEST(number_digits, stretches_beyond_the_end)
{
    const number_digits digits(mpz_class(-12345));
    EXPECT_EQ(digits.stretch(6, 3), "");
    EXPECT_EQ(digits.stretch(4, std::string::npos), "45");
    EXPECT_EQ(digits.stretch(0, std::string::npos), "-12345");
    EXPECT_THROW(digits.stretch(7, 1), std::out_of_range);
    EXPECT_EQ(digits.value(), -12345);
}

// A stretch is quick where its digits are made, or where making them divides no long number:
// the start of any number, anywhere in a short one; not the middle or end of a long one until
// a stretch nearby has been made.
TEST(number_digits, knows_which_stretches_are_quick)
{
    for (const bool negative : {false, true}) {
        mpz_class value(random_text(800'000, 3), 10);
        if (negative)
            value = -value;
        const number_digits digits(value);
        const std::size_t n = digits.size();
        EXPECT_TRUE(digits.quick(0, 600));
        EXPECT_TRUE(digits.quick(n, 10)); // nothing to make
        EXPECT_FALSE(digits.quick(n / 2, 600));
        EXPECT_FALSE(digits.quick(n - 600, 600));
        digits.stretch(n / 2, 600);
        EXPECT_TRUE(digits.quick(n / 2, 600));
        EXPECT_TRUE(digits.quick(n / 2 + 100, 300));
        EXPECT_FALSE(digits.quick(n - 600, 600));

        const number_digits short_one(mpz_class(value.get_str().substr(0, 50'000)));
        EXPECT_TRUE(short_one.quick(25'000, 600));
        EXPECT_TRUE(short_one.quick(short_one.size() - 600, 600));
    }
}

// A digit after a number whose digits were made at its start, end and middle: the digits kept
// from before must be the new number's, at every length the parts were cut at.
TEST(number_digits, a_digit_more_keeps_what_was_made)
{
    for (const bool negative : {false, true}) {
        for (const std::size_t length : {5, 300, 5000, 200'000}) {
            mpz_class value(random_text(length, unsigned(length)), 10);
            if (negative)
                value = -value;
            auto digits = std::make_unique<const number_digits>(value);
            for (unsigned digit : {7u, 0u, 9u, 3u}) {
                const std::size_t size = digits->size();
                digits->stretch(0, 40);
                digits->stretch(size > 300 ? size - 300 : 0, 300);
                digits->stretch(size / 2, 100);
                mpz_class next = value * 10;
                next += negative ? -int(digit) : int(digit);
                auto more = std::make_unique<const number_digits>(*digits, next, digit);
                const std::string text = reference(next);
                ASSERT_EQ(more->size(), text.size());
                const std::size_t n = text.size();
                for (const window w : {window{0, 50}, window{n > 301 ? n - 301 : 0, 301},
                                       window{n / 2, 90}, window{0, n}})
                    ASSERT_EQ(more->stretch(w.from, w.count), text.substr(w.from, w.count))
                        << "length " << length << " digit " << digit << " from " << w.from;
                value = next;
                digits = std::move(more);
            }
        }
    }
}

// A part of a long number is cut from it by a remainder taken in pieces, one for each core of
// the machine: every count of pieces, on any machine, and lengths in limbs that leave each count
// an uneven last piece (a prime beyond them all among them), at and above the length from which
// a remainder is cut in pieces, 16,384 limbs. The moduli are those of the parts a stretch near
// the end takes, 5^k·2^s.
TEST(number_digits, a_part_cut_in_pieces_is_the_remainder)
{
    gmp_randclass random(gmp_randinit_default);
    random.seed(5);
    for (const std::size_t limbs : {16'384, 16'385, 16'399, 16'411, 3 * 16'384 + 1}) {
        mpz_class x = random.get_z_bits(limbs * GMP_NUMB_BITS);
        mpz_setbit(x.get_mpz_t(), limbs * GMP_NUMB_BITS - 1);
        for (const unsigned long k : {64ul, 256ul}) {
            mpz_class m;
            mpz_ui_pow_ui(m.get_mpz_t(), 5, k);
            m <<= 37;
            mpz_class expected;
            mpz_tdiv_r(expected.get_mpz_t(), x.get_mpz_t(), m.get_mpz_t());
            for (const std::size_t pieces : {1, 2, 3, 4, 5, 7, 8, 15, 16, 24})
                EXPECT_EQ(part_remainder(x.get_mpz_t(), m, pieces), expected)
                    << limbs << " limbs, modulo 5^" << k << "·2^37, " << pieces << " pieces";
        }
    }
}

// The shapes of long numbers whose digits are hardest to make: random, and with a long run of
// zeros or nines, where the leading bits leave the last digit of a stretch undecided.
enum class shape { random, power, below_power, above_power, zeros_inside, nines_inside };

struct long_case {
    const char* name;
    shape kind;
    std::size_t digits;
    bool negative;
    std::size_t step; // of the stretches that cover the text, 0 for none
};

void PrintTo(const long_case& c, std::ostream* os)
{
    *os << c.name;
}

struct long_number_text {
    mpz_class value;
    std::string text;
};

long_number_text make(const long_case& c)
{
    mpz_class value;
    std::string text;
    switch (c.kind) {
    case shape::random:
        text = random_text(c.digits, static_cast<unsigned>(c.digits));
        value = mpz_class(text, 10);
        break;
    case shape::power:
        value = power_of_ten(c.digits - 1);
        break;
    case shape::below_power:
        value = power_of_ten(c.digits) - 1;
        break;
    case shape::above_power:
        value = power_of_ten(c.digits - 1) + 1;
        break;
    case shape::zeros_inside:
    case shape::nines_inside: {
        // A tenth of random digits, then zeros (or nines), then 300 random digits.
        const std::size_t head = c.digits / 10;
        value = mpz_class(random_text(head, 7), 10) * power_of_ten(c.digits - head);
        if (c.kind == shape::zeros_inside)
            value += mpz_class(random_text(300, 8), 10);
        else
            value -= mpz_class(random_text(300, 8), 10);
        break;
    }
    }
    if (c.negative)
        value = -value;
    // The random text is known; the others are printed by GMP.
    if (text.empty())
        text = reference(value);
    else if (c.negative)
        text.insert(0, "-");
    return {value, text};
}

// What a field asks for in a long text, in the order a scrolling field would: the start and
// the sign, the end, a third and the middle, a little way either side of each and back. Fewer
// of them in a text of a million digits or more, where each far jump costs a division.
std::vector<window> scrolling_windows(std::size_t size)
{
    const bool huge = size >= 1'000'000;
    std::vector<window> windows;
    const auto add = [&](long long from, std::size_t count) {
        windows.push_back({static_cast<std::size_t>(std::clamp<long long>(from, 0, size)), count});
    };
    const std::vector<std::size_t> counts =
        huge ? std::vector<std::size_t>{55, 1000} : std::vector<std::size_t>{1, 55, 256, 1000};
    const std::vector<long long> shifts =
        huge ? std::vector<long long>{0, -300, 300, 3'000, -3'000}
             : std::vector<long long>{0, -300, 300, 5'000, -5'000, 20'000, -20'000};
    for (const std::size_t count : counts) {
        for (const long long from : {0, 1, 2, 300, 20'000, 1})
            add(from, count);
        for (const std::size_t back : {count, count + 1, count + 300, count + 3'000, count})
            add(static_cast<long long>(size) - static_cast<long long>(back), count);
        for (const std::size_t at : {size / 3, size / 2}) {
            for (const long long shift : shifts)
                add(static_cast<long long>(at) + shift, count);
            add(static_cast<long long>(at), count);
        }
    }
    add(static_cast<long long>(size) - 1, 10);
    add(static_cast<long long>(size), 10);
    return windows;
}

class long_number : public testing::TestWithParam<long_case> {};

TEST_P(long_number, stretches_are_the_text)
{
    const long_case& c = GetParam();
    const auto [value, text] = make(c);
    const number_digits shared(value);
    ASSERT_EQ(shared.size(), text.size());

    for (const window& w : scrolling_windows(text.size()))
        ASSERT_EQ(shared.stretch(w.from, w.count), text.substr(w.from, w.count))
            << "from " << w.from << " count " << w.count;
    // The first stretch of a number, with nothing made before it.
    for (std::size_t from :
         {std::size_t{0}, text.size() / 2, text.size() - std::min<std::size_t>(text.size(), 512)})
        EXPECT_EQ(number_digits(value).stretch(from, 512), text.substr(from, 512))
            << "from " << from << ", fresh";

    if (c.step > 0) {
        const number_digits covering(value);
        std::string joined;
        for (std::size_t from = 0; from < text.size(); from += c.step)
            joined += covering.stretch(from, c.step);
        EXPECT_TRUE(joined == text) << "the stretches of " << c.step << " differ from the text";
    }
}

const long_case long_cases[] = {
    {"random_300", shape::random, 300, false, 7},
    {"random_5000", shape::random, 5'000, true, 333},
    {"random_past_the_longest_head", shape::random, 16'385, false, 1'000},
    {"random_20000", shape::random, 20'000, true, 4'096},
    {"random_100000", shape::random, 100'000, false, 997},
    {"negative_random_100000", shape::random, 100'000, true, 4'096},
    {"random_million", shape::random, 1'000'000, true, 0},
    {"random_ten_million", shape::random, 10'000'000, false, 0},
    {"power_5000", shape::power, 5'000, false, 333},
    {"power_100000", shape::power, 100'000, true, 4'096},
    {"power_million", shape::power, 1'000'000, false, 0},
    {"nines_5000", shape::below_power, 5'000, true, 333},
    {"nines_100000", shape::below_power, 100'000, false, 4'096},
    {"above_power_100000", shape::above_power, 100'000, false, 4'096},
    {"zeros_inside_20000", shape::zeros_inside, 20'000, false, 1'000},
    {"zeros_inside_100000", shape::zeros_inside, 100'000, true, 4'096},
    {"nines_inside_20000", shape::nines_inside, 20'000, true, 1'000},
    {"nines_inside_million", shape::nines_inside, 1'000'000, false, 0},
};

INSTANTIATE_TEST_SUITE_P(number_digits, long_number, testing::ValuesIn(long_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
