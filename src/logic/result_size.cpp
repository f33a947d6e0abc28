// The longest whole-number result the calculator computes, checked before the work starts.
#include "logic/result_size.h"

#include <algorithm>
#include <stdexcept>

namespace {

std::size_t bits(const mpz_class& value)
{
    return mpz_sizeinbase(value.get_mpz_t(), 2);
}

} // namespace

void check_result_size(operation_name name, const mpz_class& first, const mpz_class& second)
{
    std::size_t most = 0;
    switch (name) {
    case operation_name::add:
    case operation_name::minus:
        most = std::max(bits(first), bits(second)) + 1;
        break;
    case operation_name::multiply:
        most = bits(first) + bits(second);
        break;
    case operation_name::division:
        return;
    }
    if (most > max_result_bits)
        throw std::length_error("result too long: it could have more than 161614249 digits");
}
