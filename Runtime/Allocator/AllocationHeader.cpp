/*
 * Restores a block's layout after reallocation, since the padding depends on the raw address.
 */
#include "Runtime/Allocator/AllocationHeader.h"

#include <cstring>

void* AllocationHeader::Reinit(void* raw, size_t oldPadding, size_t oldSize, size_t size, size_t alignment, int allocatorIdentifier)
{
    const size_t padding = GetPadding(raw, alignment);
    if (padding != oldPadding)
    {
        char* base = static_cast<char*>(raw) + kHeaderSize;
        // The ranges may overlap, and this precedes Init because its header or guard could
        // overwrite data not yet moved.
        memmove(base + padding, base + oldPadding, oldSize < size ? oldSize : size);
    }
    return Init(raw, size, alignment, allocatorIdentifier);
}
