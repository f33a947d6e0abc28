// What the program does with memory it has freed: kept while presses follow each other, given
// back once the window is idle.
#include "window/presses/freed_memory.h"

#include "logic/numbers/number_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// A long display passes through buffers of its own size in every press. The C library keeps
// them while presses follow each other, so that the next press finds them where they are and
// not as new pages the system must fault in.
void keep_freed_memory()
{
#if defined(__GLIBC__)
    // One heap for every thread: the C library gives back only the free memory at the top of
    // its first heap, and a heap of a thread's own would keep it (70 MiB after a 10^7-digit
    // product made by a press's worker; 30 MiB after a paste, read by Qt's X11 thread).
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
    use_number_memory();
}

void return_freed_memory()
{
    return_number_memory();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
