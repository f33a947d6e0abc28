// Memory that presses freed, given back once the window has been idle a moment.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class idle_return : public QObject {
public:
    // also: what the caller lets go of at the same time. While busy() says work that frees
    // memory is under way (a reading ahead, say), the moment starts again: what it frees after
    // would be kept until the next press. then(): what to make ready on the worker once the
    // memory has gone back, for the press the window waits for (none: nothing).
    idle_return(std::function<void()> also, std::function<bool()> busy,
                std::function<std::function<void()>()> then);

    // After work on a long display: the moment starts again.
    void restart() { timer.start(); }

private:
    QTimer timer;
};
