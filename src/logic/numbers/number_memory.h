// Where GMP keeps long numbers: blocks of whole huge pages, kept for reuse until given back.
#pragma once

#include <cstddef>

// From now on GMP takes blocks of 2 MiB and more from here, and everything smaller from the C
// library as before. A number of a few megabytes touched for the first time costs a page fault
// for every 4 KiB of it, which on a virtual machine costs more than the arithmetic: on huge
// pages it is one fault for every 2 MiB. Freed blocks are kept for the next numbers, a block
// much longer than one asks for cut to its length, and kept blocks too short alone moved together
// into a longer one. Blocks GMP took before are freed where they came from.
void use_number_memory();

// The most bytes kept for reuse: past them, the blocks kept longest go back first.
inline constexpr std::size_t most_kept_number_memory = std::size_t{1} << 30;

// A block of at least bytes for a product's scratch, kept apart from the numbers' blocks when
// given back: they, cut to their own lengths, would leave the next product's scratch fresh pages
// to fault in. One is kept, the latest, and counts among the kept bytes. Where GMP's memory is
// not this (before use_number_memory, or where a test has set functions of its own), the block
// is GMP's. std::bad_alloc where there is none.
struct scratch_memory {
    void* start = nullptr;
    std::size_t length = 0;
    bool from_gmp = false;
};
scratch_memory take_scratch_memory(std::size_t bytes);
void give_scratch_memory(const scratch_memory& block);

// A block made ready for a number the window waits to make: at least bytes, taken, each of its
// pages touched, and kept, so that the number then meets no fresh pages; or a product's scratch
// so. Nothing for fewer bytes than this memory serves (2 MiB), where GMP's memory is not this,
// or where there is not the memory.
void ready_number_memory(std::size_t bytes) noexcept;
void ready_scratch_memory(std::size_t bytes) noexcept;

// Gives the kept blocks back to the system; for a program gone idle.
void return_number_memory();

// The bytes held in kept blocks, waiting for reuse.
std::size_t kept_number_memory();

// How fresh memory is mapped: mmap's call, a length of bytes in and its start out (MAP_FAILED when
// there is none). Tests put mappings where this kernel would not, off a huge page's boundary;
// nullptr is mmap's own again.
using number_memory_mapping = void* (*)(std::size_t length);
void set_number_memory_mapping(number_memory_mapping map);
