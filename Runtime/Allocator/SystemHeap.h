#pragma once
// The system heap under the allocators, set up for a long-running process.

#include <cstddef>

// Keeps freed memory mapped for reuse (the heap stays at its peak), serves every block from the
// heap rather than from mappings of their own, asks the kernel to back the heap's next
// `reserveBytes` with huge pages, and faults the first `prefaultBytes` of them in on a thread of
// its own. On a
// virtual machine a page fault costs as much as writing the page many times over, and a start-up
// fills tens of megabytes (the driver's shader compiles, physics pools, object tables): the reserve
// is faulted in 2 MB at a time, and its first part while the main thread is busy elsewhere. Where
// the kernel offers neither huge pages nor prefaulting, the heap only keeps its thresholds. False
// when nothing was reserved (sanitizer builds, whose allocator is not the system heap). Main
// thread, once, at process start.
bool ReserveSystemHeap(size_t reserveBytes, size_t prefaultBytes);
