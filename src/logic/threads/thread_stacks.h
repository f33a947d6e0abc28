// The stack each new thread of the process gets.
#pragma once

// From now on, a thread started without a stack size of its own (the pool's, FLINT's, Qt's) gets
// a short stack instead of the system's default of 8 MiB. Each stack is address space taken for
// the thread's whole life, and the pool and the product's threads add two for each core: under
// an address-space limit (ulimit -v) on many cores they would leave no room for the numbers.
// Calling it again changes nothing.
void use_short_thread_stacks();
