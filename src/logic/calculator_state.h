// What the calculator keeps between presses: the display field and the two stored values.
#pragma once

#include "logic/display_field.h"

#include <gmpxx.h>

#include <optional>

enum class operation_name { add, minus, multiply, division };

struct calculator_state {
    display_field& e;
    // Both are written together by a successful operator press and never reset, so first_num
    // means something exactly when operation is set.
    mpz_class first_num = 0;
    std::optional<operation_name> operation = std::nullopt;
};
