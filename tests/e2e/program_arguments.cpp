#include "program_arguments.h"

#include <exception>
#include <fstream>
#include <sstream>

std::optional<window_place> window_place_of(const char* window, const char* x, const char* y)
{
    try {
        return window_place{std::stoul(window, nullptr, 0), std::stoi(x), std::stoi(y)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> file_bytes(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return std::move(bytes).str();
}
