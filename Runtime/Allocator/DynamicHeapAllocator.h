#pragma once
// A heap on pools managed by the pool heap (tlsf.h), with a list of large blocks taken from the
// system directly. Requests below a quarter of the pool size come from pools; a pool is made on
// demand and given back as soon as its last block is freed. Blocks carry the allocation header
// (AllocationHeader.h). With locking on, every operation is serialised under the allocator's
// recursive mutex and any thread may call it.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"


template <class LLAllocator>
class DynamicHeapAllocator : public BaseAllocator
{
public:
    // splitSize: requests whose padded size is below it use the small-pool list (0: none do).
    DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    // True for any address inside a pool, and for the user pointer of a live large block.
    bool Contains(const void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool CheckIntegrity() override;
    void GetFreeBlockHistogram(int* counts, int binCount) override;
    void GetUsedBlockHistogram(int* counts, int binCount) override;
    size_t GetPtrSize(const void* pointer) const override;
    void* GetHeaderedBlock(void* pointer) const override { return pointer; }

    int GetPoolCount();
    int GetLargeAllocationCount();

private:
    struct PoolElement
    {
        PoolElement* previous;
        PoolElement* next;
        void* tlsf;
        char* memory;
        size_t size;
        int allocationCount;
        size_t allocationSize;
    };
    struct PoolList
    {
        PoolElement* front = nullptr;
        PoolElement* back = nullptr;
    };
    struct LargeAllocation
    {
        LargeAllocation* next;
        void* memory;
        void* user;
        size_t size;
    };

    void Lock();
    void Unlock();
    PoolElement* FindPoolContaining(const void* raw);
    // With the lock held.
    void ReleaseInPool(PoolElement* pool, void* pointer);
    void ReleaseLarge(LargeAllocation** link);
    PoolElement* MakePool(PoolList& list, size_t size);
    void DestroyPool(PoolList& list, PoolElement* pool);
    void MovePoolToFront(PoolList& list, PoolElement* pool);
    PoolList& ListOf(PoolElement* pool);
    void WalkUsedAndFreeBlocks(int* counts, int binCount, bool used);

    size_t m_SplitSize;
    PoolList m_SmallTLSFPools;
    PoolList m_LargeTLSFPools;
    Mutex m_Mutex;
    bool m_UseLocking;
    size_t m_PoolSize;
    LargeAllocation* m_FirstLargeAllocation = nullptr;
};

struct LowLevelAllocator;
extern template class DynamicHeapAllocator<LowLevelAllocator>;
