// Products of long whole numbers on all the machine's cores, the same numbers as GMP makes.
#pragma once

#include <gmpxx.h>

#include <cstddef>

// By the shorter factor's limbs. Where the processor has AVX2 and FMA, below
// product_transform_limbs a product is GMP's mpz_mul alone, and from it a number-theoretic
// transform of the program's own (ntt_product) on as many of the pool's threads as the product
// may use: from there it takes less time than mpz_mul, and than FLINT's FFT, on one thread and
// on more. Elsewhere the transform's plain path, one value at a time, takes several times
// mpz_mul's: there FLINT's FFT on its own threads serves from product_pool_limbs_on_two (on two
// cores) or product_pool_limbs_on_more. docs/product_benchmarks.txt has the figures.
inline constexpr std::size_t product_transform_limbs = 2'000;      // about 38,500 digits
inline constexpr std::size_t product_pool_limbs_on_two = 70'000;   // about 1.35 million digits
inline constexpr std::size_t product_pool_limbs_on_more = 100'000; // about 1.93 million digits

// Whether products from product_transform_limbs on are made by the transform on this processor.
bool transform_products();

// The crossover for a product on this many threads: from it on the transform, or where the
// transform is not taken, FLINT's threads.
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
    gmp,             // GMP's mpz_mul, on the calling thread
    transform,       // the number-theoretic transform on the pool's threads, its fastest path
    plain_transform, // the same on its plain path, whatever the processor has
    pool,            // one FFT of FLINT's on its threads, as many as asked for
};

// The way product() takes for a shorter factor of this many limbs on at most this many threads.
product_way way_for(std::size_t shorter_limbs, unsigned threads);

// a · b made the given way on at most that many threads (and never more than the cores),
// whatever the lengths: for measuring one way beside another. FLINT's on one thread is GMP's.
mpz_class product_by(product_way way, const mpz_class& a, const mpz_class& b, unsigned threads);

// Starts the threads of the longest products from this thread, where they are not running yet
// and a product of factors of this many bits together may run on them: they take its priority,
// and a thread at the lowest starts none (its products run on one core). FLINT, whose threads
// they are, is loaded then; where it cannot be, nothing starts, and that product fails.
void start_product_threads(std::size_t bits);

// An upper estimate of the most memory product(a, b) takes at once for factors of these bit
// lengths, its result included, in bytes. On GMP's way it is 5 times the result, the most seen
// with GMP's blocks counted. On the transform's it is the result and the scratch, which is
// four arrays of as many doubles as the transform is long and one prime's twiddles, taken whole
// before the work: from 5.4 to 7.9 times the result, as the transform's length rounds up (0.52
// GB at 10^8 digits by 10^8). On FLINT's threads it is the result and the reserve, 7.5 times
// the result. Each block of 2 MiB or more rounds up to whole huge pages. A sum or difference
// takes its result alone.
std::size_t product_bytes(std::size_t first_bits, std::size_t second_bits);

// The memory a product of factors of these bits takes besides its factors, made ready ahead of
// it: taken, each of its pages touched, and kept for the product (number_memory). For a product
// the window waits to make: the system's fresh pages, which on a virtual machine cost about as
// much as the transform, are then not met while the user waits. Nothing where the product takes
// no transform or more than 128 MiB, or the memory is not there. A product that comes meanwhile
// never waits for it (the making ready may run at the lowest priority): it takes what is ready,
// and the rest anew.
void prepare_product_memory(std::size_t first_bits, std::size_t second_bits) noexcept;
