// Which client of the X server made a window, for the tests that check which connection asked
// for a text.
#pragma once

#include <X11/Xlib.h>

// "window" when `resource` was made by the client that made `window`, "apart" otherwise.
const char* client_of(Display* display, XID resource, Window window);
