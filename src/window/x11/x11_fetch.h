// The text another program offers as the clipboard or the primary selection on X11, or drops
// onto the window, fetched on a connection of its own: the window's thread need not wait for
// the transfer.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Whether the window runs on X11, where a fetch can go apart from Qt.
bool x11_fetch_possible();

// The selection's text: empty when no program offers one as text, or the one that does gives
// none in time. Nothing when the server cannot be reached this way, for Qt to fetch it. Waits
// for the transfer: called away from the window's thread.
std::optional<QString> x11_fetch_text(bool primary);

// The text of a drop another program made at the given server time (its XdndDrop's), as above.
std::optional<QString> x11_fetch_drop(std::uint32_t time);
