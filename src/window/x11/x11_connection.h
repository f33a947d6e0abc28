// A connection of the program's own to the X server the window is on, beside Qt's: for the
// transfers of long texts to and from other programs, away from the window's thread.
#pragma once

#include <xcb/xcb.h>

// A new connection to the display named in DISPLAY; null where none can be had.
xcb_connection_t* connect_to_display();

// The atom of that name, made where the server has none yet; none where the server failed.
xcb_atom_t intern(xcb_connection_t* connection, const char* name);
