// The display field over a Qt line edit.
#pragma once

#include "logic/display_field.h"

class QLineEdit;

class line_edit_display : public display_field {
public:
    explicit line_edit_display(QLineEdit& field) : field(field) {}

    std::string text() const override;
    void delete_all() override;
    void insert_at_start(std::string_view text) override;

private:
    QLineEdit& field;
};
