// The display field over a copy of its text, for a press that runs away from the window; and the
// UTF-8 conversions that every display field shares.
#pragma once

#include "logic/display_field.h"

#include <QString>

#include <optional>

// UTF-8 both ways with nothing dropped: a leading U+FEFF is text like any other.
std::string to_utf8(const QString& text);
QString from_utf8(std::string_view text);

class text_display : public display_field {
public:
    // utf8, where given, is the same text already converted: a long display is not converted
    // again for every press.
    explicit text_display(QString text, std::optional<std::string> utf8 = std::nullopt)
        : shown(std::move(text)), utf8(std::move(utf8))
    {
    }

    std::string text() const override;
    void delete_all() override;
    void insert_at_start(std::string_view text) override;

    QString shown;
    mutable std::optional<std::string> utf8; // kept in step with shown once known
    bool changed = false;
};
