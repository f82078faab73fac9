#pragma once
// A heap on pools managed by the pool heap (tlsf.h), with a list of large blocks taken from the
// system directly. Requests below a quarter of the pool size come from pools; a pool is made on
// demand and given back as soon as its last block is freed. Blocks carry the allocation header
// (AllocationHeader.h). With locking on, every operation is serialised under the allocator's
// recursive mutex and any thread may call it.
//
// Finding a block's owner does not walk the lists: pools are indexed by address (a sorted array,
// binary search) and large blocks by user pointer (an open-addressed table). Both indexes live in
// system memory (LLAllocator), never in the engine's heaps.
//
// A block freed in a pool is handed to the pool heap when the pool heap is next consulted (an
// allocation, a resize, a walk), all of the pool's freed blocks in the order they were freed: the
// pool heap then answers exactly as if each had been released at once. A pool whose last block is
// freed is given back without them. Freeing many objects in no particular order thus costs no
// merging with neighbours scattered over the pools.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>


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
    // The statistics count every free made so far (waiting ones are booked first).
    size_t GetAllocatedMemorySize() const override;
    size_t GetAllocatorSizeTotalUsed() const override;
    size_t GetOverheadSize() const override;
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
        bool small;  // in the small-pool list
        // Raw blocks freed but not yet released to the pool heap, newest first, linked through
        // their first bytes.
        void* newestFreed;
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
        LargeAllocation* previous;  // unlinking does not search the list
    };

    void Lock();
    void Unlock();
    PoolElement* FindPoolContaining(const void* raw);
    LargeAllocation* FindLarge(const void* user) const;
    // Index upkeep, with the mutex held; false when the index could not grow (nothing changed).
    bool IndexPool(PoolElement* pool);
    void UnindexPool(PoolElement* pool);
    bool IndexLarge(LargeAllocation* large);
    void UnindexLarge(LargeAllocation* large);
    size_t LargeSlot(const void* user) const;
    // With the lock held.
    void ReleaseInPool(PoolElement* pool, void* pointer);
    // Books a freed pool block's size and overhead and links it into its pool's held-back frees.
    void HoldFree(PoolElement* pool, void* pointer);
    // Holds every waiting free, oldest first; before anything reads the statistics or a pool's
    // held-back frees. With the lock held. Inline: every allocation asks, mostly for nothing.
    void SettlePendingFrees()
    {
        if (m_PendingCount != 0)
            HoldPendingFrees();
    }
    void HoldPendingFrees();
    void SettlePendingFreesLocked() const;
    // Hands the pool's freed blocks to its pool heap; before any other use of the pool heap.
    void ApplyFrees(PoolElement* pool);
    void* AllocateInPool(PoolElement* pool, size_t needed);
    void ReleaseLarge(LargeAllocation* large);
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
    int m_LargeAllocationCount = 0;
    // Every pool, by ascending memory address; its address and size are kept in the entry so that
    // a search reads only the index.
    struct PoolIndexEntry
    {
        uintptr_t start;
        size_t size;
        PoolElement* pool;
    };
    PoolIndexEntry* m_PoolIndex = nullptr;
    size_t m_PoolIndexCount = 0;
    size_t m_PoolIndexCapacity = 0;
    // The pool the last search found (empty: none): an object and the blocks it owns mostly lie
    // in one pool and are freed one after the other.
    PoolIndexEntry m_LastFoundPool = {0, 0, nullptr};
    // Searches remembered by the address's 1 MiB granule, direct-mapped: the index range of the
    // pools that can hold an address of the granule (those starting in it, and the last one before
    // it). Frees in no particular order over many pools then read one entry and one or two pool
    // entries instead of a dozen steps of binary search. An entry counts only while its generation
    // is the index's: every change of the index starts a new one. Both kept only with locking on,
    // like the remembered pool.
    // With locking on, a free in a pool is counted at once but its block is read (its header,
    // for the statistics) only kPendingFrees frees later, its header fetched meanwhile: frees of
    // blocks out of the cache then overlap instead of each waiting for its own. Oldest first from
    // m_PendingFirst, a ring.
    static constexpr size_t kPendingFrees = 16;
    struct PendingFree
    {
        PoolElement* pool;
        void* pointer;
    };
    PendingFree m_PendingFrees[kPendingFrees] = {};
    size_t m_PendingFirst = 0;
    size_t m_PendingCount = 0;

    static constexpr int kGranuleBits = 20;
    static constexpr size_t kGranuleCacheSize = 512;
    struct GranuleCacheEntry
    {
        uintptr_t granule;
        uint32_t first;
        uint32_t end;
        uint64_t generation;
    };
    PoolElement* FindPoolInGranuleCache(uintptr_t address);
    GranuleCacheEntry m_GranuleCache[kGranuleCacheSize] = {};
    uint64_t m_PoolIndexGeneration = 1;
    // Large records by user pointer: a power-of-two table, linear probing, null for empty.
    LargeAllocation** m_LargeIndex = nullptr;
    size_t m_LargeIndexCapacity = 0;
};

struct LowLevelAllocator;
extern template class DynamicHeapAllocator<LowLevelAllocator>;
