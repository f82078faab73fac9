#pragma once
// The animation runtime's allocator interface: every blob record is made through one of these, handed
// in by the caller; the runtime keeps no global allocator.

#include <cstddef>
#include <cstdint>

namespace vorrant
{
namespace memory
{
class Allocator
{
public:
    // The address rounded up to alignment (a power of two).
    virtual void* Align(void* address, size_t alignment)
    {
        const uintptr_t a = reinterpret_cast<uintptr_t>(address);
        return reinterpret_cast<void*>(a + ((uintptr_t(0) - a) & (alignment - 1)));
    }
    // Null when the memory cannot be had.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* address) = 0;
    // Statistics hook called before every Allocate by the blob code.
    virtual void RecordAllocation(size_t size, size_t count, size_t alignment, const char* typeName, const char* file, int line) = 0;

    void TrackAllocation(size_t size, size_t count, size_t alignment, const char* typeName, const char* file, int line)
    {
        RecordAllocation(size, count, alignment, typeName, file, line);
    }

protected:
    // Allocators are owned by what embeds them, never deleted through the interface.
    ~Allocator() = default;
};
} // namespace memory
} // namespace vorrant
