// Runs a button's command so that a failure is reported and the event loop goes on.
#pragma once

#include "logic/calculator_state.h"

#include <string_view>

// A failure becomes one line on standard error; nothing is shown in the window. Returns whether
// the command succeeded.
bool guarded(void (*command)(calculator_state&), calculator_state& calc) noexcept;

// Writes "calculator: ", the text and the detail as one line on standard error, in a single write,
// so that a line another thread (or Qt) writes at the same time never lands inside it.
void report_failure(std::string_view text, std::string_view detail = {}) noexcept;
