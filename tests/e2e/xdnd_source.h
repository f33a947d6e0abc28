// Another program's drag, for the tests and the benchmarks: drops a text onto a window over X11
// drag and drop (XDND), as a user's drag out of another program does, and serves the text while
// the window fetches it.
#pragma once

#include <X11/Xlib.h>
#include <functional>
#include <string>

// What came of a drop.
constexpr int drop_finished = 0; // taken: the target fetched the text and said it took it
constexpr int drop_refused = 1;  // nothing there takes drops, or the target would not take it
constexpr int drop_failed = 2;   // an X error, or the target stopped answering

// Drops `text` at (x, y) in `target`, relative to it, as an XDND (version 5) source with a
// window of its own on `display`, a connection nothing else reads meanwhile. The target is a
// top-level window or holds one: the drop goes to the window there that takes drops (through
// its proxy, when it names one). Calls `dropped` as soon as XdndDrop has gone out, then serves
// the text until the target sends XdndFinished; a target silent for two minutes has failed.
// One drop at a time in a process: the drop takes over Xlib's error handler while it runs.
int drop_text(Display* display, Window target, int x, int y, const std::string& text,
              const std::function<void()>& dropped);
