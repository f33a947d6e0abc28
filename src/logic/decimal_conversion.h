// Decimal text of long whole numbers, printed and read on all the machine's cores.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <string>
#include <string_view>

// Below this many digits a number is printed or read by GMP alone: splitting it in two costs a
// division or a multiplication of the whole, which two cores no longer win back.
inline constexpr std::size_t decimal_split_digits = 200'000;

// The same text as value.get_str(10): decimal digits, "-" in front when negative, "0" for zero.
std::string print_decimal(const mpz_class& value);

// The same number as mpz_class(std::string(digits), 10), for a non-empty text of plain ASCII
// digits only (no sign, no white space): leading zeros are allowed.
mpz_class read_decimal(std::string_view digits);

// The same, split for the given number of threads rather than the machine's cores: how deep the
// halves go depends on it, and the tests reach every depth on any machine.
std::string print_decimal(const mpz_class& value, unsigned threads);
mpz_class read_decimal(std::string_view digits, unsigned threads);
