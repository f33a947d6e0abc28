// The server time of each drop another program makes onto the window on X11.
#include "window/x11/x11_drop.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <xcb/xcb.h>

x11_drop_watch::x11_drop_watch()
{
#if QT_CONFIG(xcb)
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    connection = x11->connection();
    // Asked now and taken at the first message: Qt has the atom already, and start-up waits
    // for no answer.
    asked = xcb_intern_atom(static_cast<xcb_connection_t*>(connection), 0, 8, "XdndDrop").sequence;
    QCoreApplication::instance()->installNativeEventFilter(this);
#endif
}

x11_drop_watch::~x11_drop_watch()
{
    if (!connection)
        return;
    if (asked != 0) // the answer is not left in the connection's queue
        std::free(xcb_intern_atom_reply(static_cast<xcb_connection_t*>(connection),
                                        xcb_intern_atom_cookie_t{asked}, nullptr));
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool x11_drop_watch::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    if (asked != 0) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            static_cast<xcb_connection_t*>(connection), xcb_intern_atom_cookie_t{asked}, nullptr);
        asked = 0;
        if (reply)
            drop_atom = reply->atom;
        std::free(reply);
    }
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    // The source, its flags, then the time (none from a source of the first versions).
    if (drop_atom != XCB_ATOM_NONE && client->type == drop_atom && client->format == 32)
        time = client->data.data32[2];
    return false;
}
