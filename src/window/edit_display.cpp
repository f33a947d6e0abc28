// The display field over the window's own field.
#include "window/edit_display.h"

#include "window/field/display_edit.h"
#include "window/text_display.h"

std::string edit_display::text() const
{
    return to_utf8(field.text());
}

// The program's rewrites leave no undo history: the field keeps no earlier texts of the display.
void edit_display::delete_all()
{
    field.setText(QString());
}

void edit_display::insert_at_start(std::string_view text)
{
    field.setText(from_utf8(text) + field.text());
}

void edit_display::insert_number_at_start(mpz_class number)
{
    if (field.size() > 0) {
        display_field::insert_number_at_start(std::move(number));
        return;
    }
    field.setNumber(std::make_shared<const number_digits>(std::move(number)));
}

const mpz_class* edit_display::number() const
{
    return field.number() ? &field.number()->value() : nullptr;
}
