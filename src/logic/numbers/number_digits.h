// The decimal text of a whole number, made a stretch at a time.
#pragma once

#include "logic/numbers/shared_number.h"

#include <gmpxx.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// The text whole_form(value) shows, without printing all of it: a field shows a few hundred
// digits of a result that may have a hundred million. Its length comes from the value's leading
// bits; a stretch, from a division by a power of ten just above it, kept for the stretches
// nearby. A number shared between threads is read whole by one (a press) while another asks for
// stretches (the window painting): the caches are filled under a lock.
class number_digits {
public:
    explicit number_digits(mpz_class value);
    // The digits of before's value followed by one more: value is before·10 + digit, or - digit
    // when negative (before not 0). What was made of before's digits stays made.
    number_digits(const number_digits& before, mpz_class value, unsigned digit);

    const mpz_class& value() const { return number_.value(); }
    // The same, shared with whoever keeps it after the text is gone.
    const shared_number& shared_value() const { return number_; }

    // The length of the text, the sign included.
    std::size_t size() const { return size_; }

    // text.substr(from, count), and like it throws std::out_of_range when from > size().
    std::string stretch(std::size_t from, std::size_t count) const;
    // Whether that stretch comes in a moment: from the digits already made or a short number,
    // not from a division of a long one.
    bool quick(std::size_t from, std::size_t count) const;

private:
    // The magnitude modulo 10^width, written as width digits with leading zeros, of which the
    // first head.size() are made. The first part is the magnitude itself, read in place.
    struct part {
        std::size_t width = 0;
        mpz_class remainder;
        std::string head;
        unsigned long last_use = 0;
    };

    // The last power of five made whole: the next one asked for is often close to it.
    struct five_power {
        std::size_t exponent = 0;
        mpz_class value = 1;
    };

    // The digits of the magnitude from 10^(low + count - 1) down to 10^low.
    std::string digits(std::size_t low, std::size_t count) const;
    // The digits of the magnitude that stretch(from, count) takes, as digits(low, count) takes
    // them, and whether a sign comes before them.
    struct digit_range {
        std::size_t low = 0;
        std::size_t count = 0;
        bool sign = false;
    };
    digit_range range_of(std::size_t from, std::size_t count) const;
    // The part whose head holds digits low to high already, or else the shortest part reaching
    // high, which the head is made from or a new part cut from.
    part& found_part(std::size_t low, std::size_t high, bool& made) const;
    part& part_for(std::size_t low, std::size_t high) const;
    void make_head(part& p, std::size_t length) const;
    const mpz_class& power_of_five(std::size_t exponent) const;

    shared_number number_;
    std::size_t digit_count_ = 0;
    std::size_t size_ = 0;
    mutable std::mutex lock_; // of the caches below
    mutable std::vector<part> parts_;
    mutable unsigned long uses_ = 0;
    mutable five_power five_;
};

// x mod m for x >= 0 and m > 0, as number_digits cuts a part from a long number: folded when m
// is short beside x, and a long x also cut into this many pieces reduced at once, which
// number_digits makes one for each core. Here for the tests, which reach any number of pieces on
// any machine.
mpz_class part_remainder(mpz_srcptr x, const mpz_class& m, std::size_t pieces);
