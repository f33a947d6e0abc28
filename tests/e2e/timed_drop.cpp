// Drops a file's bytes as text onto an X window, as drop_text does, from a program that keeps
// its drags apart by their time: a request for the text made at any time but the drop's gets
// another file's bytes, another drag's text.
//   timed_drop WINDOW X Y FILE OTHER-FILE
// Prints a line for each request for the text: its selection, its form, "window" when the
// requestor is a window of the client that made WINDOW (the toolkit's connection of the program
// that asks) or "apart", and "drop" when it came with the drop's time or "other". Exits as
// drop_text does.
#include "program_arguments.h"
#include "x_clients.h"
#include "xdnd_source.h"

#include <X11/Xlib.h>
#include <cstdio>
#include <optional>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: timed_drop WINDOW X Y FILE OTHER-FILE\n");
        return drop_failed;
    }
    const std::optional<window_place> place = window_place_of(argv[1], argv[2], argv[3]);
    if (!place) {
        std::fprintf(stderr, "timed_drop: WINDOW, X and Y are numbers\n");
        return drop_failed;
    }
    const std::optional<std::string> text = file_bytes(argv[4]);
    drop_record record;
    record.other_text = file_bytes(argv[5]);
    if (!text || !record.other_text) {
        std::fprintf(stderr, "timed_drop: cannot read %s or %s\n", argv[4], argv[5]);
        return drop_failed;
    }

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "timed_drop: cannot open the display\n");
        return drop_failed;
    }
    const int status = drop_text(
        display, place->window, place->x, place->y, *text, [] {}, &record);
    for (const text_request& request : record.requests) {
        char* selection = XGetAtomName(display, request.selection);
        char* target = XGetAtomName(display, request.target);
        std::printf("%s %s %s %s\n", selection, target,
                    client_of(display, request.requestor, place->window),
                    request.time == record.dropped_at ? "drop" : "other");
        XFree(selection);
        XFree(target);
    }
    XCloseDisplay(display);
    return status;
}
