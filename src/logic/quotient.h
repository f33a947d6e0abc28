// Division of whole numbers to the nearest double.
#pragma once

#include <gmpxx.h>

// The exact quotient rounded once, to nearest with ties to even, subnormals included.
// Throws std::domain_error for a zero divisor and std::overflow_error when the quotient
// rounds beyond the largest finite double.
double quotient(const mpz_class& dividend, const mpz_class& divisor);
