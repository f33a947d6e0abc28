// Runs a button's command so that a failure is reported and the event loop goes on.
#pragma once

#include "logic/calculator_state.h"

// A failure becomes one line on standard error; nothing is shown in the window. Returns whether
// the command succeeded.
bool guarded(void (*command)(calculator_state&), calculator_state& calc) noexcept;
