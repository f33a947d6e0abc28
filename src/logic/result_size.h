// The longest whole-number result the calculator computes, checked before the work starts.
#pragma once

#include "logic/calculator_state.h"

#include <gmpxx.h>

#include <cstddef>

// 2^29 bits, at most 161,614,249 decimal digits: room for any sum or difference of operands of
// 10^8 digits and any product of 10^8 digits. A result this long takes about a minute and 0.6 GB
// to compute and write as text; ten times longer would take a quarter of an hour.
inline constexpr std::size_t max_result_bits = std::size_t{1} << 29;

// Throws std::length_error when the operands' sizes allow a result longer than max_result_bits:
// a sum or difference when the longer operand has max_result_bits bits, a product when the
// operands' bits add up to more. A quotient is a double and is never refused here.
void check_result_size(operation_name name, const mpz_class& first, const mpz_class& second);
