// The number rule written a second way, to check the program's against: its own UTF-8 decoder,
// other ICU properties, and the value built digit by digit.
#pragma once

#include <gmpxx.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace reference {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
inline std::optional<std::vector<char32_t>> decode_utf8(std::string_view text)
{
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra;
        char32_t c, least;
        if (b < 0x80) {
            extra = 0, c = b, least = 0;
        } else if ((b & 0xe0) == 0xc0) {
            extra = 1, c = b & 0x1f, least = 0x80;
        } else if ((b & 0xf0) == 0xe0) {
            extra = 2, c = b & 0x0f, least = 0x800;
        } else if ((b & 0xf8) == 0xf0) {
            extra = 3, c = b & 0x07, least = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + extra >= text.size())
            return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xc0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (t & 0x3f);
        }
        if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return std::nullopt;
        out.push_back(c);
        i += extra + 1;
    }
    return out;
}

inline bool is_space(char32_t c)
{
    if (c < 0x80)
        return c == ' ' || (c >= '\t' && c <= '\r');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

// Numeric_Type=Decimal is, by Unicode's stability policy, exactly the category Nd.
inline int digit(char32_t c)
{
    if (c < 0x80)
        return c >= '0' && c <= '9' ? static_cast<int>(c - '0') : -1;
    const auto u = static_cast<UChar32>(c);
    if (u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_DECIMAL)
        return -1;
    return static_cast<int>(u_getNumericValue(u));
}

// White space around; a sign; digits with single underscores between them. Nothing else.
inline std::optional<mpz_class> whole_number(std::string_view text)
{
    const std::optional<std::vector<char32_t>> decoded = decode_utf8(text);
    if (!decoded)
        return std::nullopt;
    const std::vector<char32_t>& c = *decoded;
    std::size_t first = 0, last = c.size();
    while (first < last && is_space(c[first]))
        ++first;
    while (last > first && is_space(c[last - 1]))
        --last;
    bool negative = false;
    if (first < last && (c[first] == '+' || c[first] == '-'))
        negative = c[first++] == '-';
    if (first == last)
        return std::nullopt;
    mpz_class value = 0;
    for (std::size_t i = first; i < last; ++i) {
        if (c[i] == '_' && i > first && i + 1 < last && digit(c[i - 1]) >= 0
            && digit(c[i + 1]) >= 0)
            continue;
        const int d = digit(c[i]);
        if (d < 0)
            return std::nullopt;
        value = value * 10 + d;
    }
    return negative ? mpz_class(-value) : value;
}

} // namespace reference
