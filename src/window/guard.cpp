// Runs a button's command so that a failure is reported and the event loop goes on.
#include "window/guard.h"

#include <exception>
#include <iostream>

bool guarded(void (*command)(calculator_state&), calculator_state& calc) noexcept
{
    try {
        command(calc);
        return true;
    } catch (const std::exception& failure) {
        std::cerr << "calculator: " << failure.what() << std::endl;
    } catch (...) {
        std::cerr << "calculator: unknown failure" << std::endl;
    }
    return false;
}
