// Whole press sequences on the logic with an in-memory display field, each press checked against
// the state table. Bytes decode into presses: the low four bits pick a button, and a high nibble
// of 0xe or 0xf types the next few bytes (0xe through a small alphabet of the texts that matter,
// 0xf as they are).
#include "fake_display.h"
#include "fuzz_check.h"
#include "state_model.h"

#include "logic/handlers.h"

#include <cstdint>
#include <exception>
#include <string>

namespace {

const char* const alphabet[] = {
    "0", "1", "2", "5", "9",      "-",      "+",      " ",
    "_", ".", "e", "x", "\u0663", "\u3000", "\u00a0", "00000000000000000000000"};

void (*const handlers[])(calculator_state&) = {button_clear,    button_plus,     button_minus,
                                               button_multiply, button_division, button_equal};

// Keeps an input's cost near its length: a long run of "=" on a product grows the text fast.
constexpr std::size_t longest_text = 2000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fake_display display;
    calculator_state calc{display};
    reference::state_model model;

    for (std::size_t i = 0; i < size && display.shown.size() < longest_text; ++i) {
        const int high = data[i] >> 4;
        if (high >= 0xe) {
            const std::size_t count = i + 1 < size ? data[++i] % 16 : 0;
            std::string typed;
            for (std::size_t k = 0; k < count && i + 1 < size; ++k) {
                const std::uint8_t b = data[++i];
                typed += high == 0xe ? alphabet[b % std::size(alphabet)]
                                     : std::string(1, static_cast<char>(b));
            }
            display.shown += typed;
            model.type(typed);
            continue;
        }
        const int p = data[i] % 16;
        bool failed = false;
        try {
            if (p <= 9)
                button_click(calc, p);
            else
                handlers[p - 10](calc);
        } catch (const std::exception& failure) {
            failed = true;
            require_one_short_line(failure.what());
        }
        const std::string fault =
            model.after(p, failed, display.shown, calc.first_num, calc.operation);
        require(fault.empty(), reference::name_of(p), fault);
    }
    return 0;
}
