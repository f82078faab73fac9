/*
 * Gives each thread its own allocator behind one shared object. A TLSAllocator takes a slot number
 * when it is constructed, and every thread that installs an allocator gets a table indexed by
 * those numbers. The size queries answer from the current allocator, or 0 when there is none.
 */
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"

#include <atomic>

namespace
{
// The calling thread's slot table; a plain pointer, so no thread-exit destructor is registered.
thread_local BaseAllocator** t_ThreadSlots = nullptr;
// Slot indices are handed out while the memory manager is set up, on the main thread.
std::atomic<int> gNextSlot{0};
} // namespace

TLSAllocator::TLSAllocator(const char* name) : BaseAllocator(name)
{
    const int slot = gNextSlot.fetch_add(1, std::memory_order_relaxed);
    // Once the slots run out the index is -1, for which lookups give null and installs do nothing.
    m_Slot = slot < kMaxTLSAllocators ? slot : -1;
}

BaseAllocator* TLSAllocator::GetThreadAllocator(int slot)
{
    BaseAllocator** slots = t_ThreadSlots;
    return (slots != nullptr && slot >= 0) ? slots[slot] : nullptr;
}

void TLSAllocator::SetThreadAllocator(int slot, BaseAllocator* allocator)
{
    if (slot >= 0 && (t_ThreadSlots != nullptr || EnsureThreadSlots()))
        t_ThreadSlots[slot] = allocator;
}

bool TLSAllocator::EnsureThreadSlots()
{
    // Zeroed memory, so a slot that was not set yet reads as null.
    if (t_ThreadSlots == nullptr)
        t_ThreadSlots = static_cast<BaseAllocator**>(CallocWithLabel(kMaxTLSAllocators, sizeof(BaseAllocator*), 16, kMemThread, kAllocateOptionNone, "", __LINE__));
    return t_ThreadSlots != nullptr;
}

void TLSAllocator::ReleaseThreadSlots()
{
    BaseAllocator** slots = t_ThreadSlots;
    // Cleared before the free, so a lookup made during that call finds no table rather than a
    // released one.
    t_ThreadSlots = nullptr;
    FreeWithLabel(slots, kMemThread);
}

void TLSAllocator::ThreadInitialize(BaseAllocator* allocator)
{
    // Unlike SetThreadAllocator, this keeps an allocator the thread already has.
    if (EnsureThreadSlots() && m_Slot >= 0 && t_ThreadSlots[m_Slot] == nullptr)
        t_ThreadSlots[m_Slot] = allocator;
}

size_t TLSAllocator::GetAllocatedMemorySize() const
{
    BaseAllocator* current = Current();
    return current != nullptr ? current->GetAllocatedMemorySize() : 0;
}

size_t TLSAllocator::GetAllocatorSizeTotalUsed() const
{
    BaseAllocator* current = Current();
    return current != nullptr ? current->GetAllocatorSizeTotalUsed() : 0;
}

size_t TLSAllocator::GetReservedSizeTotal() const
{
    BaseAllocator* current = Current();
    return current != nullptr ? current->GetReservedSizeTotal() : 0;
}
