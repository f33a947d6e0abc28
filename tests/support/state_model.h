// The calculator's state table as a test sees it: what each press must leave behind, written
// apart from the handlers so that the two can be compared after every press.
#pragma once

#include "quotient_check.h"
#include "reference_number_rule.h"

#include "logic/calculator_state.h"
#include "logic/result_size.h"

#include <gmpxx.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

namespace reference {

// A press: a digit 0 to 9, or one of the others.
enum class press { clear = 10, plus, minus, multiply, division, equal };

inline const char* name_of(int p)
{
    static const char* const names[] = {"0", "1", "2",     "3", "4", "5", "6", "7",
                                        "8", "9", "Clear", "+", "-", "*", "/", "="};
    return names[p];
}

struct state_model {
    std::string text;
    mpz_class first_num = 0;
    std::optional<operation_name> operation;

    // The user's typing or pasting at the end of the text.
    void type(const std::string& typed) { text += typed; }

    // Compares what the program shows and stores after press p (0-9 for a digit) with the
    // table, and moves the model on. Returns an empty string when they agree, else what differs.
    std::string after(int p, bool failed, const std::string& shown, const mpz_class& shown_first,
                      const std::optional<operation_name>& shown_operation)
    {
        std::optional<std::string> expected; // the text, when known exactly
        std::optional<mpz_class> whole;      // a whole-number result, read back
        std::optional<std::pair<mpz_class, mpz_class>> divided;
        bool fails = false;

        if (p <= 9) {
            expected = text + static_cast<char>('0' + p);
        } else if (p == int(press::clear)) {
            expected = "";
        } else if (p != int(press::equal)) {
            const std::optional<mpz_class> n = whole_number(text);
            fails = !n;
            if (n) {
                first_num = *n;
                operation = static_cast<operation_name>(p - int(press::plus));
                expected = "";
            }
        } else {
            const std::optional<mpz_class> second =
                operation ? whole_number(text) : std::optional<mpz_class>();
            fails = !second;
            if (second) {
                const std::size_t a = mpz_sizeinbase(first_num.get_mpz_t(), 2);
                const std::size_t b = mpz_sizeinbase(second->get_mpz_t(), 2);
                switch (*operation) {
                case operation_name::add:
                    fails = std::max(a, b) + 1 > most_result_bits;
                    if (!fails)
                        whole = first_num + *second;
                    break;
                case operation_name::minus:
                    fails = std::max(a, b) + 1 > most_result_bits;
                    if (!fails)
                        whole = first_num - *second;
                    break;
                case operation_name::multiply:
                    fails = a + b > most_result_bits;
                    if (!fails)
                        whole = first_num * *second;
                    break;
                case operation_name::division:
                    fails = *second == 0 || quotient_overflows(first_num, *second);
                    divided.emplace(first_num, *second);
                    break;
                }
                if (whole)
                    expected = whole->get_str(10);
            }
        }

        std::string fault;
        if (fails) {
            if (!failed)
                fault = "the press should have failed";
            else if (shown != text)
                fault = "a failed press changed the text";
        } else if (failed) {
            fault = "the press should not have failed";
        } else if (expected && shown != *expected) {
            fault =
                "shows \"" + shown.substr(0, 80) + "\", not \"" + expected->substr(0, 80) + "\"";
        } else if (whole && whole_number(shown) != whole) {
            fault = "the result does not read back as the same number";
        } else if (divided) {
            double q = 0;
            std::from_chars(shown.data(), shown.data() + shown.size(), q);
            fault = rounding_fault(divided->first, divided->second, q);
            if (fault.empty())
                fault = form_fault(shown, q);
            if (!fault.empty())
                fault = "quotient \"" + shown + "\": " + fault;
        }
        if (fault.empty() && (shown_first != first_num || shown_operation != operation))
            fault = "the stored values differ";
        if (!fails)
            text = shown;
        return fault;
    }
};

} // namespace reference
