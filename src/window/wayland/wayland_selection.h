// Long texts the window offers other programs on Wayland, the clipboard and the primary
// selection, from sources of the program's own: each request is written out on the pool's
// threads, so that a program that asks and then stops reading holds a thread, never the window.
#pragma once

#include <QClipboard>
#include <QMimeData>

#include <memory>

// From this many characters a text is offered apart from Qt, which writes what is asked for in
// one blocking write on the window's thread. Shorter ones fit into an empty pipe (a page at
// least, 4096 bytes, in three bytes a character at most), so that Qt's write never waits.
inline constexpr qsizetype wayland_served_apart_length = 1024;

// Whether the mode's texts can be offered apart from Qt: on Wayland, where the compositor has the
// protocol for it.
bool wayland_serves(QClipboard::Mode mode);

// Offers the data as the clipboard or the primary selection from a source of the program's own,
// with the serial of the user's last press, where wayland_serves says it can be. Called on the
// window's thread, where the data is read when a program asks for it.
void wayland_offer(QClipboard::Mode mode, std::shared_ptr<QMimeData> data);

// Qt offers the mode's text from now on: the program's own offer of it is over.
void wayland_forget(QClipboard::Mode mode);

// What the program offers itself as the mode, while it is the mode's: a paste of it takes it
// from here, as Qt takes its own. Null otherwise.
std::shared_ptr<QMimeData> wayland_owned(QClipboard::Mode mode);
