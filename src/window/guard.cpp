// Runs a button's command so that a failure is reported and the event loop goes on.
#include "window/guard.h"

#include <exception>
#include <iostream>
#include <new>
#include <string>

bool guarded(void (*command)(calculator_state&), calculator_state& calc) noexcept
{
    try {
        command(calc);
        return true;
    } catch (const std::bad_alloc&) {
        // What the checks before the work could not foresee: another program took the memory.
        report_failure("not enough memory: the result needs more memory than there is");
    } catch (const std::exception& failure) {
        report_failure(failure.what());
    } catch (...) {
        report_failure("unknown failure");
    }
    return false;
}

void report_failure(std::string_view text, std::string_view detail) noexcept
{
    // One write of the whole line (standard error is unbuffered): a pipe keeps it whole, however
    // many threads write to it at once.
    try {
        std::string line = "calculator: ";
        line.append(text).append(detail).push_back('\n');
        std::cerr << line << std::flush;
    } catch (...) {
        // Not even the line's few bytes to be had: it goes out in pieces.
        std::cerr << "calculator: " << text << detail << std::endl;
    }
}
