// Runs each press of a button away from the window's thread, so that a long one leaves the
// window painting. Input made meanwhile waits and is carried out afterwards, in order.
#include "window/press_runner.h"

#include "window/display_edit.h"
#include "window/freed_memory.h"
#include "window/guard.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace {

// A press that is done within this time shows its result without the window noticing.
constexpr std::chrono::milliseconds quick{30};

bool user_input(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

constexpr std::chrono::seconds idle_time{1};

constexpr qsizetype long_display = 1 << 16;

// Texts read ahead: shorter ones are read at the press in less time than a frame.
constexpr qsizetype read_ahead_length = 1 << 14;
// How long the text stays the same before it is read: a pause in typing, or a paste.
constexpr std::chrono::milliseconds settle_time{20};

// The reading runs when nothing else wants the processor.
void lowest_priority()
{
#if defined(__linux__)
    const sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
#endif
}

} // namespace

press_runner::press_runner(QWidget& root, display_edit& e, calculator_state& calc)
    : root(root), e(e), calc(calc)
{
    QCoreApplication::instance()->installEventFilter(this);
    keep_freed_memory();
    idle.setSingleShot(true);
    idle.setInterval(idle_time);
    connect(&idle, &QTimer::timeout, this, [this] {
        // The text's UTF-8 copy too: it spares presses that follow each other a conversion.
        std::string().swap(utf8);
        utf8_known = false;
        return_freed_memory();
    });
    settled.setSingleShot(true);
    settled.setInterval(settle_time);
    connect(&settled, &QTimer::timeout, this, &press_runner::read_ahead);
    // Only what the user typed or pasted: a press knows its own result, and reading again after
    // every digit pressed on a long text would cost each press a reading.
    connect(&e, &display_edit::changed, this, [this](bool by_user) {
        ahead.reset();
        const qsizetype grown = this->e.size() - last_size;
        last_size = this->e.size();
        if (last_size > long_display)
            idle.start(); // a long paste's buffers go back too, once it has settled
        // A long text that came at once, pasted or dropped, is read as soon as it is shown.
        if (by_user && last_size >= read_ahead_length)
            settled.start(grown >= read_ahead_length ? std::chrono::milliseconds(0) : settle_time);
        else
            settled.stop();
    });
}

void press_runner::read_ahead()
{
    if (pressing || e.number() || e.size() < read_ahead_length)
        return;
    // One reading at a time: a text that changed while one was under way is read after it.
    if (*reading_now) {
        settled.start(settle_time);
        return;
    }
    *reading_now = true;
    // The worker reads its own reference to the text, which the field copies before any edit.
    // It is not joined: a reading the text has outrun ends by itself, unwaited for.
    std::promise<read_result> read;
    ahead = reading{e.revision(), read.get_future().share()};
    std::thread([read = std::move(read), text = e.text(), done = reading_now]() mutable {
        lowest_priority();
        try {
            read.set_value(read_whole_number(to_utf8(text)));
        } catch (const std::exception& failure) {
            read.set_value(std::string(failure.what()));
        }
        *done = false;
    }).detach();
}

void press_runner::press(void (*command)(calculator_state&))
{
    if (pressing) {
        held.emplace_back([this, command] { press(command); });
        return;
    }
    pressing = true;
    // Runs last, once the copies below are gone.
    const auto trim = qScopeGuard([this] {
        if (e.size() > long_display || utf8.size() > long_display)
            idle.start();
    });
    // The press works on copies; the stored operand is lent to it and comes back either way.
    const bool same_text = utf8_known && utf8_revision == e.revision();
    // A number the field shows is shared with the press, which never changes it.
    text_display shown =
        e.number()
            ? text_display(e.number())
            : text_display(e.text(), same_text ? std::optional(std::move(utf8)) : std::nullopt);
    if (!same_text)
        std::string().swap(utf8); // an older text's, of no more use
    if (ahead && ahead->revision == e.revision())
        shown.read_ahead = ahead->result;
    utf8_known = false;
    calculator_state work{shown, std::move(calc.first_num), calc.operation};
    bool succeeded = false;
    wait_for([&] { succeeded = guarded(command, work); });
    calc.first_num = std::move(work.first_num);
    if (succeeded) {
        calc.operation = work.operation;
        if (shown.changed && shown.held)
            e.setNumber(std::move(shown.held));
        else if (shown.changed)
            e.setText(shown.shown);
    }
    pressing = false;
    if (shown.utf8) {
        utf8 = std::move(*shown.utf8);
        utf8_revision = e.revision();
        utf8_known = true;
    }
    replay_later();
}

void press_runner::run_long(const std::function<void()>& work)
{
    // Nothing else may change the field meanwhile: a press that comes waits its turn.
    const bool was_pressing = pressing;
    pressing = true;
    wait_for(work);
    pressing = was_pressing;
    replay_later();
}

void press_runner::wait_for(const std::function<void()>& work)
{
    QEventLoop wait;
    std::future<void> done = std::async(std::launch::async, [&] {
        work();
        // Ends the wait below, even one that has not begun: the call waits in the queue.
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (done.wait_for(quick) != std::future_status::ready) {
        const bool was_waiting = waiting; // long work asked for in a long press's wait
        waiting = true;
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        wait.exec();
        QGuiApplication::restoreOverrideCursor();
        waiting = was_waiting;
    }
    done.get();
}

// Held input goes after this event is done with, still ahead of any input that comes later.
void press_runner::replay_later()
{
    if (pressing || held.empty() || replay_pending)
        return;
    replay_pending = true;
    QMetaObject::invokeMethod(this, &press_runner::replay_held_input, Qt::QueuedConnection);
}

// Input is held where the window hands it to a widget, and is later given to that widget as if
// it came just now.
bool press_runner::eventFilter(QObject* target, QEvent* event)
{
    if ((!waiting && !replay_pending) || !event->spontaneous())
        return false;
    if (event->type() == QEvent::Close && target == root.windowHandle()) {
        // Nothing is kept, so nothing is lost: the press under way is simply abandoned.
        std::cerr.flush();
        std::_Exit(0);
    }
    if (!target->isWidgetType() || !user_input(event->type()))
        return false;
    held.emplace_back(
        [target = QPointer<QObject>(target), copy = std::shared_ptr<QEvent>(event->clone())] {
            if (target)
                QCoreApplication::sendEvent(target, copy.get());
        });
    return true;
}

void press_runner::replay_held_input()
{
    // A print that began after this was posted holds the input until it is done, then posts it
    // again; a press replayed meanwhile would only go back to the end of the queue.
    while (!held.empty() && !pressing) {
        const std::function<void()> next = std::move(held.front());
        held.pop_front();
        next();
    }
    replay_pending = false;
}
