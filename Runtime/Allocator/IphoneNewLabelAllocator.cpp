#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/SmallBlockHeap.h"

#include <cstdlib>
#include <cstring>

namespace
{
// What malloc guarantees on this host.
constexpr size_t kSystemAlignment = 16;
} // namespace

IphoneNewLabelAllocator::IphoneNewLabelAllocator() : BaseAllocator("IOS new_delete") {}

IphoneNewLabelAllocator::~IphoneNewLabelAllocator() = default;

bool IphoneNewLabelAllocator::Track(void* pointer)
{
    SpinLock::AutoLock lock(m_Lock);
    return m_Blocks.Add(pointer, m_TableBytes);
}

void IphoneNewLabelAllocator::Untrack(void* pointer)
{
    SpinLock::AutoLock lock(m_Lock);
    m_Blocks.Remove(pointer, m_TableBytes);
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    void* pointer = nullptr;
    if (alignment <= kSystemAlignment)
        pointer = LowLevelAllocator::MallocSystemBlock(size);
    else if (posix_memalign(&pointer, alignment, size) != 0)
        pointer = nullptr;
    if (pointer != nullptr && !Track(pointer))
    {
        LowLevelAllocator::FreeSystemBlock(pointer);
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
        const size_t oldSize = LowLevelAllocator::SystemBlockSize(pointer);
        memcpy(moved, pointer, oldSize < size ? oldSize : size);
        Deallocate(pointer);
        return moved;
    }
    // Out of the record before realloc runs: once the address is given back, another thread's
    // allocation may get it and must be able to record it.
    Untrack(pointer);
    void* moved;
    if (SmallBlockHeap::Owns(pointer))
    {
        // A small block keeps its place while the size fits its class; else the bytes move.
        const size_t oldSize = SmallBlockHeap::BlockSize(pointer);
        moved = size <= oldSize ? pointer : LowLevelAllocator::MallocSystemBlock(size);
        if (moved != nullptr && moved != pointer)
        {
            memcpy(moved, pointer, oldSize);
            SmallBlockHeap::Free(pointer);
        }
    }
    else
    {
        // realloc of 0 bytes would free the block: a block of 1 byte is kept instead.
        moved = realloc(pointer, size != 0 ? size : 1);
    }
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
    LowLevelAllocator::FreeSystemBlock(pointer);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* pointer)
{
    {
        SpinLock::AutoLock lock(m_Lock);
        if (!m_Blocks.Remove(pointer, m_TableBytes))
            return false;
    }
    LowLevelAllocator::FreeSystemBlock(pointer);
    return true;
}

bool IphoneNewLabelAllocator::TryDeallocateSized(void* pointer, size_t size)
{
    {
        SpinLock::AutoLock lock(m_Lock);
        if (!m_Blocks.Remove(pointer, m_TableBytes))
            return false;
    }
    if (size <= LowLevelAllocator::kSoonLimit)
        LowLevelAllocator::FreeSystemBlockSoon(pointer);
    else
        LowLevelAllocator::FreeSystemBlock(pointer);
    return true;
}

void IphoneNewLabelAllocator::PrefetchRecord(const void* pointer)
{
    SpinLock::AutoLock lock(m_Lock);
    m_Blocks.Prefetch(pointer);
}

bool IphoneNewLabelAllocator::Contains(const void* pointer)
{
    SpinLock::AutoLock lock(m_Lock);
    return m_Blocks.Contains(pointer);
}

size_t IphoneNewLabelAllocator::GetSystemBlockSize(const void* pointer) const
{
    {
        SpinLock::AutoLock lock(m_Lock);
        if (!m_Blocks.Contains(pointer))
            return 0;
    }
    return LowLevelAllocator::SystemBlockSize(const_cast<void*>(pointer));
}
