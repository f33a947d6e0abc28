// A long run of random presses, typing and pasting on the real window (offscreen), each step
// checked against the state table, with the resident memory sampled. Arguments: the number of
// steps (3000 unless given) and the seed (1 unless given).
#include "state_model.h"

#include "window/button_table.h"
#include "window/calculator_window.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

long resident_kib()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The texts a user might type or paste: whole numbers of many shapes, and near misses.
std::string random_text(std::mt19937_64& random)
{
    const auto pick = [&](int n) { return static_cast<int>(random() % n); };
    static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const char* const other_digits[] = {"\u0663", "\u0967", "\uff19", "\u0660"};
    static const char* const spaces[] = {" ", "  ", "\u00a0", "\u3000"};
    static const char* const noise[] = {".", "e", "x", "_", "__", "-", "+", ",", "1.5", "0x1"};
    std::string text;
    if (pick(10) < 7) {
        if (pick(4) == 0)
            text += spaces[pick(4)];
        if (pick(3) == 0)
            text += pick(2) ? "-" : "+";
        const int length = 1 + (pick(8) == 0 ? pick(40) : pick(6));
        for (int i = 0; i < length; ++i) {
            text += pick(12) ? digits[pick(10)] : other_digits[pick(4)];
            if (i + 1 < length && pick(10) == 0)
                text += "_";
        }
        if (pick(4) == 0)
            text += spaces[pick(4)];
    }
    if (text.empty() || pick(6) == 0)
        text += noise[pick(10)];
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const long steps = argc > 1 ? std::stol(argv[1]) : 3000;
    const unsigned long seed = argc > 2 ? std::stoul(argv[2]) : 1;
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    calculator_window window;
    window.root.show();
    window.root.activateWindow();
    if (!QTest::qWaitForWindowExposed(&window.root)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    if (!QTest::qWaitForWindowActive(&window.root)) {
        std::fprintf(stderr, "the window did not become active\n");
        return 1;
    }

    // The button for each press of the model: digits 0 to 9, then Clear, +, -, *, /, =.
    QPushButton* button_for[16];
    for (int p = 0; p < 16; ++p) {
        const auto row =
            std::find_if(button_table.begin(), button_table.end(), [&](const button_row& r) {
                return r.label == std::string(reference::name_of(p));
            });
        button_for[p] = window.buttons[row - button_table.begin()];
    }

    std::ostringstream said;
    std::streambuf* const saved = std::cerr.rdbuf(said.rdbuf());
    std::mt19937_64 random(seed);
    reference::state_model model;
    const long warm_up = std::min(steps / 3, 10'000L);
    long start_kib = 0, most_kib = 0;
    std::string fault, last;
    long typed = 0, pasted = 0, presses = 0, failed = 0, results = 0;

    for (long step = 0; step < steps && fault.empty(); ++step) {
        const int kind = static_cast<int>(random() % 100);
        said.str("");
        const bool long_text = model.text.size() > 60;
        if (kind < 15 && !long_text) {
            // Typing at the end of the field, or pasting there.
            const std::string text = random_text(random);
            window.e->setFocus();
            QTest::keyClick(window.e, Qt::Key_End);
            if (kind % 2) {
                for (const QChar c : QString::fromStdString(text))
                    QTest::sendKeyEvent(QTest::Click, window.e, Qt::Key_unknown, QString(c),
                                        Qt::NoModifier);
                last = "type \"" + text + "\"";
                ++typed;
            } else {
                QGuiApplication::clipboard()->setText(QString::fromStdString(text));
                QTest::keySequence(window.e, QKeySequence::Paste);
                last = "paste \"" + text + "\"";
                ++pasted;
            }
            model.type(text);
            if (window.calc.e.text() != model.text)
                fault = "the field holds \"" + window.calc.e.text() + "\"";
            else if (!said.str().empty())
                fault = "typing wrote to standard error";
        } else {
            // Digits most often, so that numbers get built; Clear when the text grows long.
            const int p = long_text && kind < 50 ? int(reference::press::clear)
                          : kind < 62            ? kind % 10
                          : kind < 82            ? int(reference::press::plus) + kind % 4
                          : kind < 95            ? int(reference::press::equal)
                                                 : int(reference::press::clear);
            QTest::mouseClick(button_for[p], Qt::LeftButton);
            last = std::string("press ") + reference::name_of(p);
            const std::string line = said.str();
            const auto lines = std::count(line.begin(), line.end(), '\n');
            if (lines > 1 || (lines == 1 && line.back() != '\n'))
                fault = "more than one line on standard error: " + line;
            ++presses;
            failed += lines;
            results += p == int(reference::press::equal) && lines == 0;
            if (fault.empty())
                fault = model.after(p, lines == 1, window.calc.e.text(), window.calc.first_num,
                                    window.calc.operation);
        }
        QCoreApplication::processEvents(); // painting too, as between a user's presses
        if (step % 500 == 0 || step + 1 == steps) {
            const long now = resident_kib();
            if (step >= warm_up && start_kib == 0)
                start_kib = now;
            most_kib = std::max(most_kib, now);
        }
        if (!fault.empty())
            fault = "step " + std::to_string(step) + ", " + last + ": " + fault;
    }
    std::cerr.rdbuf(saved);

    const long end_kib = resident_kib();
    std::printf("%ld presses (%ld failed, %ld results), %ld typed, %ld pasted\n", presses, failed,
                results, typed, pasted);
    std::printf("%ld steps, seed %lu: resident %ld KiB after %ld steps of warm-up, %ld KiB at the "
                "end, %ld KiB at most; growth %ld KiB\n",
                steps, seed, start_kib, warm_up, end_kib, most_kib, most_kib - start_kib);
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        return 1;
    }
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator holds freed memory back on purpose; elsewhere a leak shows here.
    if (most_kib - start_kib >= 5 * 1024) {
        std::fprintf(stderr, "resident memory grew by 5 MB or more after the warm-up\n");
        return 1;
    }
#endif
    return 0;
}
