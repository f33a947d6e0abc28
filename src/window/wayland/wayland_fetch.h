// The text another program offers as the clipboard or the primary selection on Wayland, or drops
// onto the window, fetched through the program's own devices: the window's thread need not wait
// for the transfer.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

// Whether an offer of these types gives text the fetch reads.
bool wayland_offers_text(const std::vector<std::string>& types);

// Whether the window runs on Wayland with the program's own devices, where a fetch can go apart
// from Qt.
bool wayland_fetch_possible(bool primary);

// The selection's text: empty when no program offers one as text, or the one that does gives
// none in time. Nothing when the selection cannot be fetched this way, for Qt to fetch it. Waits
// for the transfer: called away from the window's thread.
std::optional<QString> wayland_fetch_text(bool primary);

// The text of the drop the window is handling, as wayland_fetch_text gives a selection's: called
// while Qt hands the window the drop, away from the window's thread. Nothing where the program's
// own device was not told of the drag, Qt's alone.
std::optional<QString> wayland_fetch_drop();
