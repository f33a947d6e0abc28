// Runs each press of a button away from the window's thread, so that a long one leaves the
// window painting. Input made meanwhile waits and is carried out afterwards, in order.
#pragma once

#include "logic/calculator_state.h"
#include "window/presses/idle_return.h"
#include "window/presses/read_ahead.h"
#include "window/text_display.h"

#include <QObject>

#include <deque>
#include <functional>
#include <future>
#include <memory>

class display_edit;
class QWidget;

class press_runner : public QObject {
public:
    press_runner(QWidget& root, display_edit& e, calculator_state& calc);

    // Returns when the press is done and its result shown, as if it had run right here. A press
    // that comes while another is at work (a screen reader's action, say) waits its turn.
    void press(void (*command)(calculator_state&));
    // Runs the work as a press runs, and returns when it is done: the whole text of a long
    // result for the field's first edit or a screen reader, or the digits of one brought into
    // view.
    void run_long(const std::function<void()>& work);

protected:
    bool eventFilter(QObject* target, QEvent* event) override;

private:
    // Runs the work away from the window's thread and returns when it is done; after a moment,
    // with the busy cursor, the window's events going on and input held.
    void wait_for(const std::function<void()>& work);
    void replay_held_input();
    void replay_later();
    std::function<void(const mpz_class&)> ready_for_equals() const;
    std::function<void()> pending_result() const;

    QWidget& root;
    display_edit& e;
    calculator_state& calc;
    bool pressing = false;
    bool waiting = false; // for a long press, with the window's events going on
    bool replay_pending = false;
    std::deque<std::function<void()>> held; // input and presses that came meanwhile, in order
    // The display's text in UTF-8 as of a revision of the field, left by the last press.
    std::string utf8;
    quint64 utf8_revision = 0;
    bool utf8_known = false;
    read_ahead ahead;
    idle_return idle; // after presses on a long display: the memory they used goes back
};
