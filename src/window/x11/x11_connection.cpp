// A connection of the program's own to the X server the window is on, beside Qt's.
#include "window/x11/x11_connection.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <cstring>

xcb_connection_t* connect_to_display()
{
    const QByteArray display = qgetenv("DISPLAY");
    xcb_connection_t* connection =
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

xcb_atom_t intern(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}
