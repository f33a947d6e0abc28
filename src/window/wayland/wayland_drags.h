// Drags over the window that only the program's own data device is told of. A compositor tells
// one device of a program's of a drag (mutter the newest, the program's own; KWin the first,
// Qt's) or every one (wlroots). Where Qt's device is not told, the window's thread hands these
// drags to Qt as its device would, and the field takes a drop as from Qt: its text fetched on
// the connection's thread.
#pragma once

#include <QPointF>

#include <cstdint>
#include <string>
#include <vector>

struct wl_surface;

// Watches the drags Qt's own device hands the window: called on the window's thread, once.
void follow_qt_drags();

// On the window's thread, for the connection's drag of that number (each entry counts one): it
// entered the surface, offering the types, and all the compositor sent with the entry has come
// in; it moved (the first point is the entry's); it left; it dropped.
void own_drag_entered(unsigned number, wl_surface* surface, std::vector<std::string> types);
void own_drag_moved(unsigned number, QPointF at);
void own_drag_left(unsigned number);
void own_drag_dropped(unsigned number, QPointF at);
