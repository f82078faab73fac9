#pragma once
// Memory for the pools and large blocks of the pool heaps: spans of whole 4 KiB pages in 2 MiB-aligned
// regions that are advised for transparent huge pages. A fresh page costs a page fault on first
// touch, and on a virtualised host a fault costs as much as filling the page hundreds of times
// over; huge pages take one fault per 2 MiB and keep a heap's blocks within reach of the TLB.
//
// Freed spans are kept and merged with free neighbours; a request takes the smallest free span
// that holds it. The pools and tables given back when a scene unloads are then the memory the next
// load fills, and reloading touches no new pages. The cache keeps what was in use at its peak: its
// pages are not returned to the system. Any thread.

#include <cstddef>

namespace PageCache
{
// The pool heaps take spans for requests of at least this many bytes; smaller ones stay on the
// system heap.
constexpr size_t kMinSpanBytes = 65536;

// A span of at least `bytes`, 4 KiB aligned; null when the system has no memory left.
void* Allocate(size_t bytes);
// Takes back a span of Allocate, with the byte count it was asked for.
void Free(void* span, size_t bytes);
} // namespace PageCache
