// Number-theoretic transforms over one prime: the inner loops once per instruction set, and the
// parts of a transform spread over the pool's threads.
#include "logic/numbers/ntt_transform.h"

#include "logic/threads/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Piece k of x's size limbs: bits [k·bits, (k + 1)·bits), zeros above the highest limb.
std::uint64_t piece_word(const std::uint64_t* x, std::size_t size, std::size_t k, unsigned bits)
{
    const std::size_t at = k * bits;
    const std::size_t i = at / 64;
    const unsigned shift = at % 64;
    std::uint64_t v = i < size ? x[i] >> shift : 0;
    if (shift != 0 && i + 1 < size)
        v |= x[i + 1] << (64 - shift);
    return bits == 64 ? v : v & ((std::uint64_t{1} << bits) - 1);
}

__extension__ typedef unsigned __int128 wide_word;

// Limbs [from, limbs) of digits packed where they stand, digit k at bit k·bits (bits below 64,
// each digit below 2^bits), over the digits in place: in order, each limb written after the
// digit of its index is read.
void pack_from(std::uint64_t* digits, std::size_t count, unsigned bits, std::size_t limbs,
               std::size_t from)
{
    std::size_t k = from * 64 / bits;
    wide_word pending = 0;
    unsigned pending_bits = 0;
    if (k < count) {
        const unsigned shift = from * 64 % bits;
        pending = digits[k++] >> shift;
        pending_bits = bits - shift;
    }
    std::size_t written = from;
    for (; k < count && written < limbs; ++k) {
        pending |= static_cast<wide_word>(digits[k]) << pending_bits;
        pending_bits += bits;
        if (pending_bits >= 64) {
            digits[written++] = static_cast<std::uint64_t>(pending);
            pending >>= 64;
            pending_bits -= 64;
        }
    }
    for (; written < limbs; pending >>= 64)
        digits[written++] = static_cast<std::uint64_t>(pending);
}

namespace plain {

using vec = double;
inline constexpr std::size_t lanes = 1;
inline constexpr std::size_t tail_size = 1;

#define NTT_INLINE [[gnu::always_inline]] inline
#define NTT_ENTRY

NTT_INLINE vec set1(double x)
{
    return x;
}
NTT_INLINE vec load(const double* x)
{
    return *x;
}
NTT_INLINE void store(double* x, vec v)
{
    *x = v;
}
NTT_INLINE vec add(vec a, vec b)
{
    return a + b;
}
NTT_INLINE vec sub(vec a, vec b)
{
    return a - b;
}
NTT_INLINE vec mul(vec a, vec b)
{
    return a * b;
}
NTT_INLINE vec fms(vec a, vec b, vec c)
{
    return std::fma(a, b, -c);
}
NTT_INLINE vec fnma(vec a, vec b, vec c)
{
    return std::fma(-a, b, c);
}

// The nearest whole number, for values below 2^51: adding 1.5·2^52 leaves no bits below the
// units, in the rounding to nearest that the program never changes.
NTT_INLINE vec round_near(vec x)
{
    constexpr double shift = 6755399441055744.0;
    return (x + shift) - shift;
}

// The halves of piece k as whole doubles.
NTT_INLINE void piece_halves(const std::uint64_t* x, std::size_t size, std::size_t k, unsigned bits,
                             vec& high, vec& low)
{
    const std::uint64_t w = piece_word(x, size, k, bits);
    high = static_cast<double>(static_cast<std::uint32_t>(w >> 32));
    low = static_cast<double>(static_cast<std::uint32_t>(w));
}

// x + p where x is below zero.
NTT_INLINE vec nonnegative(vec x, vec p)
{
    return x < 0 ? x + p : x;
}

// A whole number in [0, 2^52) as a 64-bit word, where the double was.
NTT_INLINE void store_words(double* at, vec x)
{
    const auto word = static_cast<std::uint64_t>(x);
    std::memcpy(at, &word, sizeof word);
}

// The digits packed one at a time.
NTT_INLINE void pack_digits(std::uint64_t* digits, std::size_t count, unsigned bits,
                            std::size_t limbs)
{
    pack_from(digits, count, bits, limbs, 0);
}

// One value at a time, every level is a plain one.
NTT_INLINE void forward_tail(double*, std::size_t, std::size_t, const double*, vec, vec) {}
NTT_INLINE void inverse_tail(double*, std::size_t, std::size_t, const double*, vec, vec) {}

#include "logic/numbers/ntt_kernel.h"

#undef NTT_INLINE
#undef NTT_ENTRY

} // namespace plain

#if defined(__x86_64__)
namespace avx2 {

using vec = __m256d;
inline constexpr std::size_t lanes = 4;
inline constexpr std::size_t tail_size = 4;

#define NTT_INLINE [[gnu::always_inline]] inline __attribute__((target("avx2,fma")))
#define NTT_ENTRY __attribute__((target("avx2,fma")))

NTT_INLINE vec set1(double x)
{
    return _mm256_set1_pd(x);
}
NTT_INLINE vec load(const double* x)
{
    return _mm256_loadu_pd(x);
}
NTT_INLINE void store(double* x, vec v)
{
    _mm256_storeu_pd(x, v);
}
NTT_INLINE vec add(vec a, vec b)
{
    return _mm256_add_pd(a, b);
}
NTT_INLINE vec sub(vec a, vec b)
{
    return _mm256_sub_pd(a, b);
}
NTT_INLINE vec mul(vec a, vec b)
{
    return _mm256_mul_pd(a, b);
}
NTT_INLINE vec fms(vec a, vec b, vec c)
{
    return _mm256_fmsub_pd(a, b, c);
}
NTT_INLINE vec fnma(vec a, vec b, vec c)
{
    return _mm256_fnmadd_pd(a, b, c);
}
NTT_INLINE vec round_near(vec x)
{
    return _mm256_round_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

// The halves of four words as whole doubles: each half or'ed into the mantissa of 2^52.
NTT_INLINE void split_words(__m256i words, vec& high, vec& low)
{
    const __m256i two52 = _mm256_set1_epi64x(0x4330000000000000);
    const vec two52_value = _mm256_set1_pd(4503599627370496.0);
    const __m256i halves = _mm256_set1_epi64x(0xffffffff);
    high = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(words, 32), two52)),
                         two52_value);
    low = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(words, halves), two52)), two52_value);
}

// The halves of pieces k to k + 3 as whole doubles. The four pieces lie within five limbs from
// the first one's: the limb each starts in and the one after it are picked from two loads of four
// by a permutation, and shifted into place, where a piece at a time would take ten steps each.
NTT_INLINE void piece_halves(const std::uint64_t* x, std::size_t size, std::size_t k, unsigned bits,
                             vec& high, vec& low)
{
    const std::size_t at = k * bits;
    const std::size_t first = at / 64;
    __m256i words;
    if (bits == 64 && k + lanes <= size) {
        words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k)); // a limb each
    } else if (first + 5 <= size) {
        const auto b = static_cast<long long>(bits);
        const __m256i from = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(at % 64)),
                                              _mm256_set_epi64x(3 * b, 2 * b, b, 0));
        const __m256i limb = _mm256_slli_epi64(_mm256_srli_epi64(from, 6), 1);
        const __m256i pick = _mm256_or_si256(
            limb, _mm256_slli_epi64(_mm256_add_epi64(limb, _mm256_set1_epi64x(1)), 32));
        const __m256i shift = _mm256_and_si256(from, _mm256_set1_epi64x(63));
        const __m256i lower = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + first)), pick);
        const __m256i upper = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + first + 1)), pick);
        // A shift by 64, where a piece starts on a limb, leaves zero.
        words = _mm256_or_si256(
            _mm256_srlv_epi64(lower, shift),
            _mm256_sllv_epi64(upper, _mm256_sub_epi64(_mm256_set1_epi64x(64), shift)));
        if (bits < 64)
            words = _mm256_and_si256(
                words, _mm256_set1_epi64x(static_cast<long long>((std::uint64_t{1} << bits) - 1)));
    } else {
        alignas(32) std::uint64_t w[lanes];
        for (std::size_t l = 0; l < lanes; ++l)
            w[l] = piece_word(x, size, k + l, bits);
        words = _mm256_load_si256(reinterpret_cast<const __m256i*>(w));
    }
    split_words(words, high, low);
}

// x + p where x is below zero.
NTT_INLINE vec nonnegative(vec x, vec p)
{
    return _mm256_add_pd(x, _mm256_and_pd(_mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_LT_OQ), p));
}

// Whole numbers in [0, 2^52) as 64-bit words, where the doubles were: 2^52 + x holds x in its
// mantissa, and the exponent's bits go.
NTT_INLINE void store_words(double* at, vec x)
{
    const __m256i two52 = _mm256_set1_epi64x(0x4330000000000000);
    const __m256i words =
        _mm256_xor_si256(_mm256_castpd_si256(_mm256_add_pd(x, _mm256_castsi256_pd(two52))), two52);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), words);
}

NTT_INLINE __m256i load_words(const std::uint64_t* w)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
}

// Four words: for the lower two lanes those from w on as pick's lower half says, for the upper
// two those from w + 2 on as its upper half says (pick's halves 2·o, 2·o + 1 for word o).
NTT_INLINE __m256i picked(const std::uint64_t* w, __m256i pick)
{
    return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(load_words(w), pick),
                              _mm256_permutevar8x32_epi32(load_words(w + 2), pick), 0xF0);
}

// The digits packed four limbs at a time, for bits from 48 on: limb j + l takes digits k + o_l,
// k + o_l + 1 and k + o_l + 2, shifted into place, where limb j starts in digit k at bit s and
// o_l and the shifts depend on s alone, one set for each s in a table. o_l is at most 2 for the
// first two limbs and from 2 to 4 for the others: each digit is picked by a permutation from one
// of two loads of four. A shift by 64 or more, for a digit that does not reach the limb, leaves
// zero. The digits a step reads lie from the limbs it writes on.
NTT_INLINE void pack_digits(std::uint64_t* digits, std::size_t count, unsigned bits,
                            std::size_t limbs)
{
    struct four_limbs {
        __m256i pick, right, left1, left2;
    };
    std::size_t j = 0;
    if (bits >= 48) {
        four_limbs table[64];
        for (unsigned s = 0; s < bits; ++s) {
            std::uint64_t pick[lanes], right[lanes], left1[lanes], left2[lanes];
            for (unsigned l = 0; l < lanes; ++l) {
                const unsigned from = s + 64 * l;
                const unsigned o = from / bits - (l < 2 ? 0 : 2);
                const unsigned shift = from % bits;
                pick[l] = (2 * o) | (std::uint64_t{2 * o + 1} << 32);
                right[l] = shift;
                left1[l] = bits - shift;
                left2[l] = 2 * bits - shift;
            }
            table[s] = {load_words(pick), load_words(right), load_words(left1), load_words(left2)};
        }
        std::size_t k = 0;
        unsigned s = 0;
        for (; j + lanes <= limbs && k + 8 <= count; j += lanes) {
            const four_limbs& t = table[s];
            const __m256i words = _mm256_or_si256(
                _mm256_or_si256(_mm256_srlv_epi64(picked(digits + k, t.pick), t.right),
                                _mm256_sllv_epi64(picked(digits + k + 1, t.pick), t.left1)),
                _mm256_sllv_epi64(picked(digits + k + 2, t.pick), t.left2));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(digits + j), words);
            k += 64 * lanes / bits;
            s += 64 * lanes % bits;
            if (s >= bits) {
                s -= bits;
                ++k;
            }
        }
    }
    pack_from(digits, count, bits, limbs, j);
}

// Rows of four to columns: c[e] holds element e of rows 0 to 3.
NTT_INLINE void transpose(vec& a, vec& b, vec& c, vec& d)
{
    const vec t0 = _mm256_unpacklo_pd(a, b);
    const vec t1 = _mm256_unpackhi_pd(a, b);
    const vec t2 = _mm256_unpacklo_pd(c, d);
    const vec t3 = _mm256_unpackhi_pd(c, d);
    a = _mm256_permute2f128_pd(t0, t2, 0x20);
    b = _mm256_permute2f128_pd(t1, t3, 0x20);
    c = _mm256_permute2f128_pd(t0, t2, 0x31);
    d = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// The twiddles of the blocks 2k, 2k + 2, 2k + 4, 2k + 6 (even) and 2k + 1 ... 2k + 7 (odd).
NTT_INLINE void even_and_odd(const double* r, vec& even, vec& odd)
{
    const vec v0 = _mm256_loadu_pd(r);
    const vec v1 = _mm256_loadu_pd(r + 4);
    even = _mm256_permute4x64_pd(_mm256_unpacklo_pd(v0, v1), 0xD8);
    odd = _mm256_permute4x64_pd(_mm256_unpackhi_pd(v0, v1), 0xD8);
}

// The last two levels, blocks of four and of two, four blocks of four at once: transposed so
// that each vector holds one element of four blocks, whose twiddles then sit side by side. The
// values stay transposed, which the inverse tail expects.
NTT_INLINE void forward_tail(double* x, std::size_t m, std::size_t k, const double* r, vec p,
                             vec pinv);
NTT_INLINE void inverse_tail(double* x, std::size_t m, std::size_t k, const double* rinv, vec p,
                             vec pinv);

#include "logic/numbers/ntt_kernel.h"

NTT_INLINE void forward_tail(double* x, std::size_t m, std::size_t k, const double* r, vec p,
                             vec pinv)
{
    for (std::size_t g = 0; g < m / 16; ++g) {
        double* y = x + 16 * g;
        vec c0 = load(y), c1 = load(y + 4), c2 = load(y + 8), c3 = load(y + 12);
        transpose(c0, c1, c2, c3);
        const vec w = load(r + k + 4 * g);
        vec we, wo;
        even_and_odd(r + 2 * (k + 4 * g), we, wo);
        const vec a0 = reduce(c0, p, pinv);
        const vec a1 = c1;
        const vec t2 = mulmod(c2, w, p, pinv);
        const vec t3 = mulmod(c3, w, p, pinv);
        const vec b0 = add(a0, t2);
        const vec b2 = sub(a0, t2);
        const vec u = mulmod(add(a1, t3), we, p, pinv);
        const vec v = mulmod(sub(a1, t3), wo, p, pinv);
        store(y, add(b0, u));
        store(y + 4, sub(b0, u));
        store(y + 8, add(b2, v));
        store(y + 12, sub(b2, v));
    }
}

NTT_INLINE void inverse_tail(double* x, std::size_t m, std::size_t k, const double* rinv, vec p,
                             vec pinv)
{
    for (std::size_t g = 0; g < m / 16; ++g) {
        double* y = x + 16 * g;
        const vec w = load(rinv + k + 4 * g);
        vec we, wo;
        even_and_odd(rinv + 2 * (k + 4 * g), we, wo);
        const vec u0 = load(y), u1 = load(y + 4), u2 = load(y + 8), u3 = load(y + 12);
        const vec b0 = add(u0, u1);
        const vec b1 = mulmod(sub(u0, u1), we, p, pinv);
        const vec b2 = add(u2, u3);
        const vec b3 = mulmod(sub(u2, u3), wo, p, pinv);
        vec c0 = reduce(add(b0, b2), p, pinv);
        vec c2 = mulmod(sub(b0, b2), w, p, pinv);
        vec c1 = reduce(add(b1, b3), p, pinv);
        vec c3 = mulmod(sub(b1, b3), w, p, pinv);
        transpose(c0, c1, c2, c3);
        store(y, c0);
        store(y + 4, c1);
        store(y + 8, c2);
        store(y + 12, c3);
    }
}

#undef NTT_INLINE
#undef NTT_ENTRY

} // namespace avx2
#endif

// The entry points of one path.
struct kernels {
    void (*forward_block)(double*, std::size_t, std::size_t, const double*, const ntt_prime&);
    void (*inverse_block)(double*, std::size_t, std::size_t, const double*, const ntt_prime&);
    void (*forward_pass)(double*, std::size_t, std::size_t, std::size_t, std::size_t, const double*,
                         const ntt_prime&);
    void (*inverse_pass)(double*, std::size_t, std::size_t, std::size_t, std::size_t, const double*,
                         const ntt_prime&);
    void (*forward_first)(double*, std::size_t, std::size_t, std::size_t, std::size_t,
                          const double*, const ntt_prime&);
    void (*forward_three)(double*, std::size_t, std::size_t, std::size_t, std::size_t,
                          const double*, const double*, double, const ntt_prime&);
    void (*inverse_three)(double*, std::size_t, std::size_t, std::size_t, const double*,
                          const double*, double, const ntt_prime&);
    void (*pointwise)(double*, const double*, const double*, std::size_t, std::size_t, double,
                      const ntt_prime&);
    void (*table_level)(double*, std::size_t, std::size_t, std::size_t, double, const ntt_prime&);
    void (*to_residues)(double* const*, const ntt_prime*, std::size_t, const std::uint64_t*,
                        std::size_t, std::size_t, std::size_t, unsigned);
    void (*to_garner)(double*, double*, double*, std::size_t, std::size_t, const ntt_prime*, double,
                      double, double);
    void (*pack_digits)(std::uint64_t*, std::size_t, unsigned, std::size_t);
};

#define NTT_KERNELS(path)                                                                          \
    kernels                                                                                        \
    {                                                                                              \
        path::forward_block, path::inverse_block, path::forward_pass, path::inverse_pass,          \
            path::forward_first, path::forward_three, path::inverse_three, path::pointwise,        \
            path::table_level, path::to_residues, path::to_garner, path::pack_digits               \
    }

const kernels& kernels_of(transform_path path)
{
    static const kernels plain_kernels = NTT_KERNELS(plain);
#if defined(__x86_64__)
    static const kernels avx2_kernels = NTT_KERNELS(avx2);
    if (path == transform_path::avx2)
        return avx2_kernels;
#endif
    (void)path;
    return plain_kernels;
}

// Parts of at least this many values are worth a thread of their own.
constexpr std::size_t least_part = std::size_t{1} << 14;

// work(j0, j1) over [0, count) in parts of whole multiples of 16, on up to threads threads.
template <class Work>
void split(std::size_t count, unsigned threads, const Work& work)
{
    const std::size_t parts =
        std::max<std::size_t>(1, std::min<std::size_t>(threads, count / least_part));
    if (parts == 1) {
        work(0, count);
        return;
    }
    in_parallel(parts, [&](std::size_t i) {
        const std::size_t j0 = count * i / parts / 16 * 16;
        const std::size_t j1 = i + 1 == parts ? count : count * (i + 1) / parts / 16 * 16;
        work(j0, j1);
    });
}

// The blocks a transform on several threads is cut into: pairs of levels over the whole length
// on all threads, until there are blocks enough to share out evenly.
std::size_t shared_blocks(std::size_t m, unsigned threads)
{
    std::size_t blocks = 1;
    while (threads > 1 && m / blocks >= 4 * least_part
           && (blocks < threads || (blocks % threads != 0 && blocks < 8 * threads)))
        blocks *= 4;
    return blocks;
}

// The levels above the shared blocks below the first two, pass after pass, each split over the
// threads.
// One level's passes: blocks of s values each, a quarter of every block a pass's stretch, split
// over the threads as the quarters of the whole, pass(t, from, to) for block t's part.
template <class Pass>
void level(std::size_t m, std::size_t s, unsigned threads, const Pass& pass)
{
    const std::size_t q = s / 4;
    split(m / 4, threads, [&](std::size_t j0, std::size_t j1) {
        for (std::size_t t = j0 / q; t * q < j1; ++t)
            pass(t, std::max(j0, t * q) - t * q, std::min(j1, (t + 1) * q) - t * q);
    });
}

void forward_levels(double* x, std::size_t m, std::size_t blocks, const double* r,
                    const ntt_prime& prime, const kernels& k, unsigned threads)
{
    for (std::size_t level_blocks = 4; level_blocks < blocks; level_blocks *= 4) {
        const std::size_t s = m / level_blocks;
        level(m, s, threads, [&](std::size_t t, std::size_t from, std::size_t to) {
            k.forward_pass(x + t * s, s, t, from, to, r, prime);
        });
    }
}

void inverse_levels(double* x, std::size_t m, std::size_t blocks, const double* rinv,
                    const ntt_prime& prime, const kernels& k, unsigned threads)
{
    for (std::size_t level_blocks = blocks / 4; level_blocks >= 1; level_blocks /= 4) {
        const std::size_t s = m / level_blocks;
        level(m, s, threads, [&](std::size_t t, std::size_t from, std::size_t to) {
            k.inverse_pass(x + t * s, s, t, from, to, rinv, prime);
        });
    }
}

// Each thread's share of the blocks, whole.
template <class Work>
void share_blocks(std::size_t blocks, unsigned threads, const Work& work)
{
    const std::size_t parts = std::min<std::size_t>(threads, blocks);
    if (parts <= 1) {
        for (std::size_t t = 0; t < blocks; ++t)
            work(t);
        return;
    }
    in_parallel(parts, [&](std::size_t i) {
        for (std::size_t t = blocks * i / parts; t < blocks * (i + 1) / parts; ++t)
            work(t);
    });
}

// The first two levels from the values in x[0, filled), then the rest.
void forward_cyclic(double* x, std::size_t m, std::size_t filled, const double* r,
                    const ntt_prime& prime, const kernels& k, unsigned threads)
{
    split(m / 4, threads,
          [&](std::size_t j0, std::size_t j1) { k.forward_first(x, m, filled, j0, j1, r, prime); });
    // Too short to share, the four blocks the first levels leave go on this thread.
    const std::size_t shared = shared_blocks(m, threads);
    const std::size_t blocks = std::max<std::size_t>(4, shared);
    forward_levels(x, m, blocks, r, prime, k, threads);
    share_blocks(blocks, shared > 1 ? threads : 1, [&](std::size_t t) {
        k.forward_block(x + t * (m / blocks), m / blocks, t, r, prime);
    });
}

void inverse_cyclic(double* x, std::size_t m, const double* rinv, const ntt_prime& prime,
                    const kernels& k, unsigned threads)
{
    const std::size_t blocks = shared_blocks(m, threads);
    share_blocks(blocks, threads, [&](std::size_t t) {
        k.inverse_block(x + t * (m / blocks), m / blocks, t, rinv, prime);
    });
    inverse_levels(x, m, blocks, rinv, prime, k, threads);
}

} // namespace

bool path_runs_here(transform_path path)
{
    if (path == transform_path::plain)
        return true;
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

transform_path fastest_path()
{
    static const transform_path fastest =
        path_runs_here(transform_path::avx2) ? transform_path::avx2 : transform_path::plain;
    return fastest;
}

std::uint64_t multiply_mod(std::uint64_t a, std::uint64_t b, std::uint64_t p)
{
    __extension__ typedef unsigned __int128 wide;
    return static_cast<std::uint64_t>(static_cast<wide>(a) * b % p);
}

std::uint64_t power_mod(std::uint64_t a, std::uint64_t e, std::uint64_t p)
{
    std::uint64_t result = 1;
    for (; e; e >>= 1, a = multiply_mod(a, a, p))
        if (e & 1)
            result = multiply_mod(result, a, p);
    return result;
}

double balanced(std::uint64_t residue, const ntt_prime& prime)
{
    return residue > prime.value / 2 ? -static_cast<double>(prime.value - residue)
                                     : static_cast<double>(residue);
}

std::size_t table_doubles(std::size_t m, bool three)
{
    return m + (three ? 2 * ((m + twist_step - 1) / twist_step + twist_step) : 0);
}

transform_tables make_tables(std::size_t m, bool three, const ntt_prime& prime, double* room,
                             transform_path path, unsigned threads)
{
    const kernels& k = kernels_of(path);
    const std::uint64_t p = prime.value;
    constexpr std::uint64_t root_order = std::uint64_t{3} << 30;
    transform_tables tables;
    tables.m = m;
    tables.three = three;
    tables.length = three ? 3 * m : m;
    tables.r = room;
    tables.rinv = room + m / 2;
    // r[j] = w^bitreverse(j) for w of order m: each level of the table is the one before it
    // times the next root of two's power.
    tables.r[0] = 1;
    tables.rinv[0] = 1;
    for (std::size_t h = 1; h < m / 2; h *= 2) {
        const std::uint64_t c = power_mod(prime.root, root_order / (4 * h), p);
        const double w = balanced(c, prime);
        const double winv = balanced(power_mod(c, p - 2, p), prime);
        split(h, threads, [&](std::size_t j0, std::size_t j1) {
            k.table_level(tables.r, h, j0, j1, w, prime);
            k.table_level(tables.rinv, h, j0, j1, winv, prime);
        });
    }
    const std::uint64_t length_inverse = power_mod(tables.length % p, p - 2, p);
    tables.scale = balanced(length_inverse, prime);
    if (three) {
        const std::uint64_t z = power_mod(prime.root, (std::uint64_t{1} << 30) / m, p);
        const std::uint64_t zinv = power_mod(z, p - 2, p);
        tables.omega = balanced(power_mod(prime.root, std::uint64_t{1} << 30, p), prime);
        const std::size_t high = (m + twist_step - 1) / twist_step;
        tables.z_high = room + m;
        tables.z_low = tables.z_high + high;
        tables.zinv_high = tables.z_low + twist_step;
        tables.zinv_low = tables.zinv_high + high;
        std::uint64_t power = 1;
        std::uint64_t inverse = 1;
        for (std::size_t j = 0; j < twist_step; ++j) {
            tables.z_low[j] = balanced(power, prime);
            tables.zinv_low[j] = balanced(inverse, prime);
            power = multiply_mod(power, z, p);
            inverse = multiply_mod(inverse, zinv, p);
        }
        const std::uint64_t step = power;
        const std::uint64_t step_inverse = inverse;
        power = inverse = 1;
        for (std::size_t j = 0; j < high; ++j) {
            tables.z_high[j] = balanced(power, prime);
            tables.zinv_high[j] = balanced(inverse, prime);
            power = multiply_mod(power, step, p);
            inverse = multiply_mod(inverse, step_inverse, p);
        }
    }
    return tables;
}

void forward_transform(double* x, std::size_t filled, const transform_tables& tables,
                       const ntt_prime& prime, transform_path path, unsigned threads)
{
    const kernels& k = kernels_of(path);
    const std::size_t m = tables.m;
    if (tables.three) {
        split(m, threads, [&](std::size_t j0, std::size_t j1) {
            k.forward_three(x, m, filled, j0, j1, tables.z_high, tables.z_low, tables.omega, prime);
        });
        for (std::size_t c = 0; c < 3; ++c)
            forward_cyclic(x + c * m, m, m, tables.r, prime, k, threads);
        return;
    }
    forward_cyclic(x, m, filled, tables.r, prime, k, threads);
}

void pointwise_product(double* out, const double* a, const double* b,
                       const transform_tables& tables, const ntt_prime& prime, transform_path path,
                       unsigned threads)
{
    const kernels& k = kernels_of(path);
    split(tables.length, threads, [&](std::size_t j0, std::size_t j1) {
        k.pointwise(out, a, b, j0, j1, tables.scale, prime);
    });
}

void inverse_transform(double* x, const transform_tables& tables, const ntt_prime& prime,
                       transform_path path, unsigned threads)
{
    const kernels& k = kernels_of(path);
    const std::size_t m = tables.m;
    if (tables.three) {
        for (std::size_t c = 0; c < 3; ++c)
            inverse_cyclic(x + c * m, m, tables.rinv, prime, k, threads);
        split(m, threads, [&](std::size_t j0, std::size_t j1) {
            k.inverse_three(x, m, j0, j1, tables.zinv_high, tables.zinv_low, tables.omega, prime);
        });
        return;
    }
    inverse_cyclic(x, m, tables.rinv, prime, k, threads);
}

std::size_t filled_by(std::size_t pieces, std::size_t length)
{
    return std::min(length, (pieces + 15) / 16 * 16);
}

void to_residues(double* const* out, const ntt_prime* primes, std::size_t count,
                 const std::uint64_t* x, std::size_t size, std::size_t pieces, std::size_t length,
                 unsigned bits, transform_path path, unsigned threads)
{
    const kernels& k = kernels_of(path);
    // Pieces up to the next multiple of 16 are zeros: bits above the highest.
    split(filled_by(pieces, length), threads, [&](std::size_t j0, std::size_t j1) {
        k.to_residues(out, primes, count, x, size, j0, j1, bits);
    });
}

void to_garner(double* const* a, std::size_t count, transform_path path, unsigned threads)
{
    const kernels& k = kernels_of(path);
    const std::uint64_t p0 = ntt_primes[0].value;
    const std::uint64_t p1 = ntt_primes[1].value;
    const std::uint64_t p2 = ntt_primes[2].value;
    const std::uint64_t c01 = power_mod(p0 % p1, p1 - 2, p1);
    const std::uint64_t c012 = power_mod(multiply_mod(p0 % p2, p1 % p2, p2), p2 - 2, p2);
    const std::size_t rounded = (count + 15) / 16 * 16;
    split(rounded, threads, [&](std::size_t j0, std::size_t j1) {
        k.to_garner(a[0], a[1], a[2], j0, j1, ntt_primes, balanced(c01, ntt_primes[1]),
                    balanced(c012, ntt_primes[2]), balanced(p0 % p2, ntt_primes[2]));
    });
}

void pack_digits(std::uint64_t* digits, std::size_t count, unsigned bits, std::size_t limbs,
                 transform_path path)
{
    kernels_of(path).pack_digits(digits, count, bits, limbs);
}
