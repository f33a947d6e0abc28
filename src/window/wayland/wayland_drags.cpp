// Drags over the window that only the program's own data device is told of, handed to Qt as its
// own device hands those it is told of.
#include "window/wayland/wayland_drags.h"

#include "window/wayland/wayland_connection.h"
#include "window/wayland/wayland_fetch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QWindow>
#include <qpa/qplatformdrag.h>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface.h>

#include <memory>
#include <utility>
#include <wayland-client.h>

namespace {

// On the window's thread only.
bool handing = false;     // a drag from the program's own device is being handed to Qt
bool qt_dragging = false; // Qt's own device has a drag over a window of the program's

// The drag handed to Qt now: what it offers, as Qt sees it. Its text is never read from here:
// the field fetches a drop's text on the connection's thread.
struct handed_drag {
    unsigned number = 0;
    QWindow* window = nullptr;
    std::unique_ptr<QMimeData> offered;
};
handed_drag handed;

struct qt_drag_filter : QObject {
    bool eventFilter(QObject* target, QEvent* e) override
    {
        if (handing || !target->isWindowType())
            return false;
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            qt_dragging = true;
            break;
        case QEvent::DragLeave:
        case QEvent::Drop:
            qt_dragging = false;
            break;
        default:
            break;
        }
        return false;
    }
};

// The window whose surface it is: the program's window, or none.
QWindow* window_of(wl_surface* surface)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native)
        return nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->handle() && native->nativeResourceForWindow("surface", window) == surface)
            return window;
    return nullptr;
}

// A point on the window's surface in the window's own terms, past the frame Qt may draw on it.
QPoint in_window(const QWindow* window, QPointF at)
{
    const QMargins frame = window->frameMargins();
    return QPoint(int(at.x()), int(at.y())) - QPoint(frame.left(), frame.top());
}

// The drag handed to Qt at the point, and the compositor told whether the window takes it.
void hand_drag(QPointF at)
{
    handing = true;
    const QPlatformDragQtResponse answer = QWindowSystemInterface::handleDrag(
        handed.window, handed.offered.get(), in_window(handed.window, at), Qt::CopyAction,
        QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers());
    handing = false;
    on_wayland_thread(
        [number = handed.number, accepted = answer.isAccepted()](wayland_connection& connection) {
            connection.answer_drag(number, accepted);
        });
}

} // namespace

void follow_qt_drags()
{
    static qt_drag_filter* filter = nullptr;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new qt_drag_filter;
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

void own_drag_entered(unsigned number, wl_surface* surface, std::vector<std::string> types)
{
    // What the compositor sent Qt's device with the entry is in by now: handled first, it tells
    // whether Qt's device is told of the drag too.
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (auto* display =
            native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
                   : nullptr)
        wl_display_dispatch_pending(display);
    QWindow* window = window_of(surface);
    if (qt_dragging || !window)
        return;
    own_drag_left(handed.number);
    handed.number = number;
    handed.window = window;
    handed.offered = std::make_unique<QMimeData>();
    for (const std::string& type : types)
        handed.offered->setData(QString::fromStdString(type), {});
    // Text as Qt knows it, where the drop's fetch can read it.
    if (wayland_offers_text(types))
        handed.offered->setData(QStringLiteral("text/plain"), {});
    // From here the connection's thread sends each point, the drag's last one first.
    on_wayland_thread([number](wayland_connection& connection) { connection.take_drag(number); });
}

void own_drag_moved(unsigned number, QPointF at)
{
    if (handed.offered && handed.number == number)
        hand_drag(at);
}

void own_drag_left(unsigned number)
{
    if (!handed.offered || handed.number != number)
        return;
    handing = true;
    QWindowSystemInterface::handleDrag(handed.window, nullptr, QPoint(), Qt::IgnoreAction,
                                       QGuiApplication::mouseButtons(),
                                       QGuiApplication::keyboardModifiers());
    handing = false;
    handed = {};
}

void own_drag_dropped(unsigned number, QPointF at)
{
    if (!handed.offered || handed.number != number)
        return;
    handed_drag drop = std::exchange(handed, {});
    handing = true;
    QWindowSystemInterface::handleDrop(drop.window, drop.offered.get(), in_window(drop.window, at),
                                       Qt::CopyAction, QGuiApplication::mouseButtons(),
                                       QGuiApplication::keyboardModifiers());
    handing = false;
}
