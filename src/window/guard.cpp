// Runs a button's command so that a failure is reported and the event loop goes on.
#include "window/guard.h"

#include <exception>
#include <iostream>

void guarded(void (*command)(calculator_state&), calculator_state& calc) noexcept
{
    try {
        command(calc);
    } catch (const std::exception& failure) {
        std::cerr << "calculator: " << failure.what() << std::endl;
    } catch (...) {
        std::cerr << "calculator: unknown failure" << std::endl;
    }
}
