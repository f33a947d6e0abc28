// Memory that presses freed, given back once the window has been idle a moment.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class idle_return : public QObject {
public:
    // also: what the caller lets go of at the same time.
    explicit idle_return(std::function<void()> also);

    // After work on a long display: the moment starts again.
    void restart() { timer.start(); }

private:
    QTimer timer;
};
