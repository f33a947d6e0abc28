// Drops a file's bytes as text onto an X window, as a drag out of another program does (XDND):
//   drop_text WINDOW X Y FILE
// X Y relative to the window, WINDOW in decimal or 0x hex. Prints the ms from the drop to the
// window's XdndFinished; exits 0 when the window took the drop, 1 when it refused it, 2 on an
// error.
#include "xdnd_source.h"

#include <X11/Xlib.h>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: drop_text WINDOW X Y FILE\n");
        return drop_failed;
    }
    Window window = 0;
    int x = 0;
    int y = 0;
    try {
        window = std::stoul(argv[1], nullptr, 0);
        x = std::stoi(argv[2]);
        y = std::stoi(argv[3]);
    } catch (const std::exception&) {
        std::fprintf(stderr, "drop_text: WINDOW, X and Y are numbers\n");
        return drop_failed;
    }
    std::ifstream file(argv[4], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "drop_text: cannot read %s\n", argv[4]);
        return drop_failed;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf(); // nothing for an empty file, which drops an empty text
    const std::string text = std::move(bytes).str();

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "drop_text: cannot open the display\n");
        return drop_failed;
    }
    std::chrono::steady_clock::time_point dropped;
    const int status =
        drop_text(display, window, x, y, text, [&] { dropped = std::chrono::steady_clock::now(); });
    const auto took = std::chrono::steady_clock::now() - dropped;
    if (status == drop_finished)
        std::printf("%.3f\n", std::chrono::duration<double, std::milli>(took).count());
    XCloseDisplay(display);
    return status;
}
