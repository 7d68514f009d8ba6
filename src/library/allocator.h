#pragma once

// How the C library's allocator is set up for a program that loads on many
// workers.
namespace Allocator {

// At most eight allocation pools whatever the number of threads (freed memory
// is shared between threads rather than kept by each; with four, the workers
// of a first search took turns on the main thread's own pool and held it
// up), and every block of 1 MB or more mapped on its own, so that it goes
// back to the system as soon as it is freed (the allocator otherwise raises
// that bound, up to 32 MB, each time a big block is freed, and keeps the big
// buffers of a load afterwards). Call before the threads start.
void setUp();

} // namespace Allocator
