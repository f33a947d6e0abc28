// Where GMP keeps long numbers: blocks of whole huge pages, kept for reuse until given back.
#include "logic/numbers/number_memory.h"

#include <gmp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t smallest_block = huge_page;
// A product's transform takes its scratch as one block (200 MB at 5·10^7 digits by as many),
// which kept from one product to the next spares it a third of its time in fresh pages; what is
// kept goes back once the program is idle, or where a result needs the memory.
constexpr std::size_t most_kept = most_kept_number_memory;

std::size_t whole_pages(std::size_t size)
{
    return (size + huge_page - 1) / huge_page * huge_page;
}

struct blocks {
    std::mutex lock;
    std::unordered_map<void*, std::size_t> live; // address -> length mapped
    std::vector<std::pair<void*, std::size_t>> kept;
    std::pair<void*, std::size_t> scratch{nullptr, 0}; // a product's, kept apart
    std::size_t kept_bytes = 0;                        // scratch included
};

blocks& all()
{
    static blocks* b = new blocks; // never destroyed: GMP may free after static destruction
    return *b;
}

void* map_anywhere(std::size_t length)
{
    return mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

std::atomic<number_memory_mapping> map_fresh = map_anywhere;

// A mapping of whole huge pages, its start on a huge page so that every page of it can be one.
// Some kernels place long mappings on a huge page, others on any page: a page more than asked
// leaves room to move the start there, and the ends beyond are given back.
void* map_block(std::size_t length)
{
    const std::size_t padded = length + huge_page;
    void* mapped = map_fresh.load()(padded);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + huge_page - 1) & ~(huge_page - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::uintptr_t end = start + padded; end > aligned + length)
        munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, length, MADV_HUGEPAGE); // without huge pages, ordinary ones
    return block;
}

// A fresh block's pages are made as they are first touched, which on a virtual machine can cost
// more than the product that asked for them (a long product's scratch after a paste, which
// no kept block fits). The kept blocks, none long enough alone, are moved into it instead, the
// longest first: mremap moves their pages, made already, and touches none. What they do not
// cover stays fresh.
void fill_from_kept(blocks& b, void* block, std::size_t length)
{
    std::sort(b.kept.begin(), b.kept.end(),
              [](const auto& x, const auto& y) { return x.second < y.second; });
    std::size_t covered = 0;
    while (covered < length && !b.kept.empty()) {
        auto& [kept, kept_length] = b.kept.back();
        const std::size_t moved = std::min(kept_length, length - covered);
        void* at = static_cast<char*>(block) + covered;
        if (mremap(kept, moved, moved, MREMAP_MAYMOVE | MREMAP_FIXED, at) == MAP_FAILED)
            return; // the rest stays fresh, and the kept block kept
        covered += moved;
        b.kept_bytes -= moved;
        if (moved == kept_length)
            b.kept.pop_back();
        else {
            kept = static_cast<char*>(kept) + moved;
            kept_length -= moved;
        }
    }
}

void* take(std::size_t size)
{
    blocks& b = all();
    const std::size_t length = whole_pages(size);
    {
        const std::lock_guard hold(b.lock);
        // The shortest kept block that fits. One much longer is cut: its start serves, and the
        // rest is kept on its own. Its pages are there already, where a fresh mapping's are made
        // as they are first touched: 15 ms for 8 MiB on a virtual machine, more than the digit
        // press that asked for them (a 2·10^7-digit number times 10 plus the digit).
        auto best = b.kept.end();
        for (auto it = b.kept.begin(); it != b.kept.end(); ++it)
            if (it->second >= length && (best == b.kept.end() || it->second < best->second))
                best = it;
        if (best != b.kept.end()) {
            auto [block, kept_length] = *best;
            b.kept.erase(best);
            b.kept_bytes -= kept_length;
            if (kept_length > length + length / 2) {
                b.kept.emplace_back(static_cast<char*>(block) + length, kept_length - length);
                b.kept_bytes += kept_length - length;
                kept_length = length;
            }
            b.live.emplace(block, kept_length);
            return block;
        }
    }
    void* block = map_block(length);
    const std::lock_guard hold(b.lock);
    fill_from_kept(b, block, length);
    b.live.emplace(block, length);
    return block;
}

// Whether the block is one of ours; if so it is kept, the blocks kept longest unmapped where
// they and it would be too much: the latest blocks are the likeliest to be asked for again (a
// longer product's after a shorter one's). A block longer than all that may be kept is unmapped.
bool give(void* block)
{
    blocks& b = all();
    std::size_t length = 0;
    std::vector<std::pair<void*, std::size_t>> unmapped;
    {
        const std::lock_guard hold(b.lock);
        const auto it = b.live.find(block);
        if (it == b.live.end())
            return false;
        length = it->second;
        b.live.erase(it);
        if (length <= most_kept) {
            auto oldest = b.kept.begin();
            for (; b.kept_bytes + length > most_kept && oldest != b.kept.end(); ++oldest) {
                b.kept_bytes -= oldest->second;
                unmapped.push_back(*oldest);
            }
            b.kept.erase(b.kept.begin(), oldest);
            b.kept.emplace_back(block, length);
            b.kept_bytes += length;
        } else {
            unmapped.emplace_back(block, length);
        }
    }
    for (const auto& [start, bytes] : unmapped)
        munmap(start, bytes);
    return true;
}

std::size_t length_of(void* block)
{
    blocks& b = all();
    const std::lock_guard hold(b.lock);
    const auto it = b.live.find(block);
    return it == b.live.end() ? 0 : it->second;
}

void* allocate(std::size_t size)
{
    if (size >= smallest_block)
        return take(size);
    if (void* block = std::malloc(size))
        return block;
    throw std::bad_alloc();
}

void release(void* block, std::size_t)
{
    if (!give(block))
        std::free(block);
}

void* reallocate(void* block, std::size_t old_size, std::size_t new_size)
{
    const std::size_t length = length_of(block);
    if (length == 0 && new_size < smallest_block) {
        if (void* moved = std::realloc(block, new_size))
            return moved;
        throw std::bad_alloc();
    }
    if (length >= new_size && new_size >= smallest_block)
        return block; // room enough where it is
    void* moved = allocate(new_size);
    std::memcpy(moved, block, std::min(old_size, new_size));
    release(block, old_size);
    return moved;
}

// Each page written, so that the system maps it now.
void touch(void* start, std::size_t length)
{
    auto* bytes = static_cast<volatile unsigned char*>(start);
    for (std::size_t at = 0; at < length; at += 4096)
        bytes[at] = 0;
}

bool serving()
{
    void* (*gmp_allocate)(std::size_t) = nullptr;
    mp_get_memory_functions(&gmp_allocate, nullptr, nullptr);
    return gmp_allocate == allocate;
}

} // namespace

void use_number_memory()
{
    mp_set_memory_functions(allocate, reallocate, release);
}

scratch_memory take_scratch_memory(std::size_t bytes)
{
    if (!serving()) {
        void* (*gmp_allocate)(std::size_t) = nullptr;
        mp_get_memory_functions(&gmp_allocate, nullptr, nullptr);
        return {bytes ? gmp_allocate(bytes) : nullptr, bytes, true};
    }
    const std::size_t length = whole_pages(std::max<std::size_t>(bytes, 1));
    blocks& b = all();
    std::pair<void*, std::size_t> short_one{nullptr, 0};
    {
        const std::lock_guard hold(b.lock);
        if (b.scratch.first != nullptr) {
            b.kept_bytes -= b.scratch.second;
            if (b.scratch.second >= length) {
                const auto kept = std::exchange(b.scratch, {nullptr, 0});
                return {kept.first, kept.second, false};
            }
            short_one = std::exchange(b.scratch, {nullptr, 0});
        }
    }
    if (short_one.first != nullptr)
        munmap(short_one.first, short_one.second);
    return {map_block(length), length, false};
}

void give_scratch_memory(const scratch_memory& block)
{
    if (block.start == nullptr)
        return;
    if (block.from_gmp) {
        void (*gmp_release)(void*, std::size_t) = nullptr;
        mp_get_memory_functions(nullptr, nullptr, &gmp_release);
        gmp_release(block.start, block.length);
        return;
    }
    blocks& b = all();
    std::vector<std::pair<void*, std::size_t>> unmapped;
    {
        const std::lock_guard hold(b.lock);
        if (block.length > most_kept) {
            unmapped.emplace_back(block.start, block.length);
        } else {
            if (b.scratch.first != nullptr) { // another product's, given back first
                b.kept_bytes -= b.scratch.second;
                unmapped.push_back(b.scratch);
            }
            b.scratch = {block.start, block.length};
            b.kept_bytes += block.length;
            auto oldest = b.kept.begin();
            for (; b.kept_bytes > most_kept && oldest != b.kept.end(); ++oldest) {
                b.kept_bytes -= oldest->second;
                unmapped.push_back(*oldest);
            }
            b.kept.erase(b.kept.begin(), oldest);
        }
    }
    for (const auto& [start, bytes] : unmapped)
        munmap(start, bytes);
}

void ready_number_memory(std::size_t bytes) noexcept
{
    if (bytes < smallest_block || !serving())
        return;
    try {
        void* block = allocate(bytes);
        touch(block, bytes);
        release(block, bytes);
    } catch (const std::bad_alloc&) {
        // The number takes its memory itself, or its press says there is not enough.
    }
}

void ready_scratch_memory(std::size_t bytes) noexcept
{
    if (bytes < smallest_block || !serving())
        return;
    try {
        const scratch_memory scratch = take_scratch_memory(bytes);
        touch(scratch.start, scratch.length);
        give_scratch_memory(scratch);
    } catch (const std::bad_alloc&) {
        // The product takes its scratch itself, or its press says there is not enough.
    }
}

void return_number_memory()
{
    blocks& b = all();
    std::vector<std::pair<void*, std::size_t>> kept;
    {
        const std::lock_guard hold(b.lock);
        kept.swap(b.kept);
        if (b.scratch.first != nullptr)
            kept.push_back(std::exchange(b.scratch, {nullptr, 0}));
        b.kept_bytes = 0;
    }
    for (const auto& [block, length] : kept)
        munmap(block, length);
}

std::size_t kept_number_memory()
{
    blocks& b = all();
    const std::lock_guard hold(b.lock);
    return b.kept_bytes;
}

void set_number_memory_mapping(number_memory_mapping map)
{
    map_fresh = map != nullptr ? map : map_anywhere;
}
