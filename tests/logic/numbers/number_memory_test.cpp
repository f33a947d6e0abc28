#include "random_digits.h"

#include "logic/numbers/number_memory.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/mman.h>

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

// Whether every page from start to start + length is mapped.
bool mapped(void* start, std::size_t length)
{
    return msync(start, length, MS_ASYNC) == 0;
}

// A mapping that starts one ordinary page past a huge page, as kernels that align long mappings
// to ordinary pages only place them.
void* off_a_huge_page(std::size_t length)
{
    const std::size_t wide = length + 2 * huge_page;
    void* taken = mmap(nullptr, wide, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (taken == MAP_FAILED)
        return taken;
    const auto start = reinterpret_cast<std::uintptr_t>(taken);
    const std::uintptr_t at = ((start + huge_page - 1) & ~(huge_page - 1)) + 4096;
    if (at > start)
        munmap(taken, at - start);
    munmap(reinterpret_cast<void*>(at + length), start + wide - at - length);
    return reinterpret_cast<void*>(at);
}

struct memory_functions {
    void* (*allocate)(std::size_t);
    void* (*reallocate)(void*, std::size_t, std::size_t);
    void (*release)(void*, std::size_t);
};

memory_functions gmp_memory()
{
    use_number_memory();
    memory_functions f{};
    mp_get_memory_functions(&f.allocate, &f.reallocate, &f.release);
    return f;
}

// Every block starts on a huge page and is mapped to its end, wherever the kernel put the
// mapping it was cut from.
TEST(number_memory, blocks_are_whole_wherever_the_kernel_maps)
{
    const memory_functions gmp = gmp_memory();
    return_number_memory();
    set_number_memory_mapping(off_a_huge_page);
    bool whole = true;
    for (const std::size_t size : {huge_page, 3 * huge_page / 2 + 5, 4 * huge_page}) {
        auto* block = static_cast<unsigned char*>(gmp.allocate(size));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % huge_page, 0u) << size;
        whole = whole && mapped(block, size);
        EXPECT_TRUE(whole) << size;
        if (whole)
            std::memset(block, 0x5a, size);
        gmp.release(block, size);
    }
    if (whole) { // a number on such blocks, which would otherwise end outside them
        const mpz_class read(random_text(3'000'000, 3), 10);
        EXPECT_EQ(read * 2 - read, read);
    }
    return_number_memory();
    set_number_memory_mapping(nullptr);
}

// A block grown past the pages it has moves to a longer one with its bytes; shrunk, it may stay.
TEST(number_memory, grown_blocks_hold_their_new_length)
{
    const memory_functions gmp = gmp_memory();
    return_number_memory();
    const std::size_t first = 3 * huge_page / 2; // on two huge pages
    auto* block = static_cast<unsigned char*>(gmp.allocate(first));
    std::memset(block, 0x11, first);
    const std::size_t longer = 5 * huge_page / 2; // past them
    auto* grown = static_cast<unsigned char*>(gmp.reallocate(block, first, longer));
    ASSERT_TRUE(mapped(grown, longer));
    EXPECT_EQ(std::count(grown, grown + first, 0x11), static_cast<std::ptrdiff_t>(first));
    std::memset(grown, 0x22, longer);
    auto* shrunk = static_cast<unsigned char*>(gmp.reallocate(grown, longer, huge_page + 1));
    ASSERT_TRUE(mapped(shrunk, huge_page + 1));
    EXPECT_EQ(std::count(shrunk, shrunk + huge_page + 1, 0x22),
              static_cast<std::ptrdiff_t>(huge_page + 1));
    gmp.release(shrunk, huge_page + 1);

    // Through GMP: a pasted number of 11 million digits read, then its sum.
    const std::string text = random_text(11'000'000, 4);
    const mpz_class read(text, 10);
    const mpz_class sum = read + read;
    EXPECT_EQ(sum / 2, read);
    return_number_memory();
}

// A kept block much longer than a number asks for serves it from its start, and its rest serves
// the next: the pages already there hold both, and nothing is mapped afresh.
TEST(number_memory, long_kept_blocks_are_cut_for_shorter_numbers)
{
    const memory_functions gmp = gmp_memory();
    return_number_memory();
    auto* longest = static_cast<unsigned char*>(gmp.allocate(10 * huge_page));
    std::memset(longest, 0x33, 10 * huge_page);
    gmp.release(longest, 10 * huge_page);
    ASSERT_EQ(kept_number_memory(), 10 * huge_page);

    const std::size_t first_size = 4 * huge_page - 100;
    auto* first = static_cast<unsigned char*>(gmp.allocate(first_size));
    EXPECT_EQ(first, longest);
    EXPECT_EQ(kept_number_memory(), 6 * huge_page);
    const std::size_t second_size = 5 * huge_page; // the rest, not much longer, serves whole
    auto* second = static_cast<unsigned char*>(gmp.allocate(second_size));
    EXPECT_EQ(second, longest + 4 * huge_page);
    EXPECT_EQ(kept_number_memory(), 0u);

    // Each holds its own bytes to its end, and one grown within its pages stays where it is.
    std::memset(first, 0x44, first_size);
    std::memset(second, 0x55, second_size);
    EXPECT_EQ(gmp.reallocate(second, second_size, 6 * huge_page), second);
    std::memset(second + second_size, 0x66, huge_page);
    EXPECT_EQ(std::count(first, first + first_size, 0x44), static_cast<std::ptrdiff_t>(first_size));
    EXPECT_EQ(std::count(second, second + second_size, 0x55),
              static_cast<std::ptrdiff_t>(second_size));

    gmp.release(first, first_size);
    gmp.release(second, 6 * huge_page);
    EXPECT_EQ(kept_number_memory(), 10 * huge_page);
    return_number_memory();
    EXPECT_FALSE(mapped(longest, huge_page));
    EXPECT_FALSE(mapped(longest + 4 * huge_page, huge_page));
}

// A block longer than every kept one is made of them, the longest first, their pages moved in
// rather than made afresh; a kept block longer than what is still missing gives its start, and
// its rest stays kept. The block holds what is written to it, as one.
TEST(number_memory, kept_blocks_too_short_alone_make_a_longer_one)
{
    const memory_functions gmp = gmp_memory();
    return_number_memory();
    const std::size_t lengths[] = {2 * huge_page, 5 * huge_page, 3 * huge_page};
    unsigned char* kept[3];
    for (int i = 0; i < 3; ++i) {
        kept[i] = static_cast<unsigned char*>(gmp.allocate(lengths[i]));
        std::memset(kept[i], 0x70 + i, lengths[i]);
    }
    for (int i = 0; i < 3; ++i)
        gmp.release(kept[i], lengths[i]);
    ASSERT_EQ(kept_number_memory(), 10 * huge_page);

    const std::size_t size = 7 * huge_page - 10; // the 5 pages, then 2 of the 3
    auto* block = static_cast<unsigned char*>(gmp.allocate(size));
    ASSERT_TRUE(mapped(block, size));
    EXPECT_EQ(kept_number_memory(), 3 * huge_page);
    EXPECT_EQ(std::count(block, block + 5 * huge_page, 0x71), 5 * std::ptrdiff_t{huge_page});
    EXPECT_FALSE(mapped(kept[1], huge_page));
    EXPECT_FALSE(mapped(kept[2], huge_page));
    std::memset(block, 0x7f, size);
    EXPECT_EQ(std::count(block, block + size, 0x7f), static_cast<std::ptrdiff_t>(size));

    // The rest of the 3 pages and the 2 serve what comes next, as kept blocks do.
    auto* rest = static_cast<unsigned char*>(gmp.allocate(huge_page));
    EXPECT_EQ(rest, kept[2] + 2 * huge_page);
    EXPECT_EQ(std::count(rest, rest + huge_page, 0x72), std::ptrdiff_t{huge_page});
    EXPECT_EQ(std::count(kept[0], kept[0] + 2 * huge_page, 0x70), 2 * std::ptrdiff_t{huge_page});
    gmp.release(rest, huge_page);
    gmp.release(block, size);
    EXPECT_EQ(kept_number_memory(), 10 * huge_page);

    // Through GMP: a product whose scratch and result are made of the blocks of the one before.
    const mpz_class a(random_text(3'000'000, 5), 10);
    const mpz_class b(random_text(3'000'000, 6), 10);
    const mpz_class square = a * a;
    const mpz_class p = a * b;
    EXPECT_EQ(p % 1'000'000'007UL, (a % 1'000'000'007UL) * (b % 1'000'000'007UL) % 1'000'000'007UL);
    EXPECT_EQ(square % 998'244'353UL, (a % 998'244'353UL) * (a % 998'244'353UL) % 998'244'353UL);
    return_number_memory();
    EXPECT_EQ(kept_number_memory(), 0u);
}

// Past the most that may be kept, the blocks kept longest go back and the latest stay: a longer
// product's scratch after a shorter one's is the one asked for next. A block longer than the
// most is not kept. None of them is touched, so that they take no memory but their mappings.
TEST(number_memory, the_latest_blocks_are_kept_past_the_most)
{
    const memory_functions gmp = gmp_memory();
    return_number_memory();
    const std::size_t half = most_kept_number_memory / 2;
    void* oldest = gmp.allocate(half);
    void* middle = gmp.allocate(half);
    void* latest = gmp.allocate(half);
    gmp.release(oldest, half);
    gmp.release(middle, half);
    ASSERT_EQ(kept_number_memory(), most_kept_number_memory);
    gmp.release(latest, half);
    EXPECT_EQ(kept_number_memory(), most_kept_number_memory);
    EXPECT_FALSE(mapped(oldest, huge_page));
    EXPECT_TRUE(mapped(middle, half));
    EXPECT_TRUE(mapped(latest, half));

    return_number_memory();
    EXPECT_FALSE(mapped(latest, huge_page));

    // A block longer than the most is made of the kept blocks, and given back is not kept.
    void* kept = gmp.allocate(half);
    gmp.release(kept, half);
    const std::size_t longer = most_kept_number_memory + huge_page;
    void* longest = gmp.allocate(longer);
    EXPECT_EQ(kept_number_memory(), 0u);
    gmp.release(longest, longer);
    EXPECT_FALSE(mapped(longest, huge_page));
    EXPECT_EQ(kept_number_memory(), 0u);
}

// A product's scratch is kept apart: a number asking for less does not cut it, the next scratch
// as long or shorter has its pages, and it goes back with the kept blocks. Outside number memory
// the scratch is GMP's own.
TEST(number_memory, a_product_s_scratch_is_kept_apart_from_the_numbers)
{
    const memory_functions gmp = gmp_memory();
    return_number_memory();
    const scratch_memory first = take_scratch_memory(10 * huge_page - 100);
    ASSERT_FALSE(first.from_gmp);
    ASSERT_EQ(first.length, 10 * huge_page);
    std::memset(first.start, 0x77, first.length);
    give_scratch_memory(first);
    EXPECT_EQ(kept_number_memory(), 10 * huge_page);

    void* number = gmp.allocate(4 * huge_page);
    EXPECT_FALSE(number >= first.start && number < static_cast<char*>(first.start) + first.length);
    gmp.release(number, 4 * huge_page);
    const scratch_memory second = take_scratch_memory(6 * huge_page);
    EXPECT_EQ(second.start, first.start);
    EXPECT_EQ(second.length, first.length);
    EXPECT_EQ(kept_number_memory(), 4 * huge_page);
    give_scratch_memory(second);
    return_number_memory();
    EXPECT_EQ(kept_number_memory(), 0u);
    EXPECT_FALSE(mapped(first.start, huge_page));

    void* (*allocate)(std::size_t) = nullptr;
    void* (*reallocate)(void*, std::size_t, std::size_t) = nullptr;
    void (*release)(void*, std::size_t) = nullptr;
    mp_get_memory_functions(&allocate, &reallocate, &release);
    mp_set_memory_functions(nullptr, nullptr, nullptr); // GMP's own
    const scratch_memory own = take_scratch_memory(3 * huge_page);
    EXPECT_TRUE(own.from_gmp);
    give_scratch_memory(own);
    EXPECT_EQ(kept_number_memory(), 0u);
    mp_set_memory_functions(allocate, reallocate, release);
}

// GMP's blocks from the C library and from huge pages, side by side, before and after the switch.
TEST(number_memory, long_numbers_keep_their_values_through_every_block)
{
    // Taken from the C library, freed and grown once huge pages are in use.
    mpz_class before(random_text(3'000'000, 1), 10);
    mpz_class small = 12345;
    use_number_memory();
    const mpz_class copy = before;
    EXPECT_EQ(copy, before);
    before *= before; // grows out of the C library's block into a huge-page one
    EXPECT_EQ(before % 1'000'000'007UL, copy * copy % 1'000'000'007UL);
    small <<= 64 * 400'000;     // a short number grown long
    small >>= 64 * 400'000 - 1; // and shrunk back
    EXPECT_EQ(small, 24690);

    const std::string text = random_text(4'000'000, 2);
    for (int round = 0; round < 3; ++round) { // blocks kept and handed out again
        const mpz_class read(text, 10);
        mpz_class product = read * read;
        mpz_class quotient;
        mpz_divexact(quotient.get_mpz_t(), product.get_mpz_t(), read.get_mpz_t());
        EXPECT_EQ(quotient, read);
    }
    EXPECT_GT(kept_number_memory(), 0u);
    return_number_memory();
    EXPECT_EQ(kept_number_memory(), 0u);
    EXPECT_EQ(copy.get_str(10).size(), 3'000'000u); // still whole after the kept ones are gone
}

} // namespace
