// Number-theoretic transforms over one prime below 2^49 in double-precision arithmetic, on a
// vector of values or one at a time, on the pool's threads.
#pragma once

#include <cstddef>
#include <cstdint>

// A prime p = c·3·2^30 + 1 below 2^49: transforms of every length 2^k and 3·2^k up to 3·2^30.
struct ntt_prime {
    std::uint64_t value;
    std::uint64_t root; // of order 3·2^30
    double p;           // value, exactly
    double pinv;        // 1 / p, rounded
};

// The three primes of a product, the largest first, whose product is just below 2^147.
inline constexpr ntt_prime ntt_primes[3] = {
    {562941363486721, 89722342808826, 562941363486721.0, 1.0 / 562941363486721.0},
    {562860832849921, 31763039765767, 562860832849921.0, 1.0 / 562860832849921.0},
    {562828620595201, 266332646857888, 562828620595201.0, 1.0 / 562828620595201.0},
};

// The step of the tables of twists z^j for transforms of length 3·2^k: z^j is kept as
// z^(j - j % step) · z^(j % step), two short tables in place of a long one.
inline constexpr std::size_t twist_step = 1024;

// The inner loops, one set for each way of running them.
enum class transform_path {
    plain, // standard C++ on one value at a time, on any machine
    avx2,  // AVX2 and FMA, four values at once: x86-64 processors since 2013 or so
};

// Whether this processor runs the path.
bool path_runs_here(transform_path path);

// The fastest path this processor runs.
transform_path fastest_path();

// a mod p, and a^e mod p, for whole numbers below p.
std::uint64_t multiply_mod(std::uint64_t a, std::uint64_t b, std::uint64_t p);
std::uint64_t power_mod(std::uint64_t a, std::uint64_t e, std::uint64_t p);

// The residue as a double within p/2 of zero, the form the transforms take.
double balanced(std::uint64_t residue, const ntt_prime& prime);

// The twiddles of one transform of length length = m or 3·m (m a power of two, at least 64)
// over one prime. Tables of m/2 values each and, for 3·m, 2 · (m / twist_step + twist_step).
struct transform_tables {
    std::size_t length = 0;
    std::size_t m = 0;
    bool three = false;
    double* r = nullptr;    // m/2 roots, in the order the levels take them
    double* rinv = nullptr; // their inverses
    double* z_high = nullptr;
    double* z_low = nullptr;
    double* zinv_high = nullptr;
    double* zinv_low = nullptr;
    double omega = 0; // a cube root of one
    double scale = 0; // 1 / length
};

// The doubles the tables of a transform of this length take.
std::size_t table_doubles(std::size_t m, bool three);

// Fills the tables for the prime on at most the given number of threads; their memory
// (table_doubles of it) starts at room.
transform_tables make_tables(std::size_t m, bool three, const ntt_prime& prime, double* room,
                             transform_path path, unsigned threads);

// x of tables.length values, x[0, filled) each at most p/2 (and a little) and the rest zeros,
// which are not read: its transform, in an order of the path's own. On at most the given number
// of threads.
void forward_transform(double* x, std::size_t filled, const transform_tables& tables,
                       const ntt_prime& prime, transform_path path, unsigned threads);

// The transforms' product, times 1 / length: out[j] = a[j] · b[j] / length (out may be a or b).
void pointwise_product(double* out, const double* a, const double* b,
                       const transform_tables& tables, const ntt_prime& prime, transform_path path,
                       unsigned threads);

// The inverse of forward_transform taken on the same path, times length: a product's values,
// each below p in size.
void inverse_transform(double* x, const transform_tables& tables, const ntt_prime& prime,
                       transform_path path, unsigned threads);

// out[i][0, filled_by(pieces, length)) = the pieces of x (size limbs) modulo primes[i] for each
// of count primes, within p/2, zeros after the first `pieces`; piece k is bits
// [k·bits, (k + 1)·bits) of x. The values after those are zeros for forward_transform.
std::size_t filled_by(std::size_t pieces, std::size_t length);
void to_residues(double* const* out, const ntt_prime* primes, std::size_t count,
                 const std::uint64_t* x, std::size_t size, std::size_t pieces, std::size_t length,
                 unsigned bits, transform_path path, unsigned threads);

// The first count values of a product's residues modulo ntt_primes[0, 3), each below its prime
// in size, made in place the digits of Garner's form, 64-bit words where the doubles were: the
// value is a[0] + p0·a[1] + p0·p1·a[2], each a[i] a whole number in [0, p_i).
void to_garner(double* const* a, std::size_t count, transform_path path, unsigned threads);

// The first limbs limbs of the number whose digit k, below 2^bits, stands at bit k·bits, for
// count digits and bits below 64, made in place over the digits.
void pack_digits(std::uint64_t* digits, std::size_t count, unsigned bits, std::size_t limbs,
                 transform_path path);
