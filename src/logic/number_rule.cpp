// Reading display text as a whole number.
#include "logic/number_rule.h"

#include "logic/numbers/decimal_conversion.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <stdexcept>
#include <string>

namespace {

// The failure quotes only the start of the text: the display may hold a million characters.
std::string describe(std::string_view text)
{
    if (text.empty())
        return "not a whole number: the display is empty";
    constexpr int shown_code_points = 20;
    std::string quoted;
    std::size_t at = 0;
    const std::size_t length = text.size();
    for (int n = 0; n < shown_code_points && at < length; ++n) {
        const std::size_t start = at;
        UChar32 c;
        U8_NEXT(text.data(), at, length, c);
        if (c < 0 || u_iscntrl(c))
            quoted += '?';
        else
            quoted.append(text.substr(start, at - start));
    }
    return "not a whole number: \"" + quoted + (at < length ? "...\"" : "\"");
}

// ASCII first: a display of plain digits should not cost a property look-up per character.
int digit_value(UChar32 c)
{
    if (c < 0x80)
        return c >= '0' && c <= '9' ? c - '0' : -1;
    return u_charType(c) == U_DECIMAL_DIGIT_NUMBER ? u_charDigitValue(c) : -1;
}

bool is_white_space(UChar32 c)
{
    if (c < 0x80)
        return c == ' ' || (c >= '\t' && c <= '\r');
    return u_isUWhiteSpace(c);
}

} // namespace

mpz_class read_whole_number(std::string_view text)
{
    enum class state { leading_space, after_sign, in_digits, after_underscore, trailing_space };
    state s = state::leading_space;
    bool negative = false;
    std::string digits; // plain ASCII, so GMP reads only what the rule allows
    digits.reserve(text.size());

    // Offsets of the full width: a text may be longer than 2^31 bytes.
    std::size_t at = 0;
    const std::size_t length = text.size();
    while (at < length) {
        UChar32 c;
        U8_NEXT(text.data(), at, length, c);
        const int digit = digit_value(c);
        if (digit >= 0 && s != state::trailing_space) {
            digits += static_cast<char>('0' + digit);
            s = state::in_digits;
        } else if (is_white_space(c)
                   && (s == state::leading_space || s == state::in_digits
                       || s == state::trailing_space)) {
            if (s == state::in_digits)
                s = state::trailing_space;
        } else if ((c == '+' || c == '-') && s == state::leading_space) {
            negative = c == '-';
            s = state::after_sign;
        } else if (c == '_' && s == state::in_digits) {
            s = state::after_underscore;
        } else {
            throw std::invalid_argument(describe(text));
        }
    }
    if (s != state::in_digits && s != state::trailing_space)
        throw std::invalid_argument(describe(text));

    mpz_class value = read_decimal(digits);
    if (negative)
        value = -value;
    return value;
}
