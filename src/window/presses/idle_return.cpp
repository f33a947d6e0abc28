// Memory that presses freed, given back once the window has been idle a moment.
#include "window/presses/idle_return.h"

#include "logic/threads/workers.h"
#include "window/presses/freed_memory.h"

#include <chrono>

namespace {

// Long enough that presses following each other keep what they use.
constexpr std::chrono::seconds idle_time{1};

} // namespace

idle_return::idle_return(std::function<void()> also, std::function<bool()> busy,
                         std::function<std::function<void()>()> then)
{
    timer.setSingleShot(true);
    timer.setInterval(idle_time);
    // Unmapping and trimming hundreds of megabytes takes a while: it goes on a worker, and the
    // window answers meanwhile.
    connect(&timer, &QTimer::timeout, this,
            [this, also = std::move(also), busy = std::move(busy), then = std::move(then)] {
                if (busy()) {
                    timer.start();
                    return;
                }
                also();
                try {
                    start_work([next = then()] {
                        return_freed_memory();
                        if (next)
                            next();
                    });
                } catch (...) { // no thread to be had
                    return_freed_memory();
                }
            });
}
