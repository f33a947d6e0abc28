// A number with one digit more at its end: made, and recognised, in one pass over it.
#include "logic/digit_more.h"

#include <algorithm>
#include <array>
#include <cstring>

mpz_class with_digit(const mpz_class& number, unsigned digit)
{
    const mp_size_t size = static_cast<mp_size_t>(mpz_size(number.get_mpz_t()));
    mpz_class next;
    mp_limb_t* limbs = mpz_limbs_write(next.get_mpz_t(), size + 1);
    mp_limb_t top = size > 0 ? mpn_mul_1(limbs, mpz_limbs_read(number.get_mpz_t()), size, 10) : 0;
    // The digit's carry stops at the first limb it does not overflow, almost always the first.
    mp_limb_t carry = digit;
    for (mp_size_t i = 0; carry != 0 && i < size; ++i) {
        limbs[i] += carry;
        carry = limbs[i] < carry ? 1 : 0;
    }
    top += carry;
    limbs[size] = top;
    const mp_size_t used = size + (top != 0 ? 1 : 0);
    mpz_limbs_finish(next.get_mpz_t(), sgn(number) < 0 ? -used : used);
    return next;
}

std::optional<unsigned> digit_added(const mpz_class& before, const mpz_class& value)
{
    if (sgn(before) == 0 || sgn(before) != sgn(value))
        return std::nullopt;
    const mp_size_t size = static_cast<mp_size_t>(mpz_size(before.get_mpz_t()));
    const mp_size_t value_size = static_cast<mp_size_t>(mpz_size(value.get_mpz_t()));
    if (value_size != size && value_size != size + 1)
        return std::nullopt;
    const mp_limb_t* b = mpz_limbs_read(before.get_mpz_t());
    const mp_limb_t* v = mpz_limbs_read(value.get_mpz_t());
    // before·10 a chunk at a time, each against the same limbs of value.
    std::array<mp_limb_t, 1024> chunk;
    mp_limb_t carry = 0;
    unsigned digit = 0;
    for (mp_size_t at = 0; at < size; at += static_cast<mp_size_t>(chunk.size())) {
        const mp_size_t n = std::min<mp_size_t>(chunk.size(), size - at);
        mp_limb_t top = mpn_mul_1(chunk.data(), b + at, n, 10);
        top += mpn_add_1(chunk.data(), chunk.data(), n, carry);
        if (at == 0) { // the digit is what value's lowest limb has more
            const mp_limb_t more = v[0] - chunk[0];
            if (more > 9)
                return std::nullopt;
            digit = static_cast<unsigned>(more);
            top += mpn_add_1(chunk.data(), chunk.data(), n, more);
        }
        if (std::memcmp(chunk.data(), v + at, static_cast<std::size_t>(n) * sizeof(mp_limb_t)) != 0)
            return std::nullopt;
        carry = top;
    }
    if (carry != 0 ? value_size == size + 1 && v[size] == carry : value_size == size)
        return digit;
    return std::nullopt;
}
