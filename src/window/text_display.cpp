// The display field over a copy of its text, for a press that runs away from the window; and the
// UTF-8 conversions that every display field shares.
#include "window/text_display.h"

#include "logic/numbers/digit_more.h"

#include <QStringDecoder>

#include <chrono>
#include <stdexcept>

std::string to_utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString from_utf8(std::string_view text)
{
    // The decoder's default would take a leading byte order mark for a marker and drop it.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

std::string text_display::text() const
{
    if (held)
        return whole_form(held->value());
    if (!utf8) {
        utf8 = to_utf8(shown);
        utf8->append(appended.toLatin1().constData(), static_cast<std::size_t>(appended.size()));
    }
    return *utf8;
}

shared_number text_display::read_number() const
{
    if (held)
        return held->shared_value();
    // A reading still under way runs at the lowest priority, which a busy machine may leave
    // waiting for any length of time: the press reads the text itself, at its own.
    if (!read_ahead.valid()
        || read_ahead.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return display_field::read_number();
    const read_result& read = read_ahead.get();
    if (const auto* failure = std::get_if<std::string>(&read))
        throw std::invalid_argument(*failure);
    return std::get<shared_number>(read);
}

void text_display::rewrite()
{
    if (!appended.isEmpty()) {
        shown += appended;
        appended.clear();
    }
    rewritten = true;
}

void text_display::delete_all()
{
    rewrite();
    held.reset();
    read_ahead = {};
    shown.clear();
    utf8.emplace();
    changed = true;
}

void text_display::insert_at_start(std::string_view text)
{
    rewrite();
    read_ahead = {};
    if (held) { // from now on text: the number's form, then what is inserted before it
        shown = QString::fromLatin1(whole_form(held->value()));
        utf8.reset();
        held.reset();
    }
    QString added = from_utf8(text);
    shown = shown.isEmpty() ? std::move(added) : added + shown;
    if (utf8)
        utf8->insert(0, text);
    changed = true;
}

void text_display::insert_number_at_start(mpz_class number)
{
    rewrite();
    if (held || !shown.isEmpty()) {
        display_field::insert_number_at_start(std::move(number));
        return;
    }
    held = std::make_shared<const number_digits>(std::move(number));
    utf8.reset();
    changed = true;
}

// A digit after a long text costs what it does after a short one: the text is not copied.
void text_display::append_digit(unsigned digit)
{
    if (held) { // a number's form with a digit more that is not its number's: "0" then "7"
        display_field::append_digit(digit);
        return;
    }
    const char c = static_cast<char>('0' + digit);
    (rewritten ? shown : appended) += QLatin1Char(c);
    if (utf8)
        utf8->push_back(c);
    read_ahead = {};
    changed = true;
}

// The number shown with one digit more keeps every digit made of it, and is made in one pass.
void text_display::append_digit_to_number(unsigned digit)
{
    rewrite();
    held = std::make_shared<const number_digits>(*held, with_digit(held->value(), digit), digit);
    read_ahead = {};
    utf8.reset();
    changed = true;
}
