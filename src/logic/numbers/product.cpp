// Products of long whole numbers on all the machine's cores, the same numbers as GMP makes.
#include "logic/numbers/product.h"

#include "logic/numbers/flint_library.h"
#include "logic/numbers/ntt_product.h"
#include "logic/numbers/number_memory.h"
#include "logic/threads/parallel.h"
#include "logic/threads/thread_stacks.h"

#include <gmp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <utility>

namespace {

// GMP's memory functions as the program has set them, asked each time: FLINT's blocks take the
// same path as GMP's own, and running out of memory throws std::bad_alloc as it does for GMP
// (number_memory).
void* gmp_allocate(std::size_t bytes)
{
    void* (*allocate)(std::size_t) = nullptr;
    mp_get_memory_functions(&allocate, nullptr, nullptr);
    return allocate(bytes);
}

void gmp_release(void* block, std::size_t bytes)
{
    void (*release)(void*, std::size_t) = nullptr;
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(block, bytes);
}

class scratch;

// In front of every block FLINT is given: FLINT frees without a size, GMP's functions need one.
struct alignas(16) block_header {
    std::size_t size;   // bytes behind the header
    scratch* owner;     // the product it was taken for, or none (outside any product)
    block_header* next; // in the owner's list of blocks given back, or of blocks from GMP
    bool from_gmp;      // taken from GMP on its own rather than carved from the owner's reserve
};

constexpr std::size_t round_up(std::size_t bytes)
{
    return (bytes + alignof(block_header) - 1) / alignof(block_header) * alignof(block_header);
}

// The blocks FLINT takes for one product. With a reserve (a product on FLINT's threads), they
// are carved from it, taken from GMP whole before FLINT starts: running out of memory throws
// std::bad_alloc there, before any work. Inside FLINT a throw would leave its threads working on
// memory that the unwinding frees, and a throw on one of its threads would end the program, as
// FLINT's own failure does (it prints a line and aborts). A block given back goes to the next
// request of its size: FLINT asks for the same few sizes over and over. Without a reserve (FLINT
// on one thread, whose frames a throw passes through, holding nothing else), each block comes
// from GMP; those FLINT has not given back when a throw leaves it are freed here.
class scratch {
public:
    scratch(std::size_t reserve, bool may_throw)
        : start(reserve ? static_cast<char*>(gmp_allocate(reserve)) : nullptr), size(reserve),
          may_throw(may_throw)
    {
    }
    ~scratch();
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;

    void* take(std::size_t bytes);
    void give(block_header* block);

    static block_header* gmp_block(std::size_t bytes, bool may_throw);

private:
    std::mutex lock;
    char* const start;
    const std::size_t size;
    const bool may_throw;
    std::size_t used = 0;
    block_header* given_back = nullptr;
    block_header* taken_from_gmp = nullptr;
};

scratch::~scratch()
{
    while (taken_from_gmp) {
        block_header* block = taken_from_gmp;
        taken_from_gmp = block->next;
        gmp_release(block, sizeof(block_header) + block->size);
    }
    if (start)
        gmp_release(start, size);
}

void* scratch::take(std::size_t bytes)
{
    bytes = round_up(bytes);
    {
        const std::lock_guard hold(lock);
        for (block_header** at = &given_back; *at; at = &(*at)->next)
            if ((*at)->size == bytes) {
                block_header* block = *at;
                *at = block->next;
                return block + 1;
            }
        if (size - used >= sizeof(block_header) + bytes) {
            auto* block = new (start + used) block_header{bytes, this, nullptr, false};
            used += sizeof(block_header) + bytes;
            return block + 1;
        }
    }
    block_header* block = gmp_block(bytes, may_throw);
    const std::lock_guard hold(lock);
    *block = block_header{bytes, this, taken_from_gmp, true};
    taken_from_gmp = block;
    return block + 1;
}

void scratch::give(block_header* block)
{
    {
        const std::lock_guard hold(lock);
        if (!block->from_gmp) {
            block->next = given_back;
            given_back = block;
            return;
        }
        block_header** at = &taken_from_gmp;
        while (*at != block)
            at = &(*at)->next;
        *at = block->next;
    }
    gmp_release(block, sizeof(block_header) + block->size);
}

block_header* scratch::gmp_block(std::size_t bytes, bool may_throw)
{
    try {
        auto* block = static_cast<block_header*>(gmp_allocate(sizeof(block_header) + bytes));
        *block = block_header{bytes, nullptr, nullptr, true};
        return block;
    } catch (const std::bad_alloc&) {
        if (may_throw)
            throw;
        // Only past the reserve, which the measurements behind it never reached.
        std::fputs("out of memory inside a product on several threads\n", stderr);
        std::abort();
    }
}

// The blocks of the product this thread runs FLINT for, and of the one FLINT's threads work for
// (one product at a time has them).
thread_local scratch* own_scratch = nullptr;
std::atomic<scratch*> pool_scratch{nullptr};
std::mutex pool_user;

// FLINT's memory functions.
void* flint_allocate(std::size_t bytes)
{
    scratch* room = own_scratch ? own_scratch : pool_scratch.load(std::memory_order_acquire);
    return room ? room->take(bytes) : scratch::gmp_block(round_up(bytes), true) + 1;
}

void* flint_allocate_zeroed(std::size_t count, std::size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        throw std::bad_alloc();
    void* block = flint_allocate(count * size);
    std::memset(block, 0, count * size);
    return block;
}

void flint_release(void* block)
{
    if (!block)
        return;
    block_header* header = static_cast<block_header*>(block) - 1;
    if (header->owner)
        header->owner->give(header);
    else
        gmp_release(header, sizeof(block_header) + header->size);
}

void* flint_reallocate(void* block, std::size_t bytes)
{
    if (!block)
        return flint_allocate(bytes);
    void* moved = flint_allocate(bytes);
    std::memcpy(moved, block, std::min(bytes, (static_cast<block_header*>(block) - 1)->size));
    flint_release(block);
    return moved;
}

// FLINT, loaded by the first product that needs it, its memory GMP's from its first block on.
// Where it cannot be loaded, std::runtime_error, before any multiplication.
const flint_functions& start_flint()
{
    const flint_functions& flint = ::flint();
    static std::once_flag started;
    std::call_once(started, [&] {
        flint.set_memory_functions(flint_allocate, flint_allocate_zeroed, flint_reallocate,
                                   flint_release);
    });
    return flint;
}

// Whether FLINT's pool is there, with a thread for every core but the one asking. It is started
// from a thread of ordinary priority only: its threads take their creator's, and one that gave
// it up (a reading ahead, at the lowest) cannot give it back to them.
bool flint_pool_started(const flint_functions& flint)
{
    static std::mutex lock;
    static bool started = false;
    const std::lock_guard hold(lock);
    if (!started) {
        use_short_thread_stacks();
        int policy = 0;
        sched_param priority{};
        pthread_getschedparam(pthread_self(), &policy, &priority);
        if (policy == SCHED_OTHER) {
            flint.set_num_threads(static_cast<int>(core_count()));
            started = true;
        }
    }
    return started;
}

// One run of FLINT's FFT on this thread and the given number of FLINT's workers (a count FLINT
// keeps for each thread), its blocks in the given scratch.
class flint_run {
public:
    flint_run(const flint_functions& flint, scratch& room, bool pooled, unsigned workers)
        : flint(flint), pooled(pooled), workers_before(flint.get_num_threads() - 1)
    {
        own_scratch = &room;
        if (pooled)
            pool_scratch.store(&room, std::memory_order_release);
        flint.reset_num_workers(static_cast<int>(workers));
    }
    ~flint_run()
    {
        flint.reset_num_workers(workers_before);
        if (pooled)
            pool_scratch.store(nullptr, std::memory_order_release);
        own_scratch = nullptr;
    }
    flint_run(const flint_run&) = delete;
    flint_run& operator=(const flint_run&) = delete;

    // out = x · y by FLINT's FFT, with the workers set for this thread.
    void multiply(mp_ptr out, mp_srcptr x, std::size_t x_size, mp_srcptr y,
                  std::size_t y_size) const;

private:
    const flint_functions& flint;
    const bool pooled;
    const int workers_before;
};

void flint_run::multiply(mp_ptr out, mp_srcptr x, std::size_t x_size, mp_srcptr y,
                         std::size_t y_size) const
{
    if (x_size < y_size) { // FLINT wants the longer first
        std::swap(x, y);
        std::swap(x_size, y_size);
    }
    // FLINT squares when both factors start at the same limb: a number by itself.
    flint.mul_fft_main(out, x, static_cast<mp_size_t>(x_size), y, static_cast<mp_size_t>(y_size));
}

// The reserve for FLINT's blocks in a product of this many limbs on this many threads. FLINT was
// seen to take at most 6.3 times the result beside it (from 10^4 to 2·10^8 digits, balanced and
// by twice as long, on one to eight threads), and a few kilobytes more for each thread. FLINT's
// own blocks measured again on 2.9 and 3.1 side by side (10^4 to 10^8 digits by as many and by
// twice as many, one to eight threads): the same peaks, within 0.1%, at most 5.42 times the
// result (3·10^7 digits by 6·10^7).
std::size_t reserve_bytes(std::size_t result_limbs, unsigned threads)
{
    return result_limbs * sizeof(mp_limb_t) * 13 / 2 + threads * (std::size_t{64} << 10);
}

// out = x · y by FLINT's FFT on its pool's threads, or on this thread alone while another
// product has them (or they cannot be started from here).
void multiply_on_pool(mp_ptr out, mpz_srcptr x, mpz_srcptr y, unsigned threads)
{
    const flint_functions& flint = start_flint();
    const std::size_t x_size = mpz_size(x);
    const std::size_t y_size = mpz_size(y);
    std::unique_lock pool(pool_user, std::defer_lock);
    if (!flint_pool_started(flint) || !pool.try_lock()) {
        scratch room(0, true);
        const flint_run run(flint, room, false, 0);
        run.multiply(out, mpz_limbs_read(x), x_size, mpz_limbs_read(y), y_size);
        return;
    }
    scratch room(reserve_bytes(x_size + y_size, threads), false);
    const flint_run run(flint, room, true, threads - 1);
    run.multiply(out, mpz_limbs_read(x), x_size, mpz_limbs_read(y), y_size);
}

// One product's memory made ready at a time.
std::mutex preparing;

// The most memory made ready for a product: past it the transform's own work outweighs the
// pages' first touch (at 5·10^7 digits by as many, "=" took as long either way), and the window
// would hold hundreds of megabytes while it waits.
constexpr std::size_t most_prepared_bytes = std::size_t{128} << 20;

} // namespace

void start_product_threads(std::size_t bits)
{
    // Factors of these bits together reach FLINT's threads where the shorter has half of them.
    if (way_for(bits / GMP_NUMB_BITS / 2, core_count()) != product_way::pool)
        return;
    try {
        flint_pool_started(start_flint());
    } catch (const std::exception&) {
        // Then the product that needs FLINT fails, as a press does, saying why.
    }
}

bool transform_products()
{
    return fastest_path() == transform_path::avx2;
}

std::size_t pool_limbs(unsigned threads)
{
    if (transform_products())
        return product_transform_limbs;
    return threads < 3 ? product_pool_limbs_on_two : product_pool_limbs_on_more;
}

product_way way_for(std::size_t shorter_limbs, unsigned threads)
{
    threads = std::min(threads, core_count());
    if (transform_products())
        return shorter_limbs < product_transform_limbs ? product_way::gmp : product_way::transform;
    if (threads < 2 || shorter_limbs < pool_limbs(threads))
        return product_way::gmp;
    return product_way::pool;
}

mpz_class product(const mpz_class& a, const mpz_class& b)
{
    return product(a, b, core_count());
}

mpz_class product(const mpz_class& a, const mpz_class& b, unsigned threads)
{
    const std::size_t shorter = std::min(mpz_size(a.get_mpz_t()), mpz_size(b.get_mpz_t()));
    return product_by(way_for(shorter, threads), a, b, threads);
}

mpz_class product_by(product_way way, const mpz_class& a, const mpz_class& b, unsigned threads)
{
    mpz_srcptr x = a.get_mpz_t();
    mpz_srcptr y = b.get_mpz_t();
    threads = std::min(threads, core_count());
    mpz_class result;
    const bool transform = way == product_way::transform || way == product_way::plain_transform;
    if (way == product_way::gmp || (threads < 2 && !transform) || mpz_sgn(x) == 0
        || mpz_sgn(y) == 0) {
        // The result's limbs taken first: mpz_mul notes their count before it asks for them, so
        // a failure to get them there would leave a number that cannot be freed.
        mpz_realloc2(result.get_mpz_t(), (mpz_size(x) + mpz_size(y)) * GMP_NUMB_BITS);
        mpz_mul(result.get_mpz_t(), x, y);
        return result;
    }
    const std::size_t size = mpz_size(x) + mpz_size(y);
    mp_ptr out = mpz_limbs_write(result.get_mpz_t(), static_cast<mp_size_t>(size));
    if (transform) {
        const transform_path path =
            way == product_way::transform ? fastest_path() : transform_path::plain;
        // A number by itself is squared: the same limbs.
        ntt_multiply(out, mpz_limbs_read(x), mpz_size(x), mpz_limbs_read(y), mpz_size(y), threads,
                     path);
    } else {
        multiply_on_pool(out, x, y, threads);
    }
    const bool negative = (mpz_sgn(x) < 0) != (mpz_sgn(y) < 0);
    mpz_limbs_finish(result.get_mpz_t(),
                     negative ? -static_cast<mp_size_t>(size) : static_cast<mp_size_t>(size));
    return result;
}

std::size_t product_bytes(std::size_t first_bits, std::size_t second_bits)
{
    // Limbs as product() counts them, which picks its way by them.
    const std::size_t first = (first_bits + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
    const std::size_t second = (second_bits + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
    const std::size_t shorter = std::min(first, second);
    const std::size_t result = first + second;
    const unsigned threads = core_count();
    std::size_t bytes = 0;
    switch (way_for(shorter, threads)) {
    case product_way::gmp:
        bytes = 5 * result * sizeof(mp_limb_t);
        break;
    case product_way::transform:
    case product_way::plain_transform:
        bytes = result * sizeof(mp_limb_t) + ntt_scratch_bytes(first, second);
        break;
    case product_way::pool:
        bytes = result * sizeof(mp_limb_t) + reserve_bytes(result, threads);
        break;
    }
    // The program's memory gives a block of 2 MiB or more whole huge pages (number_memory): up
    // to a page more for each of the product's blocks, the result and the transform's four
    // arrays and twiddles.
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    if (bytes >= huge_page)
        bytes += 6 * huge_page;
    return bytes + (std::size_t{64} << 10);
}

void prepare_product_memory(std::size_t first_bits, std::size_t second_bits) noexcept
{
    const std::size_t first = (first_bits + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
    const std::size_t second = (second_bits + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
    if (way_for(std::min(first, second), core_count()) != product_way::transform)
        return;
    const std::size_t scratch_bytes = ntt_scratch_bytes(first, second);
    const std::size_t result_bytes = (first + second) * sizeof(mp_limb_t);
    if (scratch_bytes + result_bytes > most_prepared_bytes)
        return;
    const std::lock_guard hold(preparing);
    ready_scratch_memory(scratch_bytes);
    ready_number_memory(result_bytes); // the result's limbs
}
