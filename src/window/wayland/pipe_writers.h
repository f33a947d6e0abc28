// What the programs writing into a pipe are doing: how a paste tells a source that writes slowly,
// on a busy machine, from one that has stopped.
#pragma once

#include <optional>

struct writers_work {
    unsigned long long ticks = 0; // processor time they have used, in clock ticks
    bool running = false;         // one of them runs, waits to run, or waits for a disk
};

// The work of every other process that holds the write end of the pipe read through this
// descriptor, as the system shows it. Nothing where no such process can be seen: it belongs to
// another user, or runs in a sandbox of its own.
std::optional<writers_work> pipe_writers_work(int read_end);
