// The display field over the window's own field.
#include "window/edit_display.h"

#include "window/display_edit.h"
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
