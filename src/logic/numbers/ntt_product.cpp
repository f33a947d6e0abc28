// Products by number-theoretic transforms over three primes: factors cut into pieces, one
// cyclic convolution of the pieces modulo each prime, and the pieces of the product rebuilt
// from their three residues and added up in place.
#include "logic/numbers/ntt_product.h"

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

// The smallest length 2^k or 3·2^k, 2^k at least 16, that holds count values.
std::size_t transform_length(std::size_t count)
{
    for (std::size_t m = 16;; m *= 2) {
        if (m >= count)
            return m;
        if (m >= 32 && 3 * (m / 2) >= count)
            return 3 * (m / 2);
    }
}

// A block of GMP's memory for the scratch, given back at the end of its scope.
class gmp_block {
public:
    explicit gmp_block(std::size_t bytes) : bytes(bytes)
    {
        void* (*allocate)(std::size_t) = nullptr;
        mp_get_memory_functions(&allocate, nullptr, nullptr);
        start = allocate(bytes);
    }
    ~gmp_block()
    {
        void (*release)(void*, std::size_t) = nullptr;
        mp_get_memory_functions(nullptr, nullptr, &release);
        release(start, bytes);
    }
    gmp_block(const gmp_block&) = delete;
    gmp_block& operator=(const gmp_block&) = delete;

    double* doubles() const { return static_cast<double*>(start); }

private:
    std::size_t bytes;
    void* start = nullptr;
};

// The limbs of a sum of pieces, the newest added at its bit: the limbs below are done and go
// out, four above them are kept (a piece is below 2^147, at most 63 bits up in the lowest).
struct running_sum {
    std::array<limb, 4> kept{};
    std::size_t at = 0; // the limb kept[0] stands for

    void add(const std::array<limb, 3>& value, unsigned shift)
    {
        std::array<limb, 4> v{value[0] << shift, value[1] << shift, value[2] << shift, 0};
        if (shift != 0) {
            v[1] |= value[0] >> (64 - shift);
            v[2] |= value[1] >> (64 - shift);
            v[3] = value[2] >> (64 - shift);
        }
        unsigned char carry = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const wide s = static_cast<wide>(kept[i]) + v[i] + carry;
            kept[i] = static_cast<limb>(s);
            carry = static_cast<unsigned char>(s >> 64);
        }
    }

    // The lowest kept limb goes to out (within its size), the rest move down.
    void emit(mp_ptr out, std::size_t size)
    {
        if (at < size)
            out[at] = kept[0];
        kept = {kept[1], kept[2], kept[3], 0};
        ++at;
    }
};

// Pieces [from, to) of the product, from the digits of their Garner forms, added into out: its
// limbs from the first piece's up to the limb of piece `to` are written; what stands above them
// is left in the sum.
running_sum rebuild(mp_ptr out, std::size_t size, const double* const digits[3], std::size_t from,
                    std::size_t to, unsigned bits, bool last)
{
    const limb p0 = ntt_primes[0].value;
    const wide p0p1 = static_cast<wide>(p0) * ntt_primes[1].value;
    const auto p0p1_low = static_cast<limb>(p0p1);
    const auto p0p1_high = static_cast<limb>(p0p1 >> 64);
    running_sum sum;
    sum.at = from * bits / 64;
    for (std::size_t k = from; k < to; ++k) {
        const auto a0 = static_cast<limb>(static_cast<std::int64_t>(digits[0][k]));
        const auto a1 = static_cast<limb>(static_cast<std::int64_t>(digits[1][k]));
        const auto a2 = static_cast<limb>(static_cast<std::int64_t>(digits[2][k]));
        const wide low = static_cast<wide>(a1) * p0 + a0;
        const wide middle = static_cast<wide>(a2) * p0p1_low;
        const wide high = static_cast<wide>(a2) * p0p1_high;
        const wide s0 = static_cast<wide>(static_cast<limb>(low)) + static_cast<limb>(middle);
        const wide s1 = (s0 >> 64) + (low >> 64) + (middle >> 64) + static_cast<limb>(high);
        const std::array<limb, 3> value{static_cast<limb>(s0), static_cast<limb>(s1),
                                        static_cast<limb>((s1 >> 64) + (high >> 64))};
        const std::size_t bit = k * bits;
        while (sum.at < bit / 64)
            sum.emit(out, size);
        sum.add(value, bit % 64);
    }
    const std::size_t end = last ? size : to * bits / 64;
    while (sum.at < end)
        sum.emit(out, size);
    return sum;
}

// The same for pieces of a limb each, by GMP's own loops: the digits turned into limbs where they
// stand, out[from, to) = a0 + p0·a1 + p0·p1·a2 over the part, the limbs above it left in the sum.
running_sum rebuild_limbs(mp_ptr out, double* const digits[3], std::size_t from, std::size_t to)
{
    mp_ptr a[3];
    for (std::size_t i = 0; i < 3; ++i) {
        a[i] = reinterpret_cast<mp_ptr>(digits[i]) + from;
        for (std::size_t k = 0; k < to - from; ++k) {
            const auto value = static_cast<limb>(static_cast<std::int64_t>(digits[i][from + k]));
            std::memcpy(a[i] + k, &value, sizeof value);
        }
    }
    const limb p0 = ntt_primes[0].value;
    const wide p0p1 = static_cast<wide>(p0) * ntt_primes[1].value;
    const auto n = static_cast<mp_size_t>(to - from);
    mp_ptr part = out + from;
    wide above = mpn_mul_1(part, a[1], n, p0);
    above += mpn_add_n(part, part, a[0], n);
    above += mpn_addmul_1(part, a[2], n, static_cast<limb>(p0p1));
    if (n > 1)
        above += mpn_addmul_1(part + 1, a[2], n - 1, static_cast<limb>(p0p1 >> 64));
    const wide top = static_cast<wide>(a[2][n - 1]) * static_cast<limb>(p0p1 >> 64);
    above += static_cast<limb>(top);
    running_sum sum;
    sum.at = to;
    sum.kept = {static_cast<limb>(above), static_cast<limb>((above >> 64) + (top >> 64)), 0, 0};
    return sum;
}

// out = the sum of the product's pieces, rebuilt on the threads in parts; each part's limbs
// above its end then added into the next part's.
void rebuild_all(mp_ptr out, std::size_t size, double* const digits[3], std::size_t pieces,
                 unsigned bits, unsigned threads)
{
    const std::size_t parts =
        std::max<std::size_t>(1, std::min<std::size_t>(threads, pieces >> 16));
    std::vector<running_sum> above(parts);
    in_parallel(parts, [&](std::size_t part) {
        const std::size_t from = pieces * part / parts;
        const std::size_t to = pieces * (part + 1) / parts;
        above[part] = bits == 64 ? rebuild_limbs(out, digits, from, to)
                                 : rebuild(out, size, digits, from, to, bits, part + 1 == parts);
    });
    for (std::size_t part = 0; part < parts; ++part) {
        const running_sum& sum = above[part];
        if (sum.at >= size)
            continue;
        const std::size_t n = std::min<std::size_t>(4, size - sum.at);
        if (part + 1 == parts) {
            // Above the last part nothing is written yet: a limb's pieces end there; the others'
            // sums have gone out to the end already.
            if (bits == 64)
                std::memcpy(out + sum.at, sum.kept.data(), n * sizeof(limb));
            continue;
        }
        mpn_add(out + sum.at, out + sum.at, static_cast<mp_size_t>(size - sum.at),
                reinterpret_cast<mp_srcptr>(sum.kept.data()), static_cast<mp_size_t>(n));
    }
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
    gmp_block room((((square ? 3 : 4) * length) + table_doubles(layout.m, layout.three))
                   * sizeof(double));
    double* residues[3] = {room.doubles(), room.doubles() + length, room.doubles() + 2 * length};
    double* other = square ? nullptr : room.doubles() + 3 * length;
    double* table_room = room.doubles() + (square ? 3 : 4) * length;
    to_residues(residues, ntt_primes, 3, x, x_size, layout.first_pieces, length, layout.bits, path,
                threads);
    for (std::size_t i = 0; i < 3; ++i) {
        const ntt_prime& prime = ntt_primes[i];
        const transform_tables tables =
            make_tables(layout.m, layout.three, prime, table_room, path);
        forward_transform(residues[i], tables, prime, path, threads);
        if (!square) {
            to_residues(&other, &prime, 1, y, y_size, layout.second_pieces, length, layout.bits,
                        path, threads);
            forward_transform(other, tables, prime, path, threads);
        }
        pointwise_product(residues[i], residues[i], square ? residues[i] : other, tables, prime,
                          path, threads);
        inverse_transform(residues[i], tables, prime, path, threads);
    }
    const std::size_t pieces = layout.first_pieces + layout.second_pieces - 1;
    to_garner(residues, pieces, path, threads);
    rebuild_all(out, x_size + y_size, residues, pieces, layout.bits, threads);
}
