// The sixteen buttons: label, size, grid cell and command, in the order they are created.
#include "window/button_table.h"

#include "logic/handlers.h"

namespace {

template <int digit>
void press_digit(calculator_state& calc)
{
    button_click(calc, digit);
}

} // namespace

const std::array<button_row, 16> button_table = {{
    {"button7", "7", "7", 15, 3, 1, 0, 1, press_digit<7>},
    {"button8", "8", "8", 15, 3, 1, 1, 1, press_digit<8>},
    {"button9", "9", "9", 15, 3, 1, 2, 1, press_digit<9>},
    {"button4", "4", "4", 15, 3, 2, 0, 1, press_digit<4>},
    {"button5", "5", "5", 15, 3, 2, 1, 1, press_digit<5>},
    {"button6", "6", "6", 15, 3, 2, 2, 1, press_digit<6>},
    {"button1", "1", "1", 15, 3, 3, 0, 1, press_digit<1>},
    {"button2", "2", "2", 15, 3, 3, 1, 1, press_digit<2>},
    {"button3", "3", "3", 15, 3, 3, 2, 1, press_digit<3>},
    {"button0", "0", "0", 15, 3, 4, 0, 1, press_digit<0>},
    {"buttonp", "+", "plus", 15, 3, 4, 1, 1, button_plus},
    {"buttonmi", "-", "minus", 15, 3, 4, 2, 1, button_minus},
    {"buttonmu", "*", "times", 15, 3, 5, 0, 1, button_multiply},
    {"buttond", "/", "divided by", 15, 3, 5, 1, 1, button_division},
    {"buttonc", "Clear", "clear", 15, 3, 5, 2, 1, button_clear},
    {"buttone", "=", "equals", 49, 3, 6, 0, 3, button_equal},
}};
