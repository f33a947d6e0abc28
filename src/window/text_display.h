// The display field over a copy of its text, for a press that runs away from the window; and the
// UTF-8 conversions that every display field shares.
#pragma once

#include "logic/display_field.h"
#include "logic/numbers/number_digits.h"

#include <QString>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <variant>

// UTF-8 both ways with nothing dropped: a leading U+FEFF is text like any other.
std::string to_utf8(const QString& text);
QString from_utf8(std::string_view text);

// A text read by the number rule ahead of the press: its number, or why it is none.
using read_result = std::variant<shared_number, std::string>;

class text_display : public display_field {
public:
    // utf8, where given, is the same text already converted: a long display is not converted
    // again for every press.
    explicit text_display(QString text, std::optional<std::string> utf8 = std::nullopt)
        : shown(std::move(text)), utf8(std::move(utf8))
    {
    }
    // A display that shows a number, shared with the field and never changed: the press reads
    // it where it is.
    explicit text_display(std::shared_ptr<const number_digits> number) : held(std::move(number)) {}

    std::string text() const override;
    void delete_all() override;
    void insert_at_start(std::string_view text) override;
    void insert_number_at_start(mpz_class number) override;
    void append_digit(unsigned digit) override;
    void append_digit_to_number(unsigned digit) override;
    const mpz_class* number() const override { return held ? &held->value() : nullptr; }
    shared_number read_number() const override;

    QString shown; // the text, where there is no number, without the digits appended after it
    // Digits written after the field's own text, kept apart: the field appends them where its
    // text is, rather than take a copy of a long text with one digit more.
    QString appended;
    std::shared_ptr<const number_digits> held;
    mutable std::optional<std::string> utf8; // kept in step with shown and appended once known
    bool changed = false;
    bool rewritten = false; // by more than digits appended: the field takes shown as it is
    // The same text read ahead, while it is unchanged: taken, once done, rather than read again.
    std::shared_future<read_result> read_ahead;

private:
    // From here on a rewrite: the digits appended become part of shown.
    void rewrite();
};
