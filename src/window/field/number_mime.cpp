// Clipboard data for digits of a number the field holds: made off the window's thread, from the
// moment the user copies, or when a program first asks for them.
#include "window/field/number_mime.h"

#include "logic/numbers/decimal_conversion.h"
#include "logic/threads/workers.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>

namespace {

const QString plain_text = QStringLiteral("text/plain");
const QString utf8_text = QStringLiteral("text/plain;charset=utf-8");

QByteArray make_digits(const number_digits& number, qsizetype from, qsizetype count)
{
    const bool whole = from == 0 && count >= qsizetype(number.size());
    const std::string digits = whole ? print_decimal(number.value())
                                     : number.stretch(std::size_t(from), std::size_t(count));
    return QByteArray(digits.data(), qsizetype(digits.size()));
}

} // namespace

std::shared_ptr<const printed_digits> print_digits(std::shared_ptr<const number_digits> number,
                                                   qsizetype from, qsizetype count)
{
    auto printed = std::make_shared<printed_digits>();
    printed->number = number;
    printed->from = from;
    printed->count = count;
    std::promise<QByteArray> made;
    printed->bytes = made.get_future().share();
    const bool whole = from == 0 && count >= qsizetype(number->size());
    if (!whole && number->quick(std::size_t(from), std::size_t(count))) {
        made.set_value(make_digits(*number, from, count));
        return printed;
    }
    // A print no program waits for any more ends by itself, unwaited for.
    start_work([made = std::make_shared<std::promise<QByteArray>>(std::move(made)),
                number = std::move(number), from, count] {
        try {
            made->set_value(make_digits(*number, from, count));
        } catch (const std::exception& failure) {
            std::cerr << "calculator: the copied digits could not be made: " << failure.what()
                      << std::endl;
            made->set_value({});
        }
    });
    return printed;
}

number_mime::number_mime(std::shared_ptr<const number_digits> number, qsizetype from,
                         qsizetype count, std::shared_ptr<last_print> last, waiter wait,
                         bool print_now)
    : number(std::move(number)), from(from), count(count), last(std::move(last)),
      wait(std::move(wait))
{
    if (print_now)
        start();
}

bool number_mime::hasFormat(const QString& format) const
{
    return format == plain_text || format == utf8_text;
}

QStringList number_mime::formats() const
{
    return {plain_text, utf8_text};
}

qsizetype number_mime::length() const
{
    return std::min(count, qsizetype(number->size()) - from);
}

std::shared_future<QByteArray> number_mime::made_digits() const
{
    start();
    return printed->bytes;
}

// Starts the print, or takes the field's last one of the same digits.
void number_mime::start() const
{
    if (printed)
        return;
    const std::shared_ptr<const printed_digits> before = last ? last->lock() : nullptr;
    if (before && before->number == number && before->from == from && before->count == count)
        printed = before;
    else
        printed = print_digits(number, from, count);
    if (last)
        *last = printed;
}

const QByteArray& number_mime::digits() const
{
    const std::shared_future<QByteArray> bytes = made_digits();
    if (bytes.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (wait)
            wait([&bytes] { bytes.wait(); });
        else
            bytes.wait();
    }
    return bytes.get();
}

QVariant number_mime::retrieveData(const QString& format, QMetaType type) const
{
    if (!hasFormat(format))
        return {};
    const QByteArray& bytes = digits();
    if (bytes.isEmpty())
        return {};
    if (type.id() == QMetaType::QByteArray)
        return bytes; // digits and a sign: the same bytes in UTF-8, shared, not copied
    if (text.isNull())
        text = QString::fromLatin1(bytes);
    return text;
}
