// The number rule on arbitrary bytes, against a second reading of the rule.
#include "fuzz_check.h"
#include "reference_number_rule.h"

#include "logic/number_rule.h"
#include "logic/result_form.h"

#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<mpz_class> expected = reference::whole_number(text);
    try {
        const mpz_class value = read_whole_number(text);
        require(expected.has_value(), "accepted a text the rule refuses");
        require(value == *expected, "read the wrong value");
        // The whole-number form reads back as the same number.
        const std::string form = whole_form(value);
        require(read_whole_number(form) == value, "form does not read back", form);
    } catch (const std::invalid_argument& failure) {
        require(!expected.has_value(), "refused a whole number", failure.what());
        require_one_short_line(failure.what());
        require(reference::decode_utf8(failure.what()).has_value(), "description is not UTF-8");
    }
    return 0;
}
