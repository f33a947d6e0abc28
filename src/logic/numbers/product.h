// Products of long whole numbers on all the machine's cores, the same numbers as GMP makes.
#pragma once

#include <gmpxx.h>

#include <cstddef>

// By the shorter factor's limbs: below the crossover a product is GMP's mpz_mul alone; from
// it, one FFT of FLINT's on its threads, as many as the product may use. Measured with
// logic_benchmarks' product_way_at (each product made by mpz_mul and then the other way in the
// same iteration, the median of the ratios over at least five repetitions) on an eight-core AMD
// EPYC virtual machine (GMP 6.2, FLINT 2.9) that other loaded processes shared, by a number as
// long and by one twice as long. On two cores, FLINT's threads took 0.99 to 1.07 of mpz_mul's
// time at 30,000 and 40,000 limbs (up to 1.2 below), 0.83 to 0.93 at a million digits (51,906
// limbs), 0.75 to 0.88 at 70,000, and 0.59 to 0.94 from 100,000 to 500,000 limbs over four
// runs, with one figure of 1.01 and one of 1.21 in the busiest. On all eight, beside others'
// work, they took up to 1.47 below 50,000 limbs, 0.69 to 1.26 at 51,906, and 0.48 to 0.85 from
// 70,000 up on two threads and from 100,000 up on four and on eight, over two runs with figures
// of 1.01, 1.10 and 1.29 among them. Cutting the longer factor into a piece per core, each
// piece's product made on a thread of its own (by FLINT or by GMP), took 0.84 to 1.74 of
// mpz_mul's time on two cores by as many and twice as many from 5,000 limbs (up to 2.44 below),
// and up to eight times it on eight; by eight to thirty-two times as many, GMP's pieces took
// 0.71 to 0.92 on two cores in one run and 0.81 to 1.09 in the next: no crossover to trust, so
// no product is cut.
inline constexpr std::size_t product_pool_limbs_on_two = 70'000;   // about 1.35 million digits
inline constexpr std::size_t product_pool_limbs_on_more = 100'000; // about 1.93 million digits

// The crossover for a product on this many threads.
std::size_t pool_limbs(unsigned threads);

// a · b, exactly the number mpz_mul makes, signs and zero included. Its limbs are GMP's, from
// the memory functions the program has given GMP. The first product that uses FLINT loads it;
// where it cannot be loaded, std::runtime_error says so, before any work.
mpz_class product(const mpz_class& a, const mpz_class& b);

// The same on at most the given number of threads, and never more than the cores: a product
// made on each of several threads at once asks for fewer.
mpz_class product(const mpz_class& a, const mpz_class& b, unsigned threads);

// The ways a product is made.
enum class product_way {
    gmp,  // GMP's mpz_mul, on the calling thread
    pool, // one FFT of FLINT's on its threads, as many as asked for
};

// The way product() takes for a shorter factor of this many limbs on at most this many threads.
product_way way_for(std::size_t shorter_limbs, unsigned threads);

// a · b made the given way on at most that many threads (and never more than the cores),
// whatever the lengths: for measuring one way beside another. One thread is GMP's way.
mpz_class product_by(product_way way, const mpz_class& a, const mpz_class& b, unsigned threads);

// Starts the threads of the longest products from this thread, where they are not running yet
// and a product of factors of this many bits together may run on them: they take its priority,
// and a thread at the lowest starts none (its products run on one core). FLINT, whose threads
// they are, is loaded then; where it cannot be, nothing starts, and that product fails.
void start_product_threads(std::size_t bits);

// An upper estimate of the most memory product(a, b) takes at once for factors of these bit
// lengths, its result included, in bytes. On GMP's way it is 5 times the result: the most seen,
// with GMP's blocks counted, was 4.8 times below 5,000 limbs (balanced to fifty times as long),
// and the tests hold it to the estimate up to FLINT's threads. On FLINT's threads it is the
// result and the reserve, 7.5 times the result (0.62 GB at 10^8 digits by 10^8, 1.9 GB at
// 2·10^8 by 4·10^8). A sum or difference takes its result alone.
std::size_t product_bytes(std::size_t first_bits, std::size_t second_bits);
