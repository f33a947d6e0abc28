// The times of the input events the window's thread takes, seen by a filter on the application:
// Qt's Wayland platform gives each event the time the compositor sent with it.
#include "window/wayland/input_times.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputEvent>
#include <QObject>

namespace {

std::uint32_t handled = 0; // on the window's thread only

struct input_time_filter : QObject {
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TouchEnd:
            if (const auto time = static_cast<QInputEvent*>(e)->timestamp())
                handled = std::uint32_t(time);
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

void follow_input_times()
{
    static input_time_filter* filter = nullptr;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new input_time_filter;
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

std::uint32_t handled_input_time()
{
    return handled;
}
