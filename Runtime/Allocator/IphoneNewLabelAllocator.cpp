#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace
{
// What malloc guarantees on this host.
constexpr size_t kSystemAlignment = 16;
} // namespace

IphoneNewLabelAllocator::IphoneNewLabelAllocator() : BaseAllocator("IOS new_delete") {}

IphoneNewLabelAllocator::~IphoneNewLabelAllocator() = default;

bool IphoneNewLabelAllocator::Track(void* pointer)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Blocks.Add(pointer, m_TableBytes);
}

void IphoneNewLabelAllocator::Untrack(void* pointer)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Blocks.Remove(pointer, m_TableBytes);
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    void* pointer = nullptr;
    if (alignment <= kSystemAlignment)
        pointer = malloc(size);
    else if (posix_memalign(&pointer, alignment, size) != 0)
        pointer = nullptr;
    if (pointer != nullptr && !Track(pointer))
    {
        free(pointer);
        pointer = nullptr;
    }
    return pointer;
}

void* IphoneNewLabelAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (alignment > kSystemAlignment)
    {
        // realloc keeps only the system alignment: move by hand.
        void* moved = Allocate(size, alignment);
        if (moved == nullptr)
            return nullptr;
        const size_t oldSize = malloc_usable_size(pointer);
        memcpy(moved, pointer, oldSize < size ? oldSize : size);
        Deallocate(pointer);
        return moved;
    }
    // Out of the record before realloc runs: once the address is given back, another thread's
    // allocation may get it and must be able to record it.
    Untrack(pointer);
    // realloc of 0 bytes would free the block: a block of 1 byte is kept instead.
    void* moved = realloc(pointer, size != 0 ? size : 1);
    // Tracking can fail only when a table cannot be had (the system heap is exhausted): the block
    // is then unrecorded, and a later free of it is reported as unowned instead of corrupting.
    Track(moved != nullptr ? moved : pointer);
    return moved;
}

void IphoneNewLabelAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    Untrack(pointer);
    free(pointer);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* pointer)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!m_Blocks.Remove(pointer, m_TableBytes))
            return false;
    }
    free(pointer);
    return true;
}

bool IphoneNewLabelAllocator::TryDeallocateSized(void* pointer, size_t size)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!m_Blocks.Remove(pointer, m_TableBytes))
            return false;
    }
    if (size <= LowLevelAllocator::kSoonLimit)
        LowLevelAllocator::FreeSystemBlockSoon(pointer);
    else
        free(pointer);
    return true;
}

void IphoneNewLabelAllocator::PrefetchRecord(const void* pointer)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Blocks.Prefetch(pointer);
}

bool IphoneNewLabelAllocator::Contains(const void* pointer)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Blocks.Contains(pointer);
}

size_t IphoneNewLabelAllocator::GetSystemBlockSize(const void* pointer) const
{
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!m_Blocks.Contains(pointer))
            return 0;
    }
    return malloc_usable_size(const_cast<void*>(pointer));
}
