// FLINT, loaded when the first product that uses it comes, and the functions products call.
#include "logic/numbers/flint_library.h"

#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <stdexcept>
#include <string>

// Not a link to FLINT: it and what it brings (NTL and gf2x on Debian 12) would cost every
// start-up their mapping, relocation and a megabyte of resident memory, for products of more than
// about 96,000 digits.
const char flint_soname[] = CALCULATOR_FLINT_SONAME;

namespace {

std::string last_error()
{
    const char* error = dlerror();
    return error ? error : "unknown failure";
}

template <typename Function>
void look_up(void* library, const char* name, Function& function)
{
    void* address = dlsym(library, name);
    if (!address) {
        const std::string error = last_error();
        dlclose(library);
        throw std::runtime_error("FLINT cannot be used for this product: " + error);
    }
    function = reinterpret_cast<Function>(address);
}

} // namespace

flint_functions load_flint(const char* library)
{
    // Loaded once and for good: FLINT's threads and the blocks it keeps outlive any product.
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw std::runtime_error("FLINT cannot be loaded for this product: " + last_error());
    // The same five in FLINT 2.9 (libflint.so.17) and 3.1 (libflint.so.19). FLINT 3 also takes
    // aligned blocks, through two functions of its own, which __flint_set_memory_functions sets
    // to carve them from the four it is given: there too FLINT's memory is GMP's.
    flint_functions functions{};
    look_up(handle, "__flint_set_memory_functions", functions.set_memory_functions);
    look_up(handle, "flint_set_num_threads", functions.set_num_threads);
    look_up(handle, "flint_get_num_threads", functions.get_num_threads);
    look_up(handle, "flint_reset_num_workers", functions.reset_num_workers);
    look_up(handle, "flint_mpn_mul_fft_main", functions.mul_fft_main);
    return functions;
}

const flint_functions& flint()
{
    static std::mutex lock;
    static flint_functions functions{};
    static std::atomic<bool> loaded = false;
    // A failure leaves `loaded` false: the next product that needs FLINT tries again. Not
    // std::call_once, whose flag a throw leaves held for good under the thread sanitizer: the
    // next product waited on it forever.
    if (!loaded.load(std::memory_order_acquire)) {
        const std::lock_guard hold(lock);
        if (!loaded.load(std::memory_order_relaxed)) {
            functions = load_flint(flint_soname);
            loaded.store(true, std::memory_order_release);
        }
    }
    return functions;
}
