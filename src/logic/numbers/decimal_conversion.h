// Decimal text of long whole numbers, printed and read on all the machine's cores.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <string>
#include <string_view>

// Below these many digits a number is printed or read by GMP alone: splitting it in two costs a
// division or a multiplication of the whole, which two cores no longer win back (measured on
// two cores: printing gains 15% at 100,000 digits, reading at 150,000). Printing on one thread
// is GMP's; reading splits there too, its products by the transform overtaking GMP's own
// reading at about the same length.
inline constexpr std::size_t print_split_digits = 100'000;
inline constexpr std::size_t read_split_digits = 150'000;

// A longer number is split by one table of powers of five, its parts on one thread too, down to
// parts of at most these many digits, which GMP converts: half the lengths above, so that the
// shortest number split is split once.
inline constexpr std::size_t print_leaf_digits = 50'000;
inline constexpr std::size_t read_leaf_digits = 75'000;

// The same text as value.get_str(10): decimal digits, "-" in front when negative, "0" for zero.
std::string print_decimal(const mpz_class& value);

// The same number as mpz_class(std::string(digits), 10), for a non-empty text of plain ASCII
// digits only (no sign, no white space): leading zeros are allowed.
mpz_class read_decimal(std::string_view digits);

// The same, split for the given number of threads rather than the machine's cores: how deep the
// halves go depends on it, and the tests reach every depth on any machine.
std::string print_decimal(const mpz_class& value, unsigned threads);
mpz_class read_decimal(std::string_view digits, unsigned threads);
