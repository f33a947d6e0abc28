// A long text the user typed or pasted, read as a number once it has settled, on a thread of
// lowest priority: the next press finds it read.
#include "window/presses/read_ahead.h"

#include "logic/number_rule.h"
#include "logic/numbers/product.h"
#include "logic/threads/workers.h"
#include "window/field/display_edit.h"

#include <chrono>
#include <exception>

namespace {

// Texts read ahead: shorter ones are read at the press in less time than a frame.
constexpr qsizetype read_ahead_length = 1 << 14;
// How long the text stays the same before it is read: a pause in typing, or a paste.
constexpr std::chrono::milliseconds settle_time{20};

} // namespace

read_ahead::read_ahead(display_edit& e, std::function<bool()> busy,
                       std::function<std::function<void(const mpz_class&)>()> then)
    : e(e), busy(std::move(busy)), then(std::move(then))
{
    settled.setSingleShot(true);
    settled.setInterval(settle_time);
    connect(&settled, &QTimer::timeout, this, &read_ahead::read);
    // Only what the user typed or pasted: a press knows its own result, and reading again after
    // every digit pressed on a long text would cost each press a reading.
    connect(&e, &display_edit::changed, this,
            [this, last_size = qsizetype(0)](bool by_user) mutable {
                ahead.reset();
                const qsizetype grown = this->e.size() - last_size;
                last_size = this->e.size();
                // A long text that came at once, pasted or dropped, is read as soon as it is shown.
                if (by_user && last_size >= read_ahead_length)
                    settled.start(grown >= read_ahead_length ? std::chrono::milliseconds(0)
                                                             : settle_time);
                else
                    settled.stop();
            });
}

std::shared_future<read_result> read_ahead::reading(quint64 revision) const
{
    if (ahead && ahead->revision == revision)
        return ahead->number;
    return {};
}

void read_ahead::read()
{
    if (busy() || e.number() || e.size() < read_ahead_length)
        return;
    // One reading at a time: a text that changed while one was under way is read after it.
    if (*reading_now) {
        settled.start(settle_time);
        return;
    }
    *reading_now = true;
    // The worker reads its own reference to the text, which the field copies before any edit.
    // It is not joined: a reading the text has outrun ends by itself, unwaited for.
    auto number = std::make_shared<std::promise<read_result>>();
    ahead = result{e.revision(), number->get_future().share()};
    // From here: the reading's own thread, at the lowest, cannot. A text of n characters has at
    // most n digits, each of fewer than 10/3 bits.
    start_product_threads(static_cast<std::size_t>(e.size()) * 10 / 3);
    start_work(
        [number, text = e.text(), done = reading_now, next = then()] {
            try {
                const shared_number read = read_whole_number(to_utf8(text));
                number->set_value(read);
                if (next)
                    next(read.value());
            } catch (const std::exception& failure) {
                number->set_value(std::string(failure.what()));
            }
            *done = false;
        },
        work_priority::lowest);
}
