#include "Runtime/Allocator/LowLevelAllocator.h"

#include <cstdint>
#include <cstdlib>

namespace
{
constexpr size_t kPrefixSize = 16;

void* FromPrefix(void* block, size_t size)
{
    if (block == nullptr)
        return nullptr;
    *static_cast<uint32_t*>(block) = uint32_t(size);
    return static_cast<char*>(block) + kPrefixSize;
}
} // namespace

void* LowLevelAllocator::Malloc(size_t size)
{
    if (size > SIZE_MAX - kPrefixSize)
        return nullptr;
    return FromPrefix(malloc(size + kPrefixSize), size);
}

void* LowLevelAllocator::Calloc(size_t count, size_t size)
{
    size_t total;
    if (__builtin_mul_overflow(count, size, &total) || total > SIZE_MAX - kPrefixSize)
        return nullptr;
    return FromPrefix(calloc(1, total + kPrefixSize), total);
}

void* LowLevelAllocator::Realloc(void* pointer, size_t size)
{
    if (pointer == nullptr)
        return Malloc(size);
    if (size > SIZE_MAX - kPrefixSize)
        return nullptr;
    return FromPrefix(realloc(static_cast<char*>(pointer) - kPrefixSize, size + kPrefixSize), size);
}

void LowLevelAllocator::Free(void* pointer)
{
    if (pointer != nullptr)
        free(static_cast<char*>(pointer) - kPrefixSize);
}
