// The sixteen buttons: label, size, grid cell and command, in the order they are created.
#pragma once

#include "logic/calculator_state.h"

#include <array>

struct button_row {
    const char* name;
    const char* label;
    const char* spoken; // the accessible name a screen reader speaks
    int width;          // in characters of the button's font
    int height;         // in lines of text
    int row;
    int column;
    int span;
    void (*command)(calculator_state&);
};

extern const std::array<button_row, 16> button_table;
