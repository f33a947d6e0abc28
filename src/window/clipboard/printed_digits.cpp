// A stretch of a number's digits printed for a copy, made once and off the window's thread where
// it takes a while: what the clipboard data of the field and both platforms hold.
#include "window/clipboard/printed_digits.h"

#include "logic/numbers/decimal_conversion.h"
#include "logic/threads/workers.h"
#include "window/guard.h"

#include <exception>

namespace {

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
            report_failure("the copied digits could not be made: ", failure.what());
            made->set_value({});
        }
    });
    return printed;
}
