// A stretch of a number's digits printed for a copy, made once and off the window's thread where
// it takes a while: what the clipboard data of the field and both platforms hold.
#pragma once

#include "logic/numbers/number_digits.h"

#include <QByteArray>

#include <future>
#include <memory>

// The digits of a stretch of a number, made once: on another thread where they take a while.
struct printed_digits {
    std::shared_ptr<const number_digits> number;
    qsizetype from = 0;
    qsizetype count = 0;
    std::shared_future<QByteArray> bytes; // empty when they could not be made
};

// Starts making them; where they come in a moment, they are made here.
std::shared_ptr<const printed_digits> print_digits(std::shared_ptr<const number_digits> number,
                                                   qsizetype from, qsizetype count);

// The field's last print, shared by its clipboard data: a copy of what is selected already
// serves the primary selection, and the other way round.
using last_print = std::weak_ptr<const printed_digits>;
