// The result forms on arbitrary doubles and whole numbers.
#include "fuzz_check.h"
#include "quotient_check.h"

#include "logic/number_rule.h"
#include "logic/result_form.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < sizeof(double))
        return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    // A quotient is always finite: division by zero and overflow fail before any form.
    if (std::isfinite(value)) {
        const std::string form = quotient_form(value);
        require(reference::form_fault(form, value).empty(), reference::form_fault(form, value),
                form);
    }

    // The rest of the bytes as a whole number, its sign from the first of them.
    mpz_class whole;
    const std::size_t rest = size - sizeof(double);
    mpz_import(whole.get_mpz_t(), rest, 1, 1, 0, 0, data + sizeof(double));
    if (rest > 0 && data[sizeof(double)] & 0x80)
        whole = -whole;
    const std::string form = whole_form(whole);
    require(form.find_first_not_of("-0123456789") == std::string::npos, "whole form", form);
    require(form.size() == 1 || form[form.find_first_not_of('-')] != '0', "leading zero", form);
    require(read_whole_number(form) == whole, "whole form does not read back", form);
    return 0;
}
