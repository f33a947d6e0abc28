// The display field as the handlers see it: the three operations they are allowed to use.
#pragma once

#include <string>
#include <string_view>

class display_field {
public:
    virtual ~display_field() = default;

    // The whole text, UTF-8.
    virtual std::string text() const = 0;
    virtual void delete_all() = 0;
    virtual void insert_at_start(std::string_view text) = 0;
};
