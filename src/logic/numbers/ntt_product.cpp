// Products by number-theoretic transforms over three primes: factors cut into pieces, one
// cyclic convolution of the pieces modulo each prime, and the pieces of the product rebuilt
// from their three residues and added up in place.
#include "logic/numbers/ntt_product.h"

#include "logic/numbers/number_memory.h"
#include "logic/threads/parallel.h"

#include <gmpxx.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using limb = std::uint64_t;
__extension__ typedef unsigned __int128 wide;

static_assert(GMP_NUMB_BITS == 64 && sizeof(mp_limb_t) == sizeof(limb));

std::size_t bit_length(mp_srcptr x, std::size_t size)
{
    return size * 64 - static_cast<std::size_t>(__builtin_clzll(x[size - 1]));
}

// The smallest length 2^k or 3·2^k, 2^k at least 64, that holds count values: the first two
// levels leave four blocks, each of at least the sixteen values the vector loops take at once.
std::size_t transform_length(std::size_t count)
{
    for (std::size_t m = 64;; m *= 2) {
        if (m >= count)
            return m;
        if (m >= 128 && 3 * (m / 2) >= count)
            return 3 * (m / 2);
    }
}

// Shorter transforms run on the calling thread alone: at 2^17 (10^6 digits by as many) a second
// thread's start and the waits for it cost more than its half of the work, at 2^18 it gains.
constexpr std::size_t threads_from_length = std::size_t{1} << 18;

// The scratch, kept apart from the numbers' blocks for the next product (number_memory), given
// back at the end of its scope.
class scratch_block {
public:
    explicit scratch_block(std::size_t bytes) : block(take_scratch_memory(bytes)) {}
    ~scratch_block() { give_scratch_memory(block); }
    scratch_block(const scratch_block&) = delete;
    scratch_block& operator=(const scratch_block&) = delete;

    double* doubles() const { return static_cast<double*>(block.start); }

private:
    scratch_memory block;
};

// The limbs above a part of the product, to be added in once every part is made.
struct part_top {
    std::size_t at = 0; // the limb top[0] stands for
    std::array<limb, 2> top{};
};

// out[from, to) = a0 + p0·a1 + p0·p1·a2 over limbs [from, to) of three numbers, by GMP's own
// loops; what stands above the part is left in its top.
part_top rebuild_part(mp_ptr out, const mp_ptr a[3], std::size_t from, std::size_t to)
{
    const limb p0 = ntt_primes[0].value;
    const wide p0p1 = static_cast<wide>(p0) * ntt_primes[1].value;
    const auto n = static_cast<mp_size_t>(to - from);
    mp_ptr part = out + from;
    mp_srcptr a0 = a[0] + from;
    mp_srcptr a1 = a[1] + from;
    mp_srcptr a2 = a[2] + from;
    wide above = mpn_mul_1(part, a1, n, p0);
    above += mpn_add_n(part, part, a0, n);
    above += mpn_addmul_1(part, a2, n, static_cast<limb>(p0p1));
    if (n > 1)
        above += mpn_addmul_1(part + 1, a2, n - 1, static_cast<limb>(p0p1 >> 64));
    const wide top = static_cast<wide>(a2[n - 1]) * static_cast<limb>(p0p1 >> 64);
    above += static_cast<limb>(top);
    return {to, {static_cast<limb>(above), static_cast<limb>((above >> 64) + (top >> 64))}};
}

// out = the product from the digits of its pieces' Garner forms (words where the doubles were):
// the digits of each place made one number (a limb each, or packed), then a0 + p0·a1 + p0·p1·a2 in
// parts on the threads, each part's top added into the next once all are made. Each of the three
// numbers is at most the product, so that its limbs from out's size up are zero.
void rebuild_all(mp_ptr out, std::size_t size, double* const digits[3], std::size_t pieces,
                 unsigned bits, unsigned threads, transform_path path)
{
    mp_ptr a[3];
    for (std::size_t i = 0; i < 3; ++i)
        a[i] = reinterpret_cast<mp_ptr>(digits[i]);
    std::size_t limbs = pieces;
    if (bits < 64) {
        limbs = std::min(size, (pieces * bits + 63) / 64);
        in_parallel(std::min(3u, threads), [&](std::size_t part) {
            for (std::size_t i = part; i < 3; i += std::min(3u, threads))
                pack_digits(a[i], pieces, bits, limbs, path);
        });
    }
    std::fill(out + limbs, out + size, limb{0});
    const std::size_t parts = std::clamp<std::size_t>(limbs >> 16, 1, threads);
    std::vector<part_top> tops(parts);
    in_parallel(parts, [&](std::size_t part) {
        tops[part] = rebuild_part(out, a, limbs * part / parts, limbs * (part + 1) / parts);
    });
    for (const part_top& t : tops)
        if (t.at < size)
            mpn_add(out + t.at, out + t.at, static_cast<mp_size_t>(size - t.at), t.top.data(),
                    static_cast<mp_size_t>(std::min<std::size_t>(2, size - t.at)));
}

// Whether a count of terms, each the product of two pieces below 2^bits, stays below the primes'
// product: the exact condition for rebuilding every piece of the product.
bool fits(std::size_t terms, unsigned bits)
{
    static const mpz_class primes = mpz_class(ntt_primes[0].value) * mpz_class(ntt_primes[1].value)
                                    * mpz_class(ntt_primes[2].value);
    mpz_class most = (mpz_class(1) << bits) - 1;
    most = most * most * mpz_class(static_cast<unsigned long>(terms));
    return most < primes;
}

} // namespace

ntt_layout layout_for(std::size_t first_bits, std::size_t second_bits)
{
    ntt_layout layout;
    for (unsigned bits = 64;; --bits) {
        const std::size_t first = (first_bits + bits - 1) / bits;
        const std::size_t second = (second_bits + bits - 1) / bits;
        if (fits(std::min(first, second), bits)) {
            layout.bits = bits;
            layout.first_pieces = first;
            layout.second_pieces = second;
            break;
        }
    }
    // GMP's longest numbers, 2^31 limbs, have fewer pieces than the longest transform's values.
    layout.length = transform_length(layout.first_pieces + layout.second_pieces - 1);
    if (layout.length > (std::size_t{3} << 30))
        throw std::length_error("product too long for the transform");
    layout.three = layout.length % 3 == 0;
    layout.m = layout.three ? layout.length / 3 : layout.length;
    return layout;
}

std::size_t ntt_scratch_bytes(std::size_t first_limbs, std::size_t second_limbs)
{
    const ntt_layout layout = layout_for(first_limbs * 64, second_limbs * 64);
    // Three residues of the product, the second factor's transform, one prime's tables.
    return (4 * layout.length + table_doubles(layout.m, layout.three)) * sizeof(double);
}

void ntt_multiply(mp_ptr out, mp_srcptr x, std::size_t x_size, mp_srcptr y, std::size_t y_size,
                  unsigned threads, transform_path path)
{
    threads = std::max(1u, threads);
    const bool square = x == y && x_size == y_size;
    const ntt_layout layout = layout_for(bit_length(x, x_size), bit_length(y, y_size));
    const std::size_t length = layout.length;
    if (length < threads_from_length)
        threads = 1;
    // One block for all the arrays, taken before the work and kept whole for the next product.
    const std::size_t arrays = square ? 3 : 4;
    const scratch_block scratch((arrays * length + table_doubles(layout.m, layout.three))
                                * sizeof(double));
    double* residues[3] = {scratch.doubles(), scratch.doubles() + length,
                           scratch.doubles() + 2 * length};
    double* other = square ? nullptr : scratch.doubles() + 3 * length;
    double* table_room = scratch.doubles() + arrays * length;
    to_residues(residues, ntt_primes, 3, x, x_size, layout.first_pieces, length, layout.bits, path,
                threads);
    for (std::size_t i = 0; i < 3; ++i) {
        const ntt_prime& prime = ntt_primes[i];
        const transform_tables tables =
            make_tables(layout.m, layout.three, prime, table_room, path, threads);
        forward_transform(residues[i], filled_by(layout.first_pieces, length), tables, prime, path,
                          threads);
        if (!square) {
            to_residues(&other, &prime, 1, y, y_size, layout.second_pieces, length, layout.bits,
                        path, threads);
            forward_transform(other, filled_by(layout.second_pieces, length), tables, prime, path,
                              threads);
        }
        pointwise_product(residues[i], residues[i], square ? residues[i] : other, tables, prime,
                          path, threads);
        inverse_transform(residues[i], tables, prime, path, threads);
    }
    const std::size_t pieces = layout.first_pieces + layout.second_pieces - 1;
    to_garner(residues, pieces, path, threads);
    rebuild_all(out, x_size + y_size, residues, pieces, layout.bits, threads, path);
}
