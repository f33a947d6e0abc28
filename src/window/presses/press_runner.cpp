// Runs each press of a button away from the window's thread, so that a long one leaves the
// window painting. Input made meanwhile waits and is carried out afterwards, in order.
#include "window/presses/press_runner.h"

#include "logic/result_size.h"
#include "logic/threads/workers.h"
#include "window/field/display_edit.h"
#include "window/guard.h"
#include "window/presses/freed_memory.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>
#include <QWindow>

#include <gmpxx.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <variant>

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

constexpr qsizetype long_display = 1 << 16;

// A press on a display and a stored number no longer than this takes three milliseconds at
// most (the display read and multiplied by the number, 131,072 digits each: 1.6 and 1.1 ms on
// one core of an 8-core virtual machine). It runs right here, as the window would wait for it
// all the same, and spares the hand-over to a worker and back. That costs more than its two
// switches: the field then paints its new number on a core whose caches the worker's product
// did not warm. "=" of two 10^5-digit numbers, with the digits in view also made here: 1.26
// and 1.55 ms from the press to the field painted, against 1.46 and 1.73 ms by way of a worker
// (medians of 21 presses in each of two runs on two cores, on Xvfb).
constexpr qsizetype short_operands = 1 << 17; // characters of the display, digits of the number

bool short_press(const display_edit& e, const calculator_state& calc)
{
    return e.size() <= short_operands
           && mpz_sizeinbase(calc.first_num.value().get_mpz_t(), 10)
                  <= static_cast<std::size_t>(short_operands);
}

} // namespace

press_runner::press_runner(QWidget& root, display_edit& e, calculator_state& calc)
    : root(root), e(e), calc(calc),
      ahead(
          e, [this] { return pressing; }, [this] { return ready_for_equals(); }),
      idle(
          [this] {
              // The text's UTF-8 copy too: it spares presses that follow each other a conversion.
              std::string().swap(utf8);
              utf8_known = false;
          },
          [this] { return ahead.under_way(); }, [this] { return pending_result(); })
{
    QCoreApplication::instance()->installEventFilter(this);
    keep_freed_memory();
    connect(&e, &display_edit::changed, this, [this] {
        if (this->e.size() > long_display)
            idle.restart(); // a long paste's buffers go back too, once it has settled
    });
}

// What "=" would make of the pending operand and a number: the memory of its result made
// ready; nothing where no operation waits.
std::function<void(const mpz_class&)> press_runner::ready_for_equals() const
{
    if (!calc.operation)
        return {};
    return [name = *calc.operation, first_bits = mpz_sizeinbase(calc.first_num.value().get_mpz_t(),
                                                                2)](const mpz_class& second) {
        prepare_result_memory(name, first_bits, mpz_sizeinbase(second.get_mpz_t(), 2));
    };
}

// The memory of the result "=" would make of the pending operand and the text read ahead, made
// ready again once the memory freed before has gone back; nothing where no such result waits.
// Not for a result the field shows: "=" again on it is a choice, its memory kept for nothing.
std::function<void()> press_runner::pending_result() const
{
    std::function<void(const mpz_class&)> ready = ready_for_equals();
    if (!ready || e.number())
        return {};
    const std::shared_future<read_result> reading = ahead.reading(e.revision());
    if (!reading.valid() || reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return {};
    const auto* second = std::get_if<shared_number>(&reading.get());
    if (!second)
        return {};
    return [ready = std::move(ready), second = *second] { ready(second.value()); };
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
            idle.restart();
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
    shown.read_ahead = ahead.reading(e.revision());
    utf8_known = false;
    calculator_state work{shown, std::move(calc.first_num), calc.operation};
    bool succeeded = false;
    if (short_press(e, work))
        succeeded = guarded(command, work);
    else
        wait_for([&] { succeeded = guarded(command, work); });
    calc.first_num = std::move(work.first_num);
    if (succeeded) {
        calc.operation = work.operation;
        if (shown.changed && shown.held) {
            e.setNumber(std::move(shown.held));
        } else if (shown.changed && !shown.rewritten) {
            shown.shown = QString(); // the field's text, left to it alone to append to in place
            e.appendText(shown.appended);
        } else if (shown.changed) {
            e.setText(shown.shown);
        }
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
    // The job holds the promise, so that its state outlives whichever side ends last.
    const auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    start_work([&work, &wait, finished] {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Ends the wait below, even one that has not begun: the call waits in the queue. Posted
        // before the press is done, while the loop is sure to be there.
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
        if (failure)
            finished->set_exception(failure);
        else
            finished->set_value();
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
            // Keys go where the focus is by then: a Tab held before them moved it. (A click
            // moves it as it comes, before it is held.)
            QObject* to = target;
            if (copy->type() == QEvent::KeyPress || copy->type() == QEvent::KeyRelease)
                if (QWidget* focus = QApplication::focusWidget())
                    to = focus;
            if (to)
                QCoreApplication::sendEvent(to, copy.get());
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
