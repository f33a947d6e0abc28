// The texts the window offers other programs on Wayland, the clipboard and the primary selection,
// from sources of the program's own: each request is written out on the pool's threads, so that a
// program that asks and then stops reading holds a thread, never the window; and a copy the
// compositor refuses is known as refused, and offered again.
#pragma once

#include <QClipboard>
#include <QMimeData>

#include <memory>

// Whether the mode's texts can be offered apart from Qt: on Wayland, where the compositor has the
// protocol for it.
bool wayland_serves(QClipboard::Mode mode);

// Offers the data as the clipboard or the primary selection from a source of the program's own,
// with the serial of the press the window's thread handles (or last handled), where
// wayland_serves says it can be. Called on the window's thread, where the data is read when a
// program asks for it. Qt's own offers would keep claiming a selection the compositor refused.
void wayland_offer(QClipboard::Mode mode, std::shared_ptr<QMimeData> data);

// Qt offers the mode's text from now on: the program's own offer of it is over.
void wayland_forget(QClipboard::Mode mode);

// What the program offers itself as the mode, while it is the mode's: a paste of it takes it
// from here, as Qt takes its own. Null otherwise, and while a refused copy waits to be offered
// again.
std::shared_ptr<QMimeData> wayland_owned(QClipboard::Mode mode);
