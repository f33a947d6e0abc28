#include "logic/number_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <sys/mman.h>

namespace {

// A text of 2^32 + 1 bytes that starts "1x": only its first page is ever written, so it costs
// no memory. Read with 32-bit offsets, its length wraps to 1 and it would read as the number 1.
TEST(number_rule, text_beyond_four_gigabytes_is_read_whole)
{
    const std::size_t size = (std::size_t{1} << 32) + 1;
    void* const pages = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    auto* const text = static_cast<char*>(pages);
    text[0] = '1';
    text[1] = 'x';
    EXPECT_THROW(read_whole_number(std::string_view(text, size)), std::invalid_argument);
    munmap(pages, size);
}

} // namespace
