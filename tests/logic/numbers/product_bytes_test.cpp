// product_bytes against the memory product() takes from the program's own memory functions.
#include "logic/numbers/number_memory.h"
#include "logic/numbers/product.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

struct memory_functions {
    void* (*allocate)(std::size_t) = nullptr;
    void* (*reallocate)(void*, std::size_t, std::size_t) = nullptr;
    void (*release)(void*, std::size_t) = nullptr;
};

memory_functions program_memory;
std::atomic<long long> held{0};
std::atomic<long long> most{0};

// What a block holds of the memory: one of 2 MiB or more is whole huge pages, as number_memory
// maps and keeps it.
long long taken(std::size_t size)
{
    if (size >= huge_page)
        size = (size + huge_page - 1) / huge_page * huge_page;
    return static_cast<long long>(size);
}

void count(long long bytes)
{
    const long long now = held += bytes;
    long long seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
}

void* counted_allocate(std::size_t size)
{
    void* block = program_memory.allocate(size);
    count(taken(size));
    return block;
}

void* counted_reallocate(void* block, std::size_t old_size, std::size_t new_size)
{
    void* moved = program_memory.reallocate(block, old_size, new_size);
    count(taken(new_size) - taken(old_size));
    return moved;
}

void counted_release(void* block, std::size_t size)
{
    count(-taken(size));
    program_memory.release(block, size);
}

// A random number of about that many digits, its top bit set.
mpz_class factor(std::size_t digits, gmp_randclass& random)
{
    const std::size_t bits = digits * 3'321'928 / 1'000'000;
    mpz_class x = random.get_z_bits(bits);
    mpz_setbit(x.get_mpz_t(), bits - 1);
    return x;
}

} // namespace

// The result bound from memory refuses a product that may not fit: the most the product holds at
// once, its blocks counted as the whole pages the program's memory gives them, is within
// product_bytes. Lengths where the transform's arrays fall just past a whole number of huge pages,
// balanced, squared and unbalanced.
TEST(product_bytes, holds_on_the_program_memory)
{
    use_number_memory();
    mp_get_memory_functions(&program_memory.allocate, &program_memory.reallocate,
                            &program_memory.release);
    struct memory_case {
        std::size_t first_digits;
        std::size_t second_digits; // none: the first squared
    };
    const memory_case cases[] = {
        {1'000'000, 1'000'000},  {3'000'000, 0},           {3'000'000, 300'000},
        {10'000'000, 1'000'000}, {10'000'000, 20'000'000}, {10'000'000, 40'000},
    };
    gmp_randclass random(gmp_randinit_default);
    random.seed(1);
    mp_set_memory_functions(counted_allocate, counted_reallocate, counted_release);
    for (const auto& [first_digits, second_digits] : cases) {
        const mpz_class a = factor(first_digits, random);
        const mpz_class other = second_digits ? factor(second_digits, random) : 0;
        const mpz_class& b = second_digits ? other : a;
        const std::size_t bound =
            product_bytes(mpz_sizeinbase(a.get_mpz_t(), 2), mpz_sizeinbase(b.get_mpz_t(), 2));
        const long long before = held;
        most = before;
        (void)product(a, b);
        EXPECT_LE(most - before, static_cast<long long>(bound))
            << first_digits << " digits by " << second_digits;
    }
    mp_set_memory_functions(program_memory.allocate, program_memory.reallocate,
                            program_memory.release);
}
