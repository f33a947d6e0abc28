// The seven button handlers. A handler that cannot go on throws before it changes anything.
#pragma once

#include "logic/calculator_state.h"

void button_click(calculator_state& calc, int num);
void button_clear(calculator_state& calc);
void button_plus(calculator_state& calc);
void button_minus(calculator_state& calc);
void button_multiply(calculator_state& calc);
void button_division(calculator_state& calc);
void button_equal(calculator_state& calc);
