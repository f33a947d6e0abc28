// Products by the transform on factors from arbitrary bytes against mpz_mul: the bytes repeated
// to reach the lengths of long transforms, either sign, squares, both paths and several threads.
#include "fuzz_check.h"

#include "logic/numbers/ntt_transform.h"
#include "logic/numbers/product.h"

#include <gmpxx.h>

#include <cstdint>

namespace {

// The bytes as a number, repeated copies times, each copy shifted up by its length and a few
// bits more, so that copies meet at every place in a limb.
mpz_class factor(const std::uint8_t* data, std::size_t size, unsigned copies, unsigned skew)
{
    mpz_class part;
    mpz_import(part.get_mpz_t(), size, 1, 1, 0, 0, data);
    mpz_class whole;
    for (unsigned i = 0; i < copies; ++i) {
        whole <<= size * 8 + skew;
        whole += part;
    }
    return whole;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Header: where the first factor's bytes end, each factor's copies and skew, the flags.
    if (size < 6)
        return 0;
    const std::size_t split = size == 6 ? 0 : data[0] % (size - 6 + 1);
    const unsigned first_copies = 1 + data[1] % 64;
    const unsigned second_copies = 1 + data[2] % 64;
    const unsigned skew = data[3] % 64;
    const unsigned flags = data[4] | data[5] << 8;
    mpz_class a = factor(data + 6, split, first_copies, skew);
    mpz_class b = factor(data + 6 + split, size - 6 - split, second_copies, skew / 2);
    if (flags & 1)
        a = -a;
    if (flags & 2)
        b = -b;
    if (flags & 4) // all ones, the largest pieces, as long as the factor
        b = (mpz_class(1) << mpz_sizeinbase(b.get_mpz_t(), 2)) - 1;
    const bool square = flags & 8;
    const product_way way = (flags & 16) || !path_runs_here(transform_path::avx2)
                                ? product_way::plain_transform
                                : product_way::transform;
    const unsigned threads = 1 + (flags >> 5) % 4;

    mpz_class expected;
    mpz_mul(expected.get_mpz_t(), a.get_mpz_t(), (square ? a : b).get_mpz_t());
    const mpz_class made = product_by(way, a, square ? a : b, threads);
    require(made == expected, "product", square ? "a square" : "two factors");
    return 0;
}
