// The display field over the window's own field.
#pragma once

#include "logic/display_field.h"

class display_edit;

class edit_display : public display_field {
public:
    explicit edit_display(display_edit& field) : field(field) {}

    std::string text() const override;
    void delete_all() override;
    void insert_at_start(std::string_view text) override;
    void insert_number_at_start(mpz_class number) override;
    const mpz_class* number() const override;

private:
    display_edit& field;
};
