// Products of long whole numbers by number-theoretic transforms over three primes, put back
// together by the Chinese remainder theorem.
//
// Each factor is cut into pieces of up to 64 bits; their cyclic convolution is made modulo three
// primes below 2^49, whose product bounds every sum of piece products, in double-precision
// arithmetic with fused multiply-adds, where four values at once go through AVX2: on today's
// x86 cores that is the fastest way known to multiply numbers of 10^5 to 10^9 digits, and it
// takes less than half of mpz_mul's time from 10^6 digits on. Transforms of length 3·2^k beside 2^k
// keep a product from paying for the next power of two; a square takes one forward transform.
#pragma once

#include "logic/numbers/ntt_transform.h"

#include <gmp.h>

#include <cstddef>

// How a product of factors of these bit lengths is laid out: each factor cut into pieces of
// `bits` bits, as many as the three primes' product (just below 2^147) allows with no sum of
// piece products reaching it; the transform as long as the pieces of the product, rounded up to
// a length 2^k or 3·2^k, 2^k at least 64.
struct ntt_layout {
    unsigned bits = 0;
    std::size_t first_pieces = 0;
    std::size_t second_pieces = 0;
    std::size_t length = 0;
    std::size_t m = 0; // length or length / 3, a power of two
    bool three = false;
};

ntt_layout layout_for(std::size_t first_bits, std::size_t second_bits);

// The most bytes ntt_multiply takes beside its factors and result, for factors of these limbs.
std::size_t ntt_scratch_bytes(std::size_t first_limbs, std::size_t second_limbs);

// out[0, x_size + y_size) = x · y for x and y of at least one limb each, the highest not zero,
// on at most the given number of threads, by the given path; a factor that is the other (the
// same limbs) is squared with one forward transform. Its scratch is one block of number memory's
// kept for products (take_scratch_memory; GMP's memory functions' where those are not number
// memory), all of it taken before the work: where there is not enough, std::bad_alloc is thrown
// then, and nothing else.
void ntt_multiply(mp_ptr out, mp_srcptr x, std::size_t x_size, mp_srcptr y, std::size_t y_size,
                  unsigned threads, transform_path path);
