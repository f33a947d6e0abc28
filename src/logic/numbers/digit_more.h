// A number with one digit more at its end, made in one pass over it.
#pragma once

#include <gmpxx.h>

// number·10 + digit, or number·10 - digit for a negative number: the number whose form is
// number's followed by the digit (number not 0).
mpz_class with_digit(const mpz_class& number, unsigned digit);
