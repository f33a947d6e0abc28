// What every fuzz target shares: a failed check stops the run with the input kept.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

inline void require(bool holds, std::string_view what, std::string_view detail = "")
{
    if (holds)
        return;
    std::fprintf(stderr, "check failed: %.*s %.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// A failure's description goes to standard error as one line: short, and never the whole text.
inline void require_one_short_line(std::string_view said)
{
    require(!said.empty() && said.size() <= 200, "description length", said.substr(0, 300));
    for (const char c : said)
        require(c != '\n' && c != '\r' && c != '\0', "description is one line");
}
