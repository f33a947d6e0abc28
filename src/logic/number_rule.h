// Reading display text as a whole number.
#pragma once

#include <gmpxx.h>

#include <string_view>

// Surrounding white space, an optional sign, then decimal digits of any script, a single
// underscore allowed between two digits. Throws std::invalid_argument for anything else.
mpz_class read_whole_number(std::string_view text);
