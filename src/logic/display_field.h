// The display field as the handlers see it: the three operations they are allowed to use.
#pragma once

#include "logic/number_rule.h"
#include "logic/numbers/digit_more.h"
#include "logic/numbers/shared_number.h"
#include "logic/result_form.h"

#include <gmpxx.h>

#include <string>
#include <string_view>

class display_field {
public:
    virtual ~display_field() = default;

    // The whole text, UTF-8.
    virtual std::string text() const = 0;
    virtual void delete_all() = 0;
    virtual void insert_at_start(std::string_view text) = 0;
    // A whole number, which the field shows in its result form. A field that keeps only text
    // inserts that form.
    virtual void insert_number_at_start(mpz_class number) { insert_at_start(whole_form(number)); }
    // The text followed by the digit's character. A field may append it where the text is.
    virtual void append_digit(unsigned digit)
    {
        std::string current = text();
        delete_all();
        current += static_cast<char>('0' + digit);
        insert_at_start(current);
    }
    // The number it holds, not 0, with the digit written after it: n·10 + digit, or n·10 - digit
    // for a negative n, which is again a number's form. A field may keep what it has made of the
    // number's digits.
    virtual void append_digit_to_number(unsigned digit)
    {
        mpz_class next = with_digit(*number(), digit);
        delete_all();
        insert_number_at_start(std::move(next));
    }
    // The number last inserted, while the text is still exactly its result form, which the
    // number rule reads as that number; otherwise none.
    virtual const mpz_class* number() const { return nullptr; }
    // The text read by the number rule, which throws for a text that is not a whole number. A
    // field may answer from what it already knows, shared rather than copied: the number it
    // holds, or one read ahead.
    virtual shared_number read_number() const
    {
        if (const mpz_class* held = number())
            return *held;
        return read_whole_number(text());
    }
};
