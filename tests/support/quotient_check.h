// Checks of a shown quotient that do not use the program's code: the rounding by exact rational
// comparison with the neighbouring doubles, and the text form for the decimal exponent.
#pragma once

#include <gmpxx.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace reference {

// Halfway between the largest finite double and the next power of two: from here on the
// quotient rounds to infinity.
inline mpq_class overflow_threshold()
{
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 2, 1024);
    return (mpq_class(DBL_MAX) + mpq_class(power)) / 2;
}

inline mpq_class magnitude(const mpz_class& a, const mpz_class& b)
{
    mpq_class x(abs(a), abs(b));
    x.canonicalize();
    return x;
}

inline bool quotient_overflows(const mpz_class& a, const mpz_class& b)
{
    return magnitude(a, b) >= overflow_threshold();
}

// Empty when q is a / b rounded once to nearest, ties to even, with IEEE 754's sign; otherwise
// what is wrong. b must not be zero.
inline std::string rounding_fault(const mpz_class& a, const mpz_class& b, double q)
{
    if (!std::isfinite(q))
        return "not finite";
    const bool negative = (sgn(a) < 0) != (sgn(b) < 0);
    if (std::signbit(q) != negative)
        return "wrong sign";
    const mpq_class x = magnitude(a, b);
    const double m = std::fabs(q);
    const bool even = (std::bit_cast<std::uint64_t>(m) & 1) == 0;
    const mpq_class up = m == DBL_MAX ? overflow_threshold()
                                      : (mpq_class(m) + mpq_class(std::nextafter(m, INFINITY))) / 2;
    if (x > up || (x == up && !even))
        return "the next double up is nearer";
    if (m > 0) {
        const mpq_class down = (mpq_class(m) + mpq_class(std::nextafter(m, 0.0))) / 2;
        if (x < down || (x == down && !even))
            return "the next double down is nearer";
    }
    return {};
}

// Empty when text is the result form of q: the shortest digits that read back as q, in fixed
// notation with a digit after the point for decimal exponents -4 to 16, else d.ddde+N.
inline std::string form_fault(std::string_view text, double q)
{
    double back = 0;
    const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), back);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return "does not read back as a double";
    if (std::bit_cast<std::uint64_t>(back) != std::bit_cast<std::uint64_t>(q))
        return "reads back as another double";
    std::string_view body = text;
    if (std::signbit(q)) {
        if (!body.starts_with('-'))
            return "no minus sign";
        body.remove_prefix(1);
    }
    if (q == 0)
        return body == "0.0" ? "" : "zero is not 0.0";
    if (body.empty() || body[0] < '0' || body[0] > '9')
        return "does not start with a digit";

    // The shortest digits and their decimal exponent, from the standard library.
    char buffer[64];
    const std::to_chars_result s =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(q), std::chars_format::scientific);
    const std::string_view scientific(buffer, s.ptr - buffer);
    const std::size_t e_at = scientific.find('e');
    std::string digits(scientific.substr(0, e_at));
    if (digits.size() > 1)
        digits.erase(1, 1);
    int exponent = 0;
    std::from_chars(scientific.data() + e_at + 1 + (scientific[e_at + 1] == '+'), s.ptr, exponent);

    if (exponent >= -4 && exponent <= 16) {
        const std::size_t point = body.find('.');
        if (point == std::string_view::npos || body.find_first_of("eE") != std::string_view::npos)
            return "fixed notation expected";
        const std::string_view whole = body.substr(0, point), fraction = body.substr(point + 1);
        if (whole.empty() || fraction.empty() || (whole.size() > 1 && whole[0] == '0'))
            return "malformed fixed notation";
        if (fraction.size() > 1 && fraction.back() == '0')
            return "trailing zero after the point";
        std::string shown = std::string(whole) + std::string(fraction);
        shown.erase(0, shown.find_first_not_of('0'));
        shown.erase(shown.find_last_not_of('0') + 1);
        return shown == digits ? "" : "not the shortest digits";
    }
    std::string expected(1, digits[0]);
    if (digits.size() > 1)
        expected.append(".").append(digits, 1);
    expected += exponent < 0 ? "e-" : "e+";
    expected += std::to_string(std::abs(exponent));
    return body == expected ? "" : "exponent notation expected: " + expected;
}

} // namespace reference
