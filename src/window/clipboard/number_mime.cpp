// Clipboard data for digits of a number the field holds: made off the window's thread, from the
// moment the user copies, or when a program first asks for them.
#include "window/clipboard/number_mime.h"

#include <algorithm>
#include <chrono>

namespace {

const QString plain_text = QStringLiteral("text/plain");
const QString utf8_text = QStringLiteral("text/plain;charset=utf-8");

} // namespace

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
