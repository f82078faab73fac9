#pragma once
// The general heap on the system allocator: a header before and a guard after every block
// (AllocationHeader.h) and an exact set of its live blocks, so Contains is true only for a block's
// user pointer. Statistics and the set are guarded by the allocator's lock, a spin lock: it is held
// for a few table updates, and the system heap is called outside it. Any thread.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/PointerSet.h"
#include "Runtime/Threads/SpinLock.h"


template <class LLAllocator>
class IlvarDefaultAllocator : public BaseAllocator
{
public:
    explicit IlvarDefaultAllocator(const char* name);
    ~IlvarDefaultAllocator() override;

    // Alignments below 16 are raised to 16: the pointer set records 16-byte granules.
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool Contains(const void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    void PrefetchRecord(const void* pointer) override;
    size_t GetPtrSize(const void* pointer) const override;
    void* GetHeaderedBlock(void* pointer) const override { return pointer; }

private:
    bool Release(void* pointer, bool onlyIfOwned);

    PointerSet m_PointerSet;
    SpinLock m_Lock;
};

struct LowLevelAllocator;
extern template class IlvarDefaultAllocator<LowLevelAllocator>;
