// An in-memory display field, with the user's typing at the end of the text. It may keep the
// numbers it is given as numbers, as the window's field does, as well as their text.
#pragma once

#include "logic/display_field.h"

#include <optional>
#include <string>

class fake_display : public display_field {
public:
    explicit fake_display(bool keeps_numbers = false) : keeps_numbers(keeps_numbers) {}

    std::string shown;
    std::optional<mpz_class> held; // the number shown, while shown is its form
    bool keeps_numbers;

    std::string text() const override { return shown; }
    void delete_all() override
    {
        shown.clear();
        held.reset();
    }
    void insert_at_start(std::string_view text) override
    {
        shown.insert(0, text);
        held.reset();
    }
    void insert_number_at_start(mpz_class number) override
    {
        const bool as_number = keeps_numbers && shown.empty();
        display_field::insert_number_at_start(number);
        if (as_number)
            held = std::move(number);
    }
    const mpz_class* number() const override { return held ? &*held : nullptr; }
    // What the user types goes at the end, and the text is text again.
    void type(const std::string& text)
    {
        shown += text;
        held.reset();
    }
};
