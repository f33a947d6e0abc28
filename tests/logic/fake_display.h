// An in-memory display field, with the user's typing at the end of the text.
#pragma once

#include "logic/display_field.h"

#include <string>

class fake_display : public display_field {
public:
    std::string shown;

    std::string text() const override { return shown; }
    void delete_all() override { shown.clear(); }
    void insert_at_start(std::string_view text) override { shown.insert(0, text); }
};
