// Division by one long divisor many times over, through its reciprocal made once.
#pragma once

#include <gmpxx.h>

#include <cstddef>

// floor(2^bits / divisor) for a divisor of divisor_bits bits, good for every numerator below
// 2^bits.
struct reciprocal {
    mpz_class value;
    std::size_t bits = 0;
    std::size_t divisor_bits = 0;
};

// For numerators below 2^numerator_bits, numerator_bits at least twice the divisor's bits. A long
// one by Newton's method, its products by product() on the given threads, then made exact.
reciprocal reciprocal_of(const mpz_class& divisor, std::size_t numerator_bits,
                         unsigned threads = 1);

// quotient = floor(numerator / divisor), remainder = numerator - quotient·divisor, exactly, for
// 0 <= numerator < 2^inverse.bits; the products by product() on the given threads.
void divide(mpz_class& quotient, mpz_class& remainder, mpz_srcptr numerator,
            const mpz_class& divisor, const reciprocal& inverse, unsigned threads);
