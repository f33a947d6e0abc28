// Runs each press of a button away from the window's thread, so that a long one leaves the
// window painting. Input made meanwhile waits and is carried out afterwards, in order.
#include "window/press_runner.h"

#include "window/display_edit.h"
#include "window/guard.h"
#include "window/text_display.h"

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

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

// A long display passes through buffers of its own size in every press. The C library keeps
// freed ones for reuse, which would leave resident memory at the peak of the press.
void return_freed_memory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

constexpr qsizetype long_display = 1 << 16;

} // namespace

press_runner::press_runner(QWidget& root, display_edit& e, calculator_state& calc)
    : root(root), e(e), calc(calc)
{
    QCoreApplication::instance()->installEventFilter(this);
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
        if (e.text().size() > long_display || utf8.size() > long_display)
            return_freed_memory();
    });
    // The press works on copies; the stored operand is lent to it and comes back either way.
    const bool same_text = utf8_known && utf8_revision == e.revision();
    text_display shown(e.text(), same_text ? std::optional(std::move(utf8)) : std::nullopt);
    utf8_known = false;
    calculator_state work{shown, std::move(calc.first_num), calc.operation};
    QEventLoop wait;
    std::future<bool> done = std::async(std::launch::async, [&] {
        const bool succeeded = guarded(command, work);
        // Ends the wait below, even one that has not begun: the call waits in the queue.
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
        return succeeded;
    });

    if (done.wait_for(quick) != std::future_status::ready) {
        waiting = true;
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        wait.exec();
        QGuiApplication::restoreOverrideCursor();
        waiting = false;
    }

    const bool succeeded = done.get();
    calc.first_num = std::move(work.first_num);
    if (succeeded) {
        calc.operation = work.operation;
        if (shown.changed)
            e.setText(shown.shown);
    }
    pressing = false;
    if (shown.utf8) {
        utf8 = std::move(*shown.utf8);
        utf8_revision = e.revision();
        utf8_known = true;
    }
    // Held input goes after this event is done with, still ahead of any input that comes later.
    if (!held.empty() && !replay_pending) {
        replay_pending = true;
        QMetaObject::invokeMethod(this, &press_runner::replay_held_input, Qt::QueuedConnection);
    }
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
    while (!held.empty()) {
        const std::function<void()> next = std::move(held.front());
        held.pop_front();
        next();
    }
    replay_pending = false;
}
