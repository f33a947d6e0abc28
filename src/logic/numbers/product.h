// Products of long whole numbers on all the machine's cores, the same numbers as GMP makes.
#pragma once

#include <gmpxx.h>

#include <cstddef>

// By the shorter factor's limbs: below product_split_limbs (about 96,000 digits) a product is
// GMP's mpz_mul alone; from it, the longer factor is cut into one piece per core, and each
// piece's product is made on a thread of its own by FLINT's FFT and added in; from
// product_pool_limbs (about 4.8 million digits), the product is one FFT of FLINT's on its
// threads, one per core. Measured on two cores, as medians of times beside mpz_mul's in the same
// run: the pieces take 1.10 of its time at 70,000 digits by as many and 0.89 at 100,000 (0.76
// and 0.69 by twice as many); at five million digits the pieces take 0.62 and FLINT's threads
// 0.60, at ten million 0.84 and 0.56, at a hundred million 0.71 and 0.53.
inline constexpr std::size_t product_split_limbs = 5'000;
inline constexpr std::size_t product_pool_limbs = 250'000;

// a · b, exactly the number mpz_mul makes, signs and zero included. Its limbs are GMP's, from
// the memory functions the program has given GMP. The first product that uses FLINT loads it;
// where it cannot be loaded, std::runtime_error says so, before any work.
mpz_class product(const mpz_class& a, const mpz_class& b);

// The same on at most the given number of threads, and never more than the cores: a product
// made on each of several threads at once asks for fewer.
mpz_class product(const mpz_class& a, const mpz_class& b, unsigned threads);

// Starts the threads of the longest products from this thread, where they are not running yet
// and a product of factors of this many bits together may run on them: they take its priority,
// and a thread at the lowest starts none (its products run on one core). FLINT, whose threads
// they are, is loaded then; where it cannot be, nothing starts, and that product fails.
void start_product_threads(std::size_t bits);

// An upper estimate of the most memory product(a, b) takes at once for factors of these bit
// lengths, its result included, in bytes. With GMP's and FLINT's blocks counted, the most seen
// over each way's lengths, balanced to fifty times as long, was 4.8 times the result on GMP's
// way and 10.5 on the pieces' (the estimate is at least 1.1 times that); on FLINT's threads it
// is the result and the reserve, 7.5 times the result (0.62 GB at 10^8 digits by 10^8, 1.9 GB at
// 2·10^8 by 4·10^8). A sum or difference takes its result alone.
std::size_t product_bytes(std::size_t first_bits, std::size_t second_bits);
