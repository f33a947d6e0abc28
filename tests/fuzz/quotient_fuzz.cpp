// Division to the nearest double on operands from arbitrary bytes, scaled by powers of two so
// that overflow, subnormals and ties are within reach.
#include "fuzz_check.h"
#include "quotient_check.h"

#include "logic/quotient.h"
#include "logic/result_form.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

mpz_class operand(const std::uint8_t* data, std::size_t size, unsigned shift, bool negative)
{
    mpz_class value;
    mpz_import(value.get_mpz_t(), size, 1, 1, 0, 0, data);
    value <<= shift;
    return negative ? mpz_class(-value) : value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Header: two shifts of up to 2047 bits, the signs, where the dividend's bytes end.
    if (size < 5)
        return 0;
    const unsigned shift_a = (data[0] | (data[1] & 0x07) << 8);
    const unsigned shift_b = (data[2] | (data[3] & 0x07) << 8);
    const std::size_t split = size == 5 ? 0 : data[4] % (size - 5 + 1);
    const mpz_class a = operand(data + 5, split, shift_a, data[1] & 0x80);
    const mpz_class b = operand(data + 5 + split, size - 5 - split, shift_b, data[3] & 0x80);

    try {
        const double q = quotient(a, b);
        require(b != 0, "divided by zero");
        require(!reference::quotient_overflows(a, b), "an overflowing quotient was not refused");
        const std::string fault = reference::rounding_fault(a, b, q);
        require(fault.empty(), "rounding", fault);
        const std::string form = quotient_form(q);
        require(reference::form_fault(form, q).empty(), reference::form_fault(form, q), form);
    } catch (const std::domain_error& failure) {
        require(b == 0, "refused a nonzero divisor", failure.what());
        require_one_short_line(failure.what());
    } catch (const std::overflow_error& failure) {
        require(b != 0 && reference::quotient_overflows(a, b), "refused a finite quotient",
                failure.what());
        require_one_short_line(failure.what());
    }
    return 0;
}
