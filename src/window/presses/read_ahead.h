// A long text the user typed or pasted, read as a number once it has settled, on a thread of
// lowest priority: the next press finds it read.
#pragma once

#include "window/text_display.h"

#include <QObject>
#include <QTimer>

#include <gmpxx.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class display_edit;

class read_ahead : public QObject {
public:
    // Reads nothing while busy() says a press is at work: the press reads the text itself.
    // then(), asked as a reading starts, gives what the worker does next with the number read
    // (none: nothing): the memory of the press the window waits for made ready, say.
    read_ahead(display_edit& e, std::function<bool()> busy,
               std::function<std::function<void(const mpz_class&)>()> then);

    // The reading of the field's text at this revision, done or under way; or nothing.
    std::shared_future<read_result> reading(quint64 revision) const;
    // Whether a reading is at work, and the memory it takes not yet given up.
    bool under_way() const { return *reading_now; }

private:
    void read();

    display_edit& e;
    std::function<bool()> busy;
    std::function<std::function<void(const mpz_class&)>()> then;
    QTimer settled;
    struct result {
        quint64 revision;
        std::shared_future<read_result> number;
    };
    std::optional<result> ahead;
    // Whether a reading is under way; it may outlive the window, so it shares this.
    std::shared_ptr<std::atomic<bool>> reading_now = std::make_shared<std::atomic<bool>>(false);
};
