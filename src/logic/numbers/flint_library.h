// FLINT, loaded when the first product that uses it comes, and the functions products call.
#pragma once

#include <flint/fft.h>
#include <flint/flint.h>

// The shared library loaded: its soname, taken at build time from the FLINT the build found.
extern const char flint_soname[];

// FLINT's functions that products call, typed as its headers declare them.
struct flint_functions {
    decltype(&__flint_set_memory_functions) set_memory_functions;
    decltype(&flint_set_num_threads) set_num_threads;
    decltype(&flint_get_num_threads) get_num_threads;
    decltype(&flint_reset_num_workers) reset_num_workers;
    decltype(&flint_mpn_mul_fft_main) mul_fft_main;
};

// FLINT's functions, its library loaded into the process by the first call, from any thread.
// Where it cannot be loaded, std::runtime_error says why, and the next call tries again.
const flint_functions& flint();

// The same functions from the shared library of that name, loaded by this call (and never
// unloaded): std::runtime_error where it cannot be loaded or lacks one of them.
flint_functions load_flint(const char* library);
