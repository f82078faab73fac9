// The program's global operator new and delete allocate through the memory manager under the
// label "NewDelete". Sanitizer builds keep the system's own (ILVAR_NO_ALLOCATOR_REPLACEMENT).
#if !defined(ILVAR_NO_ALLOCATOR_REPLACEMENT)

#include "Runtime/Allocator/MemoryManager.h"

#include <cstdlib>
#include <new>

namespace
{
void* NewWithLabel(size_t size, size_t alignment, const char* file)
{
    // Every block has a distinct address, so a request of 0 bytes gets 4.
    if (size == 0)
        size = 4;
    return GetMemoryManager().Allocate(size, alignment, kMemNewDelete, kAllocateOptionNone, file, 0);
}

// The throwing forms may not return null, and engine code does not throw: after the
// out-of-memory report the program stops.
void* NewOrAbort(size_t size, size_t alignment, const char* file)
{
    void* pointer = NewWithLabel(size, alignment, file);
    if (pointer == nullptr)
        abort();
    return pointer;
}

void DeleteWithLabel(void* pointer) { GetMemoryManager().Deallocate(pointer, kMemNewDelete); }
// The sized forms pass on the size the block was asked for with.
void DeleteWithLabel(void* pointer, size_t size) { GetMemoryManager().Deallocate(pointer, kMemNewDelete, size); }
} // namespace

void* operator new(size_t size) { return NewOrAbort(size, 16, "Overloaded New"); }
void* operator new[](size_t size) { return NewOrAbort(size, 16, "Overloaded New[]"); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return NewWithLabel(size, 16, "Overloaded New"); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return NewWithLabel(size, 16, "Overloaded New[]"); }
void* operator new(size_t size, std::align_val_t alignment) { return NewOrAbort(size, size_t(alignment), "Overloaded New"); }
void* operator new[](size_t size, std::align_val_t alignment) { return NewOrAbort(size, size_t(alignment), "Overloaded New[]"); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return NewWithLabel(size, size_t(alignment), "Overloaded New"); }
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return NewWithLabel(size, size_t(alignment), "Overloaded New[]"); }

void operator delete(void* pointer) noexcept { DeleteWithLabel(pointer); }
void operator delete[](void* pointer) noexcept { DeleteWithLabel(pointer); }
void operator delete(void* pointer, size_t size) noexcept { DeleteWithLabel(pointer, size); }
void operator delete[](void* pointer, size_t size) noexcept { DeleteWithLabel(pointer, size); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { DeleteWithLabel(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { DeleteWithLabel(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { DeleteWithLabel(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { DeleteWithLabel(pointer); }
void operator delete(void* pointer, size_t, std::align_val_t) noexcept { DeleteWithLabel(pointer); }
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept { DeleteWithLabel(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { DeleteWithLabel(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { DeleteWithLabel(pointer); }

#endif
