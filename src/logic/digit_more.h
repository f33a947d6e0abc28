// A number with one digit more at its end: made, and recognised, in one pass over it.
#pragma once

#include <gmpxx.h>

#include <optional>

// number·10 + digit, or number·10 - digit for a negative number: the number whose form is
// number's followed by the digit (number not 0).
mpz_class with_digit(const mpz_class& number, unsigned digit);

// The digit for which value == with_digit(before, digit), if there is one; nothing when before
// is 0. Reads both in place.
std::optional<unsigned> digit_added(const mpz_class& before, const mpz_class& value);
