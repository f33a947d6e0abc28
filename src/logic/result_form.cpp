// The text the display shows for a result.
#include "logic/result_form.h"

#include "logic/numbers/decimal_conversion.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

std::string whole_form(const mpz_class& value)
{
    return print_decimal(value);
}

std::string quotient_form(double value)
{
    std::string form = std::signbit(value) ? "-" : "";
    if (value == 0)
        return form + "0.0";

    // Shortest round-trip digits in scientific form, such as "1.5e-05": split them into the
    // significant digits and the power of ten of the first one.
    char buffer[32];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                                 std::chars_format::scientific);
    const std::string_view scientific(buffer, r.ptr - buffer);
    const std::size_t e_at = scientific.find('e');
    std::string digits(scientific.substr(0, e_at));
    if (digits.size() > 1)
        digits.erase(1, 1); // the point after the first digit
    int exponent = 0;
    const char* const exponent_at = scientific.data() + e_at + 1;
    std::from_chars(exponent_at + (*exponent_at == '+'), r.ptr, exponent);
    const auto count = static_cast<int>(digits.size());

    if (exponent < -4 || exponent > 16) {
        form += digits[0];
        if (count > 1)
            form.append(".").append(digits, 1);
        form += exponent < 0 ? "e-" : "e+";
        return form + std::to_string(std::abs(exponent));
    }
    if (exponent < 0)
        return form + "0." + std::string(-exponent - 1, '0') + digits;
    if (count <= exponent + 1)
        return form + digits + std::string(exponent + 1 - count, '0') + ".0";
    return form + digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
}
