// The display field over a copy of its text, for a press that runs away from the window; and the
// UTF-8 conversions that every display field shares.
#pragma once

#include "logic/display_field.h"

#include <QString>

// UTF-8 both ways with nothing dropped: a leading U+FEFF is text like any other.
std::string to_utf8(const QString& text);
QString from_utf8(std::string_view text);

class text_display : public display_field {
public:
    explicit text_display(QString text) : shown(std::move(text)) {}

    std::string text() const override { return to_utf8(shown); }
    void delete_all() override;
    void insert_at_start(std::string_view text) override;

    QString shown;
    bool changed = false;
};
