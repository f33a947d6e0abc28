// What the soak tests share: a button pressed by its label, and standard error as they see it.
#pragma once

#include "window/button_table.h"
#include "window/calculator_window.h"

#include <QTest>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>

// Standard error as the test sees it, while the object lives.
struct captured_stderr {
    std::ostringstream text;
    std::streambuf* saved = std::cerr.rdbuf(text.rdbuf());
    ~captured_stderr() { std::cerr.rdbuf(saved); }
};

inline void press(calculator_window& w, const char* label)
{
    const auto row =
        std::find_if(button_table.begin(), button_table.end(),
                     [&](const button_row& r) { return std::string(r.label) == label; });
    QTest::mouseClick(w.buttons[row - button_table.begin()], Qt::LeftButton);
}
