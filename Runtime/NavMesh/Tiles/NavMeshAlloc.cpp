/*
 * Holds the current allocate and free functions in two static pointers that are replaced only as a
 * pair, so dtNavAlloc and dtNavFree stay matched as long as no swap happens while blocks are
 * alive.
 */
#include "Runtime/NavMesh/Tiles/NavMeshAlloc.h"

#include <cstdlib>

namespace
{
void* MallocBlock(size_t size)
{
    return malloc(size);
}
void FreeBlock(void* ptr)
{
    free(ptr);
}

dtNavAllocFunc s_Alloc = MallocBlock;
dtNavFreeFunc s_Free = FreeBlock;
}

void dtNavSetAllocator(dtNavAllocFunc allocFunc, dtNavFreeFunc freeFunc)
{
    if (allocFunc == nullptr || freeFunc == nullptr)
    {
        s_Alloc = MallocBlock;
        s_Free = FreeBlock;
        return;
    }
    s_Alloc = allocFunc;
    s_Free = freeFunc;
}

void* dtNavAlloc(size_t size)
{
    return s_Alloc(size);
}

void dtNavFree(void* ptr)
{
    // The null test sits here so that a bound free function never receives a null pointer.
    if (ptr != nullptr)
        s_Free(ptr);
}
