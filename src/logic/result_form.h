// The text the display shows for a result.
#pragma once

#include <gmpxx.h>

#include <string>

// Plain decimal digits, "-" in front when negative.
std::string whole_form(const mpz_class& value);

// The shortest digits that read back as the same double: fixed notation with at least one
// digit after the point for decimal exponents -4 to 16, exponent notation otherwise.
std::string quotient_form(double value);
