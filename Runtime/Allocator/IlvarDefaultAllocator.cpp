/*
 * Serves blocks from the low-level heap with a header in front and records each user pointer in a
 * set under a spin lock. Allocate registers a block only after its header is written, and both
 * ways of freeing meet in Release, which unregisters before the memory goes back. Reallocate
 * unregisters, resizes and registers again. The size, alignment and raw address needed later are
 * read back from the header.
 */
#include "Runtime/Allocator/IlvarDefaultAllocator.h"
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/LowLevelAllocator.h"

namespace
{
// A normalized alignment of 8 becomes 16, while 64 stays 64. Allocate and Reallocate both go
// through here, so each user pointer fits the set's granules.
size_t EffectiveAlignment(size_t alignment)
{
    alignment = AllocationHeader::NormalizeAlignment(alignment);
    return alignment < 16 ? 16 : alignment;
}
} // namespace

template <class LLAllocator>
IlvarDefaultAllocator<LLAllocator>::IlvarDefaultAllocator(const char* name) : BaseAllocator(name)
{
}

template <class LLAllocator>
IlvarDefaultAllocator<LLAllocator>::~IlvarDefaultAllocator() = default;

template <class LLAllocator>
void* IlvarDefaultAllocator<LLAllocator>::Allocate(size_t size, size_t alignment)
{
    alignment = EffectiveAlignment(alignment);
    // Tested before size + overhead is formed, so a refused size never reaches that sum.
    if (!AllocationHeader::IsValidRequest(size, alignment))
        return nullptr;
    const size_t overhead = AllocationHeader::GetOverhead(alignment);
    void* raw = LLAllocator::Malloc(size + overhead);
    if (raw == nullptr)
        return nullptr;
    void* user = AllocationHeader::Init(raw, size, alignment, m_AllocatorIdentifier);
    {
        SpinLock::AutoLock lock(m_Lock);
        // The statistics change only once the pointer is recorded, so the failure path below has
        // just the raw block to undo.
        if (m_PointerSet.Add(user, m_BookKeepingMemoryUsage))
        {
            RegisterAllocationData(size, overhead);
            m_TotalReservedMemory += size + overhead;
            return user;
        }
    }
    LLAllocator::Free(raw);
    return nullptr;
}

// Remove stands first in the condition and so runs in both modes; onlyIfOwned decides only whether
// a miss ends the call.
template <class LLAllocator>
bool IlvarDefaultAllocator<LLAllocator>::Release(void* pointer, bool onlyIfOwned)
{
    void* raw;
    size_t size;
    {
        SpinLock::AutoLock lock(m_Lock);
        // The header of a pointer that is not ours is never read.
        if (!m_PointerSet.Remove(pointer, m_BookKeepingMemoryUsage) && onlyIfOwned)
            return false;
        size = AllocationHeader::GetSize(pointer);
        const size_t overhead = AllocationHeader::GetOverhead(AllocationHeader::GetAlignment(pointer));
        raw = AllocationHeader::GetRaw(pointer);
        RegisterDeallocationData(size, overhead);
        m_TotalReservedMemory -= size + overhead;
        // From here size is the full amount once asked of Malloc, which is what FreeSoon compares
        // with its limit. With an overhead of 48, a 900-byte block passes 948 and may wait, since
        // the limit is 1024 - 16 = 1008; a 1000-byte one passes 1048 and goes back at once.
        size += overhead;
    }
    LLAllocator::FreeSoon(raw, size);
    return true;
}

template <class LLAllocator>
void IlvarDefaultAllocator<LLAllocator>::Deallocate(void* pointer)
{
    if (pointer != nullptr)
        Release(pointer, false);
}

template <class LLAllocator>
bool IlvarDefaultAllocator<LLAllocator>::TryDeallocate(void* pointer)
{
    return Release(pointer, true);
}

template <class LLAllocator>
void* IlvarDefaultAllocator<LLAllocator>::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    const AllocationHeader::Reallocation block = AllocationHeader::BeginReallocation(pointer, EffectiveAlignment(alignment));
    // A refused request returns before the set or the statistics change, so the old block stays
    // registered.
    if (!AllocationHeader::IsValidRequest(size, block.alignment))
        return nullptr;
    const size_t oldOverhead = AllocationHeader::GetOverhead(block.oldAlignment);
    const size_t overhead = AllocationHeader::GetOverhead(block.alignment);
    // Taken out of the set first: once realloc runs, another thread's allocation may get the old
    // address and must find it unregistered.
    {
        SpinLock::AutoLock lock(m_Lock);
        m_PointerSet.Remove(pointer, m_BookKeepingMemoryUsage);
    }
    // Until the lock is taken again, Contains answers false for this block while the statistics
    // still count its old size.
    void* raw = LLAllocator::Realloc(AllocationHeader::GetRaw(pointer), size + overhead);
    void* user = raw != nullptr ? AllocationHeader::Reinit(raw, block.oldPadding, block.oldSize, size, block.alignment, m_AllocatorIdentifier) : nullptr;
    SpinLock::AutoLock lock(m_Lock);
    // Adding can fail only when a table cannot be had (the system heap is exhausted): the block is
    // then untracked, and a later free of it is reported as unowned instead of corrupting anything.
    if (user == nullptr)
    {
        // A failed Realloc leaves the old block in place, so it is recorded again; its statistics
        // were never taken off.
        m_PointerSet.Add(pointer, m_BookKeepingMemoryUsage);
        return nullptr;
    }
    RegisterDeallocationData(block.oldSize, oldOverhead);
    m_TotalReservedMemory -= block.oldSize + oldOverhead;
    if (m_PointerSet.Add(user, m_BookKeepingMemoryUsage))
    {
        RegisterAllocationData(size, overhead);
        m_TotalReservedMemory += size + overhead;
    }
    return user;
}

template <class LLAllocator>
void IlvarDefaultAllocator<LLAllocator>::PrefetchRecord(const void* pointer)
{
    // Under the lock all the same: a removal elsewhere may give a table back meanwhile.
    SpinLock::AutoLock lock(m_Lock);
    m_PointerSet.Prefetch(pointer);
}

template <class LLAllocator>
bool IlvarDefaultAllocator<LLAllocator>::Contains(const void* pointer)
{
    SpinLock::AutoLock lock(m_Lock);
    return m_PointerSet.Contains(pointer);
}

template <class LLAllocator>
size_t IlvarDefaultAllocator<LLAllocator>::GetPtrSize(const void* pointer) const
{
    // Reads the header without a lock or a lookup, so the pointer must be a live block of this
    // allocator.
    return AllocationHeader::GetSize(pointer);
}

// The member definitions exist only in this source, so a further LLAllocator type needs its own
// instantiation here.
template class IlvarDefaultAllocator<LowLevelAllocator>;
