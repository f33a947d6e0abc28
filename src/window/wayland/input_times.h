// The time of the user's input event that the window's thread handles: a copy goes out with the
// serial of the press that asked for it, which the compositor gave the same time.
#pragma once

#include <cstdint>

// From now on, the window's thread keeps the time of each key, button and touch event it takes.
// Called once on the window's thread, with the application made.
void follow_input_times();

// The time (in the compositor's milliseconds) of the input event the window's thread handles now,
// or else of the last one it handled; 0 before the first.
std::uint32_t handled_input_time();
