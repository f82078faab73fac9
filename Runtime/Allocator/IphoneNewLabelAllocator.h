#pragma once
// The plain system heap, for the global operator new and delete. It keeps its own exact record of
// the blocks it made (the system heap cannot be asked safely about a pointer it did not hand out),
// so Contains is true only for the start of a live block of this allocator. No statistics. Small
// blocks of the system's alignment come from the small-block heap (SmallBlockHeap.h).

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/PointerSet.h"
#include "Runtime/Threads/SpinLock.h"


class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    IphoneNewLabelAllocator();
    ~IphoneNewLabelAllocator() override;

    // Alignments up to 16 are the system heap's own; larger ones are honoured.
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool Contains(const void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    // A small block goes back to the system heap with the thread's next few.
    bool TryDeallocateSized(void* pointer, size_t size) override;
    void PrefetchRecord(const void* pointer) override;
    // The system heap's usable size: the bytes a move to another allocator may copy.
    size_t GetPtrSize(const void* pointer) const override { return GetSystemBlockSize(pointer); }

    // The system heap's size of one of this allocator's blocks; 0 for any other pointer.
    virtual size_t GetSystemBlockSize(const void* pointer) const;

private:
    bool Track(void* pointer);
    void Untrack(void* pointer);

    // The record is held under a spin lock: each use is one table update or test.
    PointerSet m_Blocks;
    size_t m_TableBytes = 0;
    mutable SpinLock m_Lock;
};
