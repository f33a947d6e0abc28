// What the calculator keeps between presses: the display field and the two stored values.
#pragma once

#include "logic/display_field.h"
#include "logic/numbers/shared_number.h"

#include <gmpxx.h>

#include <optional>

enum class operation_name { add, minus, multiply, division };

struct calculator_state {
    display_field& e;
    // Both are written together by a successful operator press and never reset, so first_num
    // means something exactly when operation is set.
    // It shares its limbs with the number the display showed, which the press leaves uncopied.
    shared_number first_num = {};
    std::optional<operation_name> operation = std::nullopt;
};
