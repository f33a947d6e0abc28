// The window: the display field above the sixteen buttons, each bound to its handler.
#pragma once

#include "logic/calculator_state.h"
#include "window/line_edit_display.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <array>

struct calculator_window {
    calculator_window();

    QWidget root;
    QLineEdit* e;
    std::array<QPushButton*, 16> buttons; // in the order of button_table
    line_edit_display display;
    calculator_state calc;
};
