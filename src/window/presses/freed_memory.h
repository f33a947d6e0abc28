// What the program does with memory it has freed: kept while presses follow each other, given
// back once the window is idle.
#pragma once

// Best called before any thread starts, as Qt's do, so that every thread shares the one heap.
void keep_freed_memory();

// Gives back to the system what is kept.
void return_freed_memory();
