// Division of whole numbers to the nearest double, through MPFR.
#include "logic/quotient.h"

#include <mpfr.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

double quotient(const mpz_class& dividend, const mpz_class& divisor)
{
    if (divisor == 0)
        throw std::domain_error("division by zero");

    // MPFR keeps its exponent range per thread: widen it for the operands, which may be far
    // larger than any double, and put it back afterwards.
    const mpfr_exp_t emin = mpfr_get_emin();
    const mpfr_exp_t emax = mpfr_get_emax();
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());

    // The dividend converts exactly; mpfr_div_z then rounds the exact quotient to 53 bits.
    const auto bits = static_cast<mpfr_prec_t>(mpz_sizeinbase(dividend.get_mpz_t(), 2));
    mpfr_t a, q;
    mpfr_init2(a, std::max<mpfr_prec_t>(bits, MPFR_PREC_MIN));
    mpfr_init2(q, DBL_MANT_DIG);
    mpfr_set_z(a, dividend.get_mpz_t(), MPFR_RNDN);
    int ternary = mpfr_div_z(q, a, divisor.get_mpz_t(), MPFR_RNDN);

    // Then the range of a double. The ternary value tells both steps which way the first
    // rounding went, so an underflowing or subnormal result is rounded as if once.
    mpfr_set_emin(DBL_MIN_EXP - DBL_MANT_DIG + 1);
    mpfr_set_emax(DBL_MAX_EXP);
    ternary = mpfr_check_range(q, ternary, MPFR_RNDN);
    mpfr_subnormalize(q, ternary, MPFR_RNDN);
    const double result = mpfr_get_d(q, MPFR_RNDN);

    mpfr_clear(a);
    mpfr_clear(q);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);

    if (std::isinf(result))
        throw std::overflow_error("quotient too large for a double");
    return result;
}
