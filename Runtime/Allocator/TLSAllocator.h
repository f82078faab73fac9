#pragma once
// Routes each call to the calling thread's own allocator. Every thread has a table of 10 slots
// (made on demand under the label "Thread", freed by the thread's clean-up); each TLSAllocator
// object owns one slot index. Callers check IsAssigned before forwarding calls.

#include "Runtime/Allocator/BaseAllocator.h"

class TLSAllocator : public BaseAllocator
{
public:
    static constexpr int kMaxTLSAllocators = 10;

    // Null (and no slot) once 10 routers exist: such a router is never assigned.
    explicit TLSAllocator(const char* name);

    void* Allocate(size_t size, size_t alignment) override { return Current()->Allocate(size, alignment); }
    void* Reallocate(void* pointer, size_t size, size_t alignment) override { return Current()->Reallocate(pointer, size, alignment); }
    void Deallocate(void* pointer) override { Current()->Deallocate(pointer); }
    bool Contains(const void* pointer) override { return Current()->Contains(pointer); }
    bool IsAssigned() const override { return GetThreadAllocator(m_Slot) != nullptr; }

    size_t GetAllocatedMemorySize() const override;
    size_t GetAllocatorSizeTotalUsed() const override;
    size_t GetReservedSizeTotal() const override;
    size_t GetPtrSize(const void* pointer) const override { return Current()->GetPtrSize(pointer); }
    void* GetHeaderedBlock(void* pointer) const override { return Current()->GetHeaderedBlock(pointer); }

    // Installs the allocator for the calling thread unless one is installed already.
    void ThreadInitialize(BaseAllocator* allocator) override;

    int GetSlot() const { return m_Slot; }
    // The calling thread's allocator in a slot, or null.
    static BaseAllocator* GetThreadAllocator(int slot);
    static void SetThreadAllocator(int slot, BaseAllocator* allocator);
    static bool EnsureThreadSlots();
    static void ReleaseThreadSlots();

private:
    BaseAllocator* Current() const { return GetThreadAllocator(m_Slot); }

    int m_Slot;
};
