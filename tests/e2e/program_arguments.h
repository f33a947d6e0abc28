// What the tests' own X programs take from their command lines: a window and a place in it,
// and the bytes of a file.
#pragma once

#include <X11/Xlib.h>
#include <optional>
#include <string>

// A place in a window, relative to it.
struct window_place {
    Window window;
    int x;
    int y;
};

// The window (decimal or 0x hex) and the place from their three arguments; none when one is
// not a number.
std::optional<window_place> window_place_of(const char* window, const char* x, const char* y);

// The whole file's bytes (nothing for an empty file); none when it cannot be read.
std::optional<std::string> file_bytes(const char* path);
