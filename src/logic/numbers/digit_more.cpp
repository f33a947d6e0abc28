// A number with one digit more at its end, made in one pass over it.
#include "logic/numbers/digit_more.h"

mpz_class with_digit(const mpz_class& number, unsigned digit)
{
    const mp_size_t size = static_cast<mp_size_t>(mpz_size(number.get_mpz_t()));
    mpz_class next;
    mp_limb_t* limbs = mpz_limbs_write(next.get_mpz_t(), size + 1);
    mp_limb_t top = size > 0 ? mpn_mul_1(limbs, mpz_limbs_read(number.get_mpz_t()), size, 10) : 0;
    // The digit's carry stops at the first limb it does not overflow, almost always the first.
    mp_limb_t carry = digit;
    for (mp_size_t i = 0; carry != 0 && i < size; ++i) {
        limbs[i] += carry;
        carry = limbs[i] < carry ? 1 : 0;
    }
    top += carry;
    limbs[size] = top;
    const mp_size_t used = size + (top != 0 ? 1 : 0);
    mpz_limbs_finish(next.get_mpz_t(), sgn(number) < 0 ? -used : used);
    return next;
}
