// Decimal text of long whole numbers, printed and read on all the machine's cores.
#include "logic/decimal_conversion.h"

#include "logic/parallel.h"
#include "logic/product.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

namespace {

mpz_class power_of_five(std::size_t exponent)
{
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 5, exponent);
    return power;
}

// The limbs of x from the given one up, read in place: x >> (from · GMP_NUMB_BITS), no copy.
mpz_srcptr limbs_from(mpz_t view, mpz_srcptr x, std::size_t from)
{
    const std::size_t size = mpz_size(x);
    from = std::min(from, size);
    return mpz_roinit_n(view, mpz_limbs_read(x) + from, static_cast<mp_size_t>(size - from));
}

// Writes 0 <= x < 10^width at out as exactly width digits, leading zeros included.
void print_padded(mpz_srcptr x, char* out, std::size_t width, unsigned threads)
{
    if (threads < 2 || width < print_split_digits) {
        std::string digits(mpz_sizeinbase(x, 10) + 2, '\0');
        mpz_get_str(digits.data(), 10, x);
        digits.resize(std::strlen(digits.data()));
        const std::size_t zeros = width - digits.size();
        std::memset(out, '0', zeros);
        std::memcpy(out + zeros, digits.data(), digits.size());
        return;
    }
    // x = high·10^k + low. With k a whole number of limbs, 10^k = 5^k·2^k makes the division
    // one of x's upper limbs, read in place, by 5^k, which is 30% shorter than 10^k.
    const std::size_t k = width / 2 / GMP_NUMB_BITS * GMP_NUMB_BITS;
    mpz_class high, low;
    mpz_t upper;
    mpz_tdiv_qr(high.get_mpz_t(), low.get_mpz_t(), limbs_from(upper, x, k / GMP_NUMB_BITS),
                power_of_five(k).get_mpz_t());
    mpz_mul_2exp(low.get_mpz_t(), low.get_mpz_t(), k);
    mpz_class bits_below;
    mpz_tdiv_r_2exp(bits_below.get_mpz_t(), x, k);
    low += bits_below;

    in_parallel(2, [&](std::size_t half) {
        if (half == 0)
            print_padded(high.get_mpz_t(), out, width - k, threads / 2);
        else
            print_padded(low.get_mpz_t(), out + width - k, k, threads - threads / 2);
    });
}

} // namespace

std::string print_decimal(const mpz_class& value)
{
    return print_decimal(value, core_count());
}

mpz_class read_decimal(std::string_view digits)
{
    return read_decimal(digits, core_count());
}

std::string print_decimal(const mpz_class& value, unsigned threads)
{
    // Exact or one too many, as GMP documents it.
    const std::size_t width = mpz_sizeinbase(value.get_mpz_t(), 10);
    if (threads < 2 || width < print_split_digits)
        return value.get_str(10);

    const std::size_t sign = mpz_sgn(value.get_mpz_t()) < 0 ? 1 : 0;
    std::string text(sign + width, '-');
    mpz_t magnitude;
    mpz_roinit_n(magnitude, mpz_limbs_read(value.get_mpz_t()),
                 static_cast<mp_size_t>(mpz_size(value.get_mpz_t())));
    print_padded(magnitude, text.data() + sign, width, threads);
    if (text[sign] == '0')
        text.erase(sign, 1);
    return text;
}

mpz_class read_decimal(std::string_view digits, unsigned threads)
{
    if (threads < 2 || digits.size() < read_split_digits)
        return mpz_class(std::string(digits), 10);
    // high·10^k + low, 10^k made as 5^k beside the halves and the shift by 2^k left to the end.
    const std::size_t k = digits.size() / 2 / GMP_NUMB_BITS * GMP_NUMB_BITS;
    mpz_class high, low, power;
    in_parallel(3, [&](std::size_t task) {
        if (task == 0)
            high = read_decimal(digits.substr(0, digits.size() - k), threads / 2);
        else if (task == 1)
            power = power_of_five(k);
        else
            low = read_decimal(digits.substr(digits.size() - k), threads - threads / 2);
    });
    mpz_class value = product(high, power, threads);
    value <<= k;
    value += low;
    return value;
}
