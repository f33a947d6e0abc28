// Division by one long divisor many times over, through its reciprocal made once.
#include "logic/numbers/power_division.h"

#include "logic/numbers/product.h"

namespace {

// Up to this many bits a reciprocal is GMP's division; from there Newton's method, whose products
// are the transform's from about this length on.
constexpr std::size_t newton_bits = product_transform_limbs * GMP_NUMB_BITS;

// Bits the halved precision keeps beyond half, so that its error, squared, stays below the
// last bit's.
constexpr std::size_t guard_bits = 32;

// Steps of one from an estimate to the exact reciprocal before GMP's division settles it.
constexpr int most_steps = 16;

mpz_class power_of_two(std::size_t exponent)
{
    mpz_class power;
    mpz_setbit(power.get_mpz_t(), exponent);
    return power;
}

// 2^(2n) / y within a few units, for y of exactly n bits: from the reciprocal of y's leading
// h = n/2 + guard bits, z_h, scaled to z = z_h·2^(n-h), one Newton step
// z + z·(2^(2n) - y·z) / 2^(2n) squares the relative error, about 2^-h, below 2^-n. The
// correction is short, so only its leading bits are multiplied.
mpz_class approximate_inverse(const mpz_class& y, std::size_t n, unsigned threads)
{
    mpz_class z;
    if (n <= newton_bits) {
        mpz_tdiv_q(z.get_mpz_t(), power_of_two(2 * n).get_mpz_t(), y.get_mpz_t());
        return z;
    }
    const std::size_t h = n / 2 + guard_bits;
    mpz_class top;
    mpz_tdiv_q_2exp(top.get_mpz_t(), y.get_mpz_t(), n - h);
    const mpz_class zh = approximate_inverse(top, h, threads);
    top = 0;
    // e = 2^(2n) - y·z, about 2^(2n-h); its bits below 2^(n-16) change the step by less than one.
    mpz_class e = product(y, zh, threads);
    e <<= n - h;
    e = power_of_two(2 * n) - e;
    const std::size_t dropped = n - 16;
    mpz_fdiv_q_2exp(e.get_mpz_t(), e.get_mpz_t(), dropped);
    mpz_class step = product(zh, e, threads);
    mpz_fdiv_q_2exp(step.get_mpz_t(), step.get_mpz_t(), n + h - dropped);
    z = zh;
    z <<= n - h;
    z += step;
    return z;
}

} // namespace

reciprocal reciprocal_of(const mpz_class& divisor, std::size_t numerator_bits, unsigned threads)
{
    reciprocal inverse;
    inverse.bits = numerator_bits;
    inverse.divisor_bits = mpz_sizeinbase(divisor.get_mpz_t(), 2);
    const std::size_t d = inverse.divisor_bits;
    const std::size_t n = numerator_bits - d + 1; // the reciprocal's bits, at least d
    const mpz_class power = power_of_two(numerator_bits);
    if (n <= newton_bits) {
        mpz_tdiv_q(inverse.value.get_mpz_t(), power.get_mpz_t(), divisor.get_mpz_t());
        return inverse;
    }
    // With y = divisor·2^(n-d), of n bits, 2^(2n)/y = 2^(numerator_bits + 1)/divisor: the estimate
    // halved, then made exact by the remainder it leaves.
    mpz_class y = divisor;
    y <<= n - d;
    mpz_class& v = inverse.value;
    v = approximate_inverse(y, n, threads);
    y = 0;
    v >>= 1;
    mpz_class remainder = power - product(v, divisor, threads);
    for (int step = 0; step < most_steps && (remainder < 0 || remainder >= divisor); ++step) {
        if (remainder < 0) {
            remainder += divisor;
            --v;
        } else {
            remainder -= divisor;
            ++v;
        }
    }
    if (remainder < 0 || remainder >= divisor)
        mpz_tdiv_q(v.get_mpz_t(), power.get_mpz_t(), divisor.get_mpz_t());
    return inverse;
}

void divide(mpz_class& quotient, mpz_class& remainder, mpz_srcptr numerator,
            const mpz_class& divisor, const reciprocal& inverse, unsigned threads)
{
    // Barrett's estimate: with n1 = floor(n / 2^(d-1)) and v = floor(2^L / D), the estimate
    // floor(n1·v / 2^(L-d+1)) is the quotient or at most two below it (the two truncations
    // each lose less than one), so the remainder it leaves is below three divisors.
    const std::size_t d = inverse.divisor_bits;
    mpz_class top;
    mpz_tdiv_q_2exp(top.get_mpz_t(), numerator, d - 1);
    quotient = product(top, inverse.value, threads);
    top = 0;
    mpz_tdiv_q_2exp(quotient.get_mpz_t(), quotient.get_mpz_t(), inverse.bits - d + 1);
    remainder = product(quotient, divisor, threads);
    mpz_sub(remainder.get_mpz_t(), numerator, remainder.get_mpz_t());
    while (remainder >= divisor) {
        remainder -= divisor;
        ++quotient;
    }
}
