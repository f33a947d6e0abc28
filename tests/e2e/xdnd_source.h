// Another program's drag, for the tests and the benchmarks: drops a text onto a window over X11
// drag and drop (XDND), as a user's drag out of another program does, and serves the text while
// the window fetches it.
#pragma once

#include <X11/Xlib.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What came of a drop.
constexpr int drop_finished = 0; // taken: the target fetched the text and said it took it
constexpr int drop_refused = 1;  // nothing there takes drops, or the target would not take it
constexpr int drop_failed = 2;   // an X error, or the target stopped answering

// A request for the drag's text as the source was asked it: by which window, for which
// selection, in which form, at what time.
struct text_request {
    Window requestor;
    Atom selection;
    Atom target;
    Time time;
};

// What a drop may do besides: serve another text (another drag's) to a request made at any
// time but the drop's, as a source that keeps its drags apart by time does; and note every
// request for the text (TARGETS aside) and the drop's time.
struct drop_record {
    std::optional<std::string> other_text; // none: every request gets the text
    std::vector<text_request> requests;
    Time dropped_at = CurrentTime;
};

// Drops `text` at (x, y) in `target`, relative to it, as an XDND (version 5) source with a
// window of its own on `display`, a connection nothing else reads meanwhile. The target is a
// top-level window or holds one: the drop goes to the window there that takes drops (through
// its proxy, when it names one). Calls `dropped` as soon as XdndDrop has gone out, then serves
// the text until the target sends XdndFinished; a target silent for two minutes has failed.
// With a record, does what it asks and fills it in.
// One drop at a time in a process: the drop takes over Xlib's error handler while it runs.
int drop_text(Display* display, Window target, int x, int y, const std::string& text,
              const std::function<void()>& dropped, drop_record* record = nullptr);
