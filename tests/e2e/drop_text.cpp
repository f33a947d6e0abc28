// Drops a file's bytes as text onto an X window, as a drag out of another program does (XDND):
//   drop_text WINDOW X Y FILE
// X Y relative to the window, WINDOW in decimal or 0x hex. Prints the ms from the drop to the
// window's XdndFinished; exits 0 when the window took the drop, 1 when it refused it, 2 on an
// error.
#include "program_arguments.h"
#include "xdnd_source.h"

#include <X11/Xlib.h>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: drop_text WINDOW X Y FILE\n");
        return drop_failed;
    }
    const std::optional<window_place> place = window_place_of(argv[1], argv[2], argv[3]);
    if (!place) {
        std::fprintf(stderr, "drop_text: WINDOW, X and Y are numbers\n");
        return drop_failed;
    }
    const std::optional<std::string> text = file_bytes(argv[4]); // an empty file drops ""
    if (!text) {
        std::fprintf(stderr, "drop_text: cannot read %s\n", argv[4]);
        return drop_failed;
    }

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "drop_text: cannot open the display\n");
        return drop_failed;
    }
    std::chrono::steady_clock::time_point dropped;
    const int status = drop_text(display, place->window, place->x, place->y, *text,
                                 [&] { dropped = std::chrono::steady_clock::now(); });
    const auto took = std::chrono::steady_clock::now() - dropped;
    if (status == drop_finished)
        std::printf("%.3f\n", std::chrono::duration<double, std::milli>(took).count());
    XCloseDisplay(display);
    return status;
}
