// Division by one long divisor many times over, through its reciprocal made once.
#include "logic/numbers/power_division.h"

#include "logic/numbers/product.h"

reciprocal reciprocal_of(const mpz_class& divisor, std::size_t numerator_bits)
{
    reciprocal inverse;
    inverse.bits = numerator_bits;
    inverse.divisor_bits = mpz_sizeinbase(divisor.get_mpz_t(), 2);
    mpz_class power;
    mpz_setbit(power.get_mpz_t(), numerator_bits);
    mpz_tdiv_q(inverse.value.get_mpz_t(), power.get_mpz_t(), divisor.get_mpz_t());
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
