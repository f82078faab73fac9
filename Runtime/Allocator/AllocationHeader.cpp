#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/MemoryMacros.h"

#include <cstring>

size_t AllocationHeader::NormalizeAlignment(size_t alignment)
{
    if (alignment <= 1)
        return 1;
    if ((alignment & (alignment - 1)) == 0 || alignment > kMaxAllocationAlignment)
        return alignment;
    return size_t(1) << (64 - __builtin_clzll(alignment));
}

bool AllocationHeader::IsValidRequest(size_t size, size_t alignment)
{
    return size <= kMaxAllocationSize && alignment <= kMaxAllocationAlignment && (alignment & (alignment - 1)) == 0;
}

size_t AllocationHeader::GetPadding(const void* raw, size_t alignment)
{
    return (alignment - (reinterpret_cast<uintptr_t>(raw) + kHeaderSize) % alignment) % alignment;
}

void* AllocationHeader::Init(void* raw, size_t size, size_t alignment, int allocatorIdentifier)
{
    const size_t padding = GetPadding(raw, alignment);
    char* user = static_cast<char*>(raw) + padding + kHeaderSize;
    uint32_t* header = reinterpret_cast<uint32_t*>(user - kHeaderSize);
    if (padding != 0)
        header[-1] = uint32_t(padding);
    header[0] = uint32_t(size << 1) | (padding != 0 ? 1u : 0u);
    uint16_t* fields = reinterpret_cast<uint16_t*>(header + 1);
    fields[0] = uint16_t(allocatorIdentifier);
    fields[1] = uint16_t(kMagic + __builtin_ctzll(alignment));
    const uint32_t guard = kGuard;
    memcpy(user + size, &guard, sizeof(guard));
    return user;
}

void* AllocationHeader::Reinit(void* raw, size_t oldPadding, size_t oldSize, size_t size, size_t alignment, int allocatorIdentifier)
{
    const size_t padding = GetPadding(raw, alignment);
    if (padding != oldPadding)
    {
        char* base = static_cast<char*>(raw) + kHeaderSize;
        memmove(base + padding, base + oldPadding, oldSize < size ? oldSize : size);
    }
    return Init(raw, size, alignment, allocatorIdentifier);
}
