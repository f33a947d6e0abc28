// Runs each press of a button away from the window's thread, so that a long one leaves the
// window painting. Input made meanwhile waits and is carried out afterwards, in order.
#pragma once

#include "logic/calculator_state.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <memory>

class display_edit;
class QWidget;

class press_runner : public QObject {
public:
    press_runner(QWidget& root, display_edit& e, calculator_state& calc);

    // Returns when the press is done and its result shown, as if it had run right here.
    void press(void (*command)(calculator_state&));

protected:
    bool eventFilter(QObject* target, QEvent* event) override;

private:
    void replay_held_input();

    QWidget& root;
    display_edit& e;
    calculator_state& calc;
    int running = 0;
    bool replay_pending = false;
    std::deque<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held;
    // The display's text in UTF-8 as of a revision of the field, left by the last press.
    std::string utf8;
    quint64 utf8_revision = 0;
    bool utf8_known = false;
};
