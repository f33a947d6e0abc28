// The stack each new thread of the process gets.
#include "logic/threads/thread_stacks.h"

#include <cstddef>
#include <mutex>

#if defined(__GLIBC__)
#include <pthread.h>
#endif

namespace {

// GMP's products and conversions, the deepest work a thread does here, run in 128 KiB; the
// thread sanitizer cannot start a thread with less than 1 MiB.
constexpr std::size_t stack_bytes = std::size_t{2} << 20;

} // namespace

void use_short_thread_stacks()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_attr_t attributes;
        if (pthread_getattr_default_np(&attributes) != 0)
            return;
        std::size_t now = 0;
        if (pthread_attr_getstacksize(&attributes, &now) == 0 && now > stack_bytes
            && pthread_attr_setstacksize(&attributes, stack_bytes) == 0)
            pthread_setattr_default_np(&attributes);
        pthread_attr_destroy(&attributes);
    });
#endif
}
