// A number shown by the window while a press makes the next one from it: the window asks for
// stretches of it as the press reads what was made of its digits. Run under the thread
// sanitizer too, where any unguarded use of the caches fails the test.
#include "random_digits.h"

#include "logic/numbers/number_digits.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace {

TEST(shared_digits, stretches_while_a_digit_more_is_made)
{
    const mpz_class value(random_text(60'000, 11), 10);
    const std::string text = value.get_str(10);
    const auto shown = std::make_shared<const number_digits>(value);
    shown->stretch(text.size() - 100, 100);

    std::thread press([&] {
        for (unsigned digit = 0; digit < 40; ++digit) {
            mpz_class next = value * 10 + digit % 10;
            const number_digits more(*shown, next, digit % 10);
            ASSERT_EQ(more.stretch(more.size() - 60, 60),
                      next.get_str(10).substr(more.size() - 60));
        }
    });
    // Stretches all over the number, so that parts are cut and dropped while the press reads.
    for (std::size_t i = 0; i < 400; ++i) {
        const std::size_t from = (i * 7919) % (text.size() - 80);
        ASSERT_EQ(shown->stretch(from, 80), text.substr(from, 80)) << "from " << from;
    }
    press.join();
}

} // namespace
