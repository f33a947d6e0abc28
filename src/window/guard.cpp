// Runs a button's command so that a failure is reported and the event loop goes on.
#include "window/guard.h"

#include <exception>
#include <iostream>
#include <new>

bool guarded(void (*command)(calculator_state&), calculator_state& calc) noexcept
{
    try {
        command(calc);
        return true;
    } catch (const std::bad_alloc&) {
        // What the checks before the work could not foresee: another program took the memory.
        std::cerr << "calculator: not enough memory: the result needs more memory than there is"
                  << std::endl;
    } catch (const std::exception& failure) {
        std::cerr << "calculator: " << failure.what() << std::endl;
    } catch (...) {
        std::cerr << "calculator: unknown failure" << std::endl;
    }
    return false;
}
