// Which client of the X server made a window: every resource a client makes has its base in
// the bits above the server's resource mask.
#include "x_clients.h"

#include <X11/Xlibint.h> // the display's resource_mask, the same for every client

const char* client_of(Display* display, XID resource, Window window)
{
    const XID client_bits = ~display->resource_mask;
    return (resource & client_bits) == (window & client_bits) ? "window" : "apart";
}
