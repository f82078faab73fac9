#pragma once
// The two process-wide allocation hooks every block of the navigation library goes through.
// Until a program binds them they use malloc and free. Bind them before the first mesh is made and
// never while blocks taken from the old pair are still alive.

#include <cstddef>

typedef void* (*dtNavAllocFunc)(size_t size);
typedef void (*dtNavFreeFunc)(void* ptr);

// Null for either restores malloc and free for both.
void dtNavSetAllocator(dtNavAllocFunc allocFunc, dtNavFreeFunc freeFunc);

// Size in bytes; a block aligned for any record of the library, or null.
void* dtNavAlloc(size_t size);
// A null pointer is ignored.
void dtNavFree(void* ptr);
