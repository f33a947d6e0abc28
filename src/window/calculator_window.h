// The window: the display field above the sixteen buttons, each bound to its handler.
#pragma once

#include "logic/calculator_state.h"
#include "window/edit_display.h"
#include "window/field/display_edit.h"
#include "window/presses/press_runner.h"
#include "window/x11/x11_selection.h"

#include <QPushButton>
#include <QWidget>

#include <array>

struct calculator_window {
    calculator_window();

    QWidget root;
    display_edit* e;
    std::array<QPushButton*, 16> buttons; // in the order of button_table
    edit_display display;
    calculator_state calc;
    press_runner runner;
    x11_selection_server selections;
};
