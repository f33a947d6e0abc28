// GMP's blocks counted as they come and go, over the memory functions GMP had before: the most
// held at once is the memory a product took. A block of 2 MiB or more may count as the whole huge
// pages the program's own memory maps for it, as an address-space limit counts it.
#pragma once

#include <gmp.h>

#include <atomic>
#include <cstddef>
#include <new>

namespace counted_memory {

struct memory_functions {
    void* (*allocate)(std::size_t) = nullptr;
    void* (*reallocate)(void*, std::size_t, std::size_t) = nullptr;
    void (*release)(void*, std::size_t) = nullptr;
};

inline memory_functions below; // GMP's functions when counting began
inline bool whole_pages = false;
inline std::atomic<long long> held{0};
inline std::atomic<long long> most{0};

inline constexpr std::size_t huge_page = std::size_t{2} << 20;

// The bytes a block of this size holds.
inline long long taken(std::size_t size)
{
    if (whole_pages && size >= huge_page)
        size = (size + huge_page - 1) / huge_page * huge_page;
    return static_cast<long long>(size);
}

inline void count(long long bytes)
{
    const long long now = held += bytes;
    long long seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
}

inline void* allocate(std::size_t size)
{
    void* block = below.allocate(size);
    if (!block)
        throw std::bad_alloc();
    count(taken(size));
    return block;
}

inline void* reallocate(void* block, std::size_t old_size, std::size_t new_size)
{
    void* moved = below.reallocate(block, old_size, new_size);
    if (!moved)
        throw std::bad_alloc();
    count(taken(new_size) - taken(old_size));
    return moved;
}

inline void release(void* block, std::size_t size)
{
    count(-taken(size));
    below.release(block, size);
}

// Counts from now on, over GMP's memory functions now; huge pages: as whole ones.
inline void start(bool huge_pages)
{
    mp_get_memory_functions(&below.allocate, &below.reallocate, &below.release);
    whole_pages = huge_pages;
    mp_set_memory_functions(allocate, reallocate, release);
}

// GMP's memory functions as they were before start.
inline void stop()
{
    mp_set_memory_functions(below.allocate, below.reallocate, below.release);
}

// The peak starts again from what is held now, which it returns.
inline long long restart_peak()
{
    const long long now = held;
    most = now;
    return now;
}

} // namespace counted_memory
