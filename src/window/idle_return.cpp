// Memory that presses freed, given back once the window has been idle a moment.
#include "window/idle_return.h"

#include "window/freed_memory.h"

#include <chrono>

namespace {

// Long enough that presses following each other keep what they use.
constexpr std::chrono::seconds idle_time{1};

} // namespace

idle_return::idle_return(std::function<void()> also)
{
    timer.setSingleShot(true);
    timer.setInterval(idle_time);
    connect(&timer, &QTimer::timeout, this, [also = std::move(also)] {
        also();
        return_freed_memory();
    });
}
