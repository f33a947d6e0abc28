// Random decimal digits for the tests of long numbers, the same for the same seed.
#pragma once

#include <cstddef>
#include <string>

// length digits, the first not zero. Read by GMP, they make a long number faster than printing
// one would make its text.
inline std::string random_text(std::size_t length, unsigned seed)
{
    std::string text(length, '0');
    for (char& c : text) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>('0' + (seed >> 16) % 10);
    }
    text[0] = static_cast<char>('1' + seed % 9);
    return text;
}
