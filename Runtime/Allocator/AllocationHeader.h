#pragma once
// The header and guard around every block of the default and dynamic-heap allocators. A raw block
// of size + alignment + 11 bytes is laid out as: P bytes of padding (the 32-bit word just below the
// header holds P when P is not 0), the 8-byte header, the user block, and the 32-bit guard.
// Header, in address order: a 32-bit word (size << 1) | (1 when P is not 0); the owning allocator's
// identifier (low 16 bits); 0xDFA0 + log2(alignment). Raw blocks are 4-byte aligned, so P is a
// multiple of 4 and the padding word always fits.

#include "Runtime/Allocator/MemoryMacros.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

struct AllocationHeader
{
    static constexpr size_t kHeaderSize = 8;
    static constexpr uint32_t kGuard = 0xFDFDFDFD;
    static constexpr uint16_t kMagic = 0xDFA0;

    // Bytes a block needs beyond its size; also the overhead booked per block.
    static size_t GetOverhead(size_t alignment) { return alignment + 11; }
    // A power of two, at least 1: the allocators take any value and round it up. (Every allocation
    // passes through these: they are inline.)
    static size_t NormalizeAlignment(size_t alignment)
    {
        if (alignment <= 1)
            return 1;
        if ((alignment & (alignment - 1)) == 0 || alignment > kMaxAllocationAlignment)
            return alignment;
        return size_t(1) << (64 - __builtin_clzll(alignment));
    }
    // False when size + overhead cannot be represented (the header word holds size << 1).
    static bool IsValidRequest(size_t size, size_t alignment)
    {
        return size <= kMaxAllocationSize && alignment <= kMaxAllocationAlignment && (alignment & (alignment - 1)) == 0;
    }

    static size_t GetPadding(const void* raw, size_t alignment)
    {
        const uintptr_t start = reinterpret_cast<uintptr_t>(raw) + kHeaderSize;
        // A power of two, as every alignment that reaches a block is, needs no division.
        if ((alignment & (alignment - 1)) == 0)
            return size_t(-start) & (alignment - 1);
        return (alignment - start % alignment) % alignment;
    }
    // Writes padding word, header and guard into raw; returns the user pointer.
    static void* Init(void* raw, size_t size, size_t alignment, int allocatorIdentifier)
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
    // After the raw block moved or was resized: moves min(oldSize, size) bytes from the old padding
    // offset to the new one when they differ, then writes a fresh header and guard.
    static void* Reinit(void* raw, size_t oldPadding, size_t oldSize, size_t size, size_t alignment, int allocatorIdentifier);

    // What reallocating a block needs of it. The data sits at the old padding offset, so the raw
    // block must keep room for it: the alignment never drops below the block's own.
    struct Reallocation
    {
        size_t oldSize;
        size_t oldPadding;
        size_t oldAlignment;
        size_t alignment;
    };
    static Reallocation BeginReallocation(const void* user, size_t alignment)
    {
        const size_t oldAlignment = GetAlignment(user);
        return {GetSize(user), GetPadding(user), oldAlignment, alignment < oldAlignment ? oldAlignment : alignment};
    }

    static size_t GetSize(const void* user) { return Word(user) >> 1; }
    static size_t GetPadding(const void* user) { return (Word(user) & 1) ? static_cast<const uint32_t*>(user)[-3] : 0; }
    static size_t GetAlignment(const void* user) { return size_t(1) << (static_cast<const uint16_t*>(user)[-1] - kMagic); }
    static void* GetRaw(const void* user) { return const_cast<char*>(static_cast<const char*>(user)) - kHeaderSize - GetPadding(user); }

private:
    static uint32_t Word(const void* user) { return static_cast<const uint32_t*>(user)[-2]; }
};
