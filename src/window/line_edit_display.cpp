// The display field over a Qt line edit.
#include "window/line_edit_display.h"

#include <QLineEdit>

std::string line_edit_display::text() const
{
    return field.text().toStdString();
}

// setText, rather than clear() and insert(), drops the field's undo history: the program's own
// rewrites would otherwise keep every earlier text of the display alive.
void line_edit_display::delete_all()
{
    field.setText(QString());
}

void line_edit_display::insert_at_start(std::string_view text)
{
    field.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                  + field.text());
}
