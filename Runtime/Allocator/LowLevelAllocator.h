#pragma once
// The system-heap layer under the template allocators. Every block carries a 16-byte prefix whose
// first 32-bit word holds the requested size, so user pointers keep the system's 16-byte alignment.

#include <cstddef>

struct LowLevelAllocator
{
    static void* Malloc(size_t size);
    // count * size bytes, all zeroed (prefix included); null when the product overflows.
    static void* Calloc(size_t count, size_t size);
    static void* Realloc(void* pointer, size_t size);
    static void Free(void* pointer);
};
