/*
 * Hands out memory blocks from two lists of pools, one for small and one for larger requests, and
 * gives a block its own system allocation when no pool can serve it. A block carries a header just
 * before the user pointer, from which its size and alignment are read back on free. Allocation
 * tries the front pool, then the others, then a new pool, then a large block. Freeing finds the
 * owning pool by address and only queues the block: waiting frees move to a per-pool list, which
 * is released into the pool heap before that heap is next used.
 */
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/PageCache.h"
#include "Runtime/Allocator/tlsf.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
// The pool sizes the pool heap accepts.
constexpr size_t kMinPoolBytes = 3208;
constexpr size_t kMaxPoolBytes = 1073745020;

// Rounds a padded request up to the pool heap's size class, so that a pool's answer does not
// depend on which list the free block sits in.
size_t RoundToSizeClass(size_t needed)
{
    // Up to 32 bytes nothing is rounded, and above that b is at least 5, so the shift below cannot
    // go negative.
    if (needed <= 32)
        return needed;
    // There are 32 steps between one power of two and the next. For 1000, b is 9 and round is 15,
    // so the result is 1008; for 33 to 63, round is 0 and the size stays as it is.
    const int b = 63 - __builtin_clzll(needed);
    const size_t round = (size_t(1) << (b - 5)) - 1;
    return (needed + round) & ~round;
}

// Pool memory and large blocks: requests of a span or more come from the page cache, which keeps
// them on huge pages and hands freed pages to the next request; smaller ones from the system heap.
template <class LLAllocator>
char* AllocateMemory(size_t bytes)
{
    return static_cast<char*>(bytes >= PageCache::kMinSpanBytes ? PageCache::Allocate(bytes) : LLAllocator::Malloc(bytes));
}

// `bytes` must be the same count that was passed to AllocateMemory: it alone decides which source
// gets the memory back, and a different count could send it to the wrong one.
template <class LLAllocator>
void FreeMemory(void* memory, size_t bytes)
{
    if (bytes >= PageCache::kMinSpanBytes)
        PageCache::Free(memory, bytes);
    else
        LLAllocator::Free(memory);
}

// The raw bytes a block of this size and alignment takes: what Allocate asks its source for.
size_t RawBytes(size_t size, size_t alignment)
{
    // The rounding is part of the result, so it also decides between page cache and system heap.
    // The statistics book only size and overhead, not the rounding.
    return RoundToSizeClass(size + AllocationHeader::GetOverhead(alignment));
}

// The same for a live block, from its header.
size_t RawBytesOf(const void* user)
{
    // Recomputes the count instead of storing it. This works because the header keeps the size and
    // alignment the block was made with, and it must be called while the block's memory is still
    // there.
    return RawBytes(AllocationHeader::GetSize(user), AllocationHeader::GetAlignment(user));
}

// Bin n counts sizes from 2^n up to just below 2^(n+1), and the last bin also takes everything
// larger. A size of 1000 goes to bin 9, or to bin 7 when there are 8 bins. Zero is handled apart
// because __builtin_clzll is undefined for it. binCount must be at least 1, otherwise the result
// is negative.
int Log2Bin(size_t size, int binCount)
{
    const int bin = size == 0 ? 0 : 63 - __builtin_clzll(size);
    return bin < binCount - 1 ? bin : binCount - 1;
}

// Passed through the pool heap's block walk as its user pointer; `used` selects whether occupied
// or free blocks are counted.
struct HistogramArgs
{
    int* counts;
    int binCount;
    bool used;
};

void HistogramWalker(void*, size_t size, int used, void* user)
{
    HistogramArgs& args = *static_cast<HistogramArgs*>(user);
    if ((used != 0) == args.used)
        ++args.counts[Log2Bin(size, args.binCount)];
}
} // namespace

template <class LLAllocator>
DynamicHeapAllocator<LLAllocator>::DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking, const char* name)
    : BaseAllocator(name), m_SplitSize(splitSize), m_UseLocking(useLocking), m_PoolSize(poolSize)
{
}

// Releases everything still held, including blocks that were never freed. Pools go first, since
// DestroyPool still edits the pool index, and the two index arrays go last.
template <class LLAllocator>
DynamicHeapAllocator<LLAllocator>::~DynamicHeapAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    for (PoolList* list : {&m_SmallTLSFPools, &m_LargeTLSFPools})
        while (list->front != nullptr)
            DestroyPool(*list, list->front);
    while (m_FirstLargeAllocation != nullptr)
    {
        LargeAllocation* large = m_FirstLargeAllocation;
        m_FirstLargeAllocation = large->next;
        // The byte count is read from the header inside the block, so it is worked out before the
        // memory goes; the record that points to the memory is freed after it.
        FreeMemory<LLAllocator>(large->memory, RawBytesOf(large->user));
        LLAllocator::Free(large);
    }
    LLAllocator::Free(m_PoolIndex);
    LLAllocator::Free(m_LargeIndex);
}

// Inserts the pool into an array sorted by start address, which the binary searches depend on. The
// array starts at 16 entries and doubles when full, so the 17th pool grows it to 32. When growing
// fails, the old array is left untouched and the pool is not indexed. Callers hold the mutex.
template <class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::IndexPool(PoolElement* pool)
{
    if (m_PoolIndexCount == m_PoolIndexCapacity)
    {
        const size_t capacity = m_PoolIndexCapacity == 0 ? 16 : 2 * m_PoolIndexCapacity;
        PoolIndexEntry* grown = static_cast<PoolIndexEntry*>(LLAllocator::Malloc(capacity * sizeof(PoolIndexEntry)));
        if (grown == nullptr)
            return false;
        if (m_PoolIndexCount != 0)
            memcpy(grown, m_PoolIndex, m_PoolIndexCount * sizeof(PoolIndexEntry));
        LLAllocator::Free(m_PoolIndex);
        m_PoolIndex = grown;
        m_PoolIndexCapacity = capacity;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(pool->memory);
    // Finds the first entry that does not start below the new pool; that entry and those after it
    // shift up by one to make room.
    size_t at = 0;
    for (size_t count = m_PoolIndexCount; count > 0;)
    {
        const size_t half = count / 2;
        if (m_PoolIndex[at + half].start < start)
        {
            at += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    memmove(m_PoolIndex + at + 1, m_PoolIndex + at, (m_PoolIndexCount - at) * sizeof(PoolIndexEntry));
    m_PoolIndex[at] = PoolIndexEntry{start, pool->size, pool};
    ++m_PoolIndexCount;
    // Cached granule ranges are positions in this array. The insertion has shifted them, so the
    // new generation makes those ranges stale.
    ++m_PoolIndexGeneration;
    return true;
}

template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::UnindexPool(PoolElement* pool)
{
    // The remembered entry is a copy with its own pool pointer. Left in place, it would answer for
    // addresses of a pool that is gone. With a size of zero it matches no address.
    if (m_LastFoundPool.pool == pool)
        m_LastFoundPool = PoolIndexEntry{0, 0, nullptr};
    for (size_t i = 0; i < m_PoolIndexCount; ++i)
    {
        if (m_PoolIndex[i].pool != pool)
            continue;
        memmove(m_PoolIndex + i, m_PoolIndex + i + 1, (m_PoolIndexCount - i - 1) * sizeof(PoolIndexEntry));
        --m_PoolIndexCount;
        ++m_PoolIndexGeneration;
        return;
    }
}

// Hashes the address without its low four bits and takes the slot from the upper half of the
// product. The mask works only because the capacity is a power of two (16, then doubled), and the
// capacity must not be zero.
template <class LLAllocator>
size_t DynamicHeapAllocator<LLAllocator>::LargeSlot(const void* user) const
{
    const uint64_t hash = (uint64_t(reinterpret_cast<uintptr_t>(user)) >> 4) * 0x9E3779B97F4A7C15ull;
    return size_t(hash >> 32) & (m_LargeIndexCapacity - 1);
}

// Linear probing from the home slot up to the first empty one. The loop ends because IndexLarge
// keeps at least half of the slots empty.
template <class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::LargeAllocation* DynamicHeapAllocator<LLAllocator>::FindLarge(const void* user) const
{
    if (m_LargeIndexCapacity == 0)
        return nullptr;
    for (size_t i = LargeSlot(user); m_LargeIndex[i] != nullptr; i = (i + 1) & (m_LargeIndexCapacity - 1))
        if (m_LargeIndex[i]->user == user)
            return m_LargeIndex[i];
    return nullptr;
}

template <class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::IndexLarge(LargeAllocation* large)
{
    // At most half full, so that probes stay short.
    if (2 * size_t(m_LargeAllocationCount + 1) > m_LargeIndexCapacity)
    {
        // With 16 slots the ninth entry triggers growth, as 2 * 9 exceeds 16. The new table must
        // come zeroed, because a null slot means empty.
        const size_t capacity = m_LargeIndexCapacity == 0 ? 16 : 2 * m_LargeIndexCapacity;
        LargeAllocation** grown = static_cast<LargeAllocation**>(LLAllocator::Calloc(capacity, sizeof(LargeAllocation*)));
        if (grown == nullptr)
            return false;
        LargeAllocation** old = m_LargeIndex;
        const size_t oldCapacity = m_LargeIndexCapacity;
        m_LargeIndex = grown;
        m_LargeIndexCapacity = capacity;
        // The slot depends on the capacity, so entries are placed anew rather than copied.
        // LargeSlot already uses the new capacity here, which is why the members are switched
        // before this loop.
        for (size_t i = 0; i < oldCapacity; ++i)
            if (old[i] != nullptr)
            {
                size_t slot = LargeSlot(old[i]->user);
                while (m_LargeIndex[slot] != nullptr)
                    slot = (slot + 1) & (capacity - 1);
                m_LargeIndex[slot] = old[i];
            }
        LLAllocator::Free(old);
    }
    size_t slot = LargeSlot(large->user);
    while (m_LargeIndex[slot] != nullptr)
        slot = (slot + 1) & (m_LargeIndexCapacity - 1);
    m_LargeIndex[slot] = large;
    ++m_LargeAllocationCount;
    return true;
}

// The block must be in the table, or the search for its slot would not end. Entries are moved back
// instead of leaving a deletion marker, so lookups can keep treating an empty slot as the end of a
// probe.
template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::UnindexLarge(LargeAllocation* large)
{
    const size_t mask = m_LargeIndexCapacity - 1;
    size_t hole = LargeSlot(large->user);
    while (m_LargeIndex[hole] != large)
        hole = (hole + 1) & mask;
    m_LargeIndex[hole] = nullptr;
    --m_LargeAllocationCount;
    // Entries after the hole whose home is not cyclically in (hole, j] move back into it, so that
    // no probe stops early.
    for (size_t j = (hole + 1) & mask; m_LargeIndex[j] != nullptr; j = (j + 1) & mask)
    {
        const size_t home = LargeSlot(m_LargeIndex[j]->user);
        // The second form covers a probe that wrapped past the end. With 16 slots, a hole at 14
        // and an entry at 1: a home of 15 lies after the hole, so the entry stays; a home of 14
        // would make a probe stop at the hole, so the entry moves there.
        const bool reachable = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (reachable)
            continue;
        m_LargeIndex[hole] = m_LargeIndex[j];
        m_LargeIndex[j] = nullptr;
        hole = j;
    }
}

// Does nothing when locking is off. The changes to the pool index and the large table take m_Mutex
// themselves in either case, so with locking on the same thread locks it twice, and the mutex has
// to be recursive.
template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::Lock()
{
    if (m_UseLocking)
        m_Mutex.Lock();
}

template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::Unlock()
{
    if (m_UseLocking)
        m_Mutex.Unlock();
}

// Creates a pool and puts it at the front of `list`, or returns null with everything undone.
// `size` is the user's request and only limits how far the pool size may shrink.
template <class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::PoolElement* DynamicHeapAllocator<LLAllocator>::MakePool(PoolList& list, size_t size)
{
    size_t poolSize = m_PoolSize;
    char* memory = nullptr;
    // When memory is short, the pool size is halved as long as half of it is still more than twice
    // the request. For a pool size of 1048576 and a request of 100000, it tries 1048576, 524288
    // and 262144, then gives up because 131072 is not above 200000. A configured size outside the
    // accepted range gives no pool at all.
    while (poolSize >= kMinPoolBytes && poolSize <= kMaxPoolBytes)
    {
        memory = AllocateMemory<LLAllocator>(poolSize);
        if (memory != nullptr || poolSize / 2 <= 2 * size)
            break;
        poolSize /= 2;
    }
    if (memory == nullptr)
        return nullptr;
    PoolElement* pool = static_cast<PoolElement*>(LLAllocator::Malloc(sizeof(PoolElement)));
    void* tlsf = pool != nullptr ? tlsf_create(memory, poolSize) : nullptr;
    if (tlsf == nullptr)
    {
        LLAllocator::Free(pool);
        FreeMemory<LLAllocator>(memory, poolSize);
        return nullptr;
    }
    *pool = PoolElement{nullptr, nullptr, tlsf, memory, poolSize, 0, 0, &list == &m_SmallTLSFPools, nullptr};
    Mutex::AutoLock lock(m_Mutex);
    // Indexing comes before linking, so a failure here has no list to repair.
    if (!IndexPool(pool))
    {
        tlsf_teardown(tlsf);
        LLAllocator::Free(pool);
        FreeMemory<LLAllocator>(memory, poolSize);
        return nullptr;
    }
    m_TotalReservedMemory += poolSize;
    pool->next = list.front;
    if (list.front != nullptr)
        list.front->previous = pool;
    else
        list.back = pool;
    list.front = pool;
    return pool;
}

// The pool leaves the list and the index under the mutex before its memory goes, so that a search
// can no longer return it. Blocks still in the pool vanish with it. Frees waiting for this pool
// must be settled beforehand, because they point into its memory.
template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::DestroyPool(PoolList& list, PoolElement* pool)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        (pool->previous ? pool->previous->next : list.front) = pool->next;
        (pool->next ? pool->next->previous : list.back) = pool->previous;
        UnindexPool(pool);
    }
    tlsf_teardown(pool->tlsf);
    FreeMemory<LLAllocator>(pool->memory, pool->size);
    m_TotalReservedMemory -= pool->size;
    LLAllocator::Free(pool);
}

// Puts the pool that just served a request where Allocate looks first. The pool must already be in
// `list`; since it is not the front, its `previous` is not null. The address index is not affected
// by list order.
template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::MovePoolToFront(PoolList& list, PoolElement* pool)
{
    if (list.front == pool)
        return;
    pool->previous->next = pool->next;
    (pool->next ? pool->next->previous : list.back) = pool->previous;
    pool->previous = nullptr;
    pool->next = list.front;
    list.front->previous = pool;
    list.front = pool;
}

template <class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::PoolElement* DynamicHeapAllocator<LLAllocator>::FindPoolContaining(const void* raw)
{
    // The last pool that starts at or below the address is the only one that can hold it. The
    // halving steps choose by a conditional move rather than a branch: freeing in no particular
    // order makes every step's branch a coin toss.
    const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
    // The remembered pool is kept only with locking on, where every search runs under the mutex
    // (without it, the main thread's searches run unlocked beside other threads' locked ones).
    if (m_UseLocking)
    {
        // One comparison checks both ends: for an address below the start, the unsigned
        // subtraction wraps to a huge value that fails the size test.
        if (address - m_LastFoundPool.start < m_LastFoundPool.size)
            return m_LastFoundPool.pool;
        return FindPoolInGranuleCache(address);
    }
    size_t count = m_PoolIndexCount;
    if (count == 0)
        return nullptr;
    const PoolIndexEntry* base = m_PoolIndex;
    while (count > 1)
    {
        const size_t half = count / 2;
        base = base[half].start <= address ? base + half : base;
        count -= half;
    }
    if (base->start <= address && address - base->start < base->size)
    {
        if (m_UseLocking)
            m_LastFoundPool = *base;
        return base->pool;
    }
    return nullptr;
}

// Narrows the search to the pools that can overlap the address's granule, a block of
// 2^kGranuleBits bytes. A cache slot is shared by granules with equal low bits, so it must match
// both the granule and the index generation before it is used.
template <class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::PoolElement* DynamicHeapAllocator<LLAllocator>::FindPoolInGranuleCache(uintptr_t address)
{
    // With the mutex held.
    const uintptr_t granule = address >> kGranuleBits;
    GranuleCacheEntry& cached = m_GranuleCache[granule & (kGranuleCacheSize - 1)];
    if (cached.generation != m_PoolIndexGeneration || cached.granule != granule)
    {
        // First: the last pool starting at or below the granule's start (or the first pool);
        // end: the first pool starting past the granule.
        const uintptr_t low = granule << kGranuleBits;
        const uintptr_t high = low + (uintptr_t(1) << kGranuleBits);
        const PoolIndexEntry* begin = m_PoolIndex;
        const PoolIndexEntry* finish = m_PoolIndex + m_PoolIndexCount;
        // upper_bound gives the first pool starting past the granule's start. The step back
        // includes the pool before it, which may reach into the granule from below.
        const PoolIndexEntry* first = std::upper_bound(begin, finish, low, [](uintptr_t value, const PoolIndexEntry& entry) { return value < entry.start; });
        if (first != begin)
            --first;
        const PoolIndexEntry* end = std::lower_bound(first, finish, high, [](const PoolIndexEntry& entry, uintptr_t value) { return entry.start < value; });
        cached = GranuleCacheEntry{granule, uint32_t(first - begin), uint32_t(end - begin), m_PoolIndexGeneration};
    }
    // The last candidate starting at or below the address is the only one that can hold it.
    const PoolIndexEntry* base = m_PoolIndex + cached.first;
    for (size_t count = cached.end - cached.first; count > 1;)
    {
        const size_t half = count / 2;
        base = base[half].start <= address ? base + half : base;
        count -= half;
    }
    // The range is empty when there are no pools, or none starts before the granule's end; base
    // then points to no candidate and must not be read.
    if (cached.end != cached.first && base->start <= address && address - base->start < base->size)
    {
        m_LastFoundPool = *base;
        return base->pool;
    }
    return nullptr;
}

template <class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::PoolList& DynamicHeapAllocator<LLAllocator>::ListOf(PoolElement* pool)
{
    return pool->small ? m_SmallTLSFPools : m_LargeTLSFPools;
}

// Returns null for an invalid request or when memory runs out. The statistics are booked only
// after the last step that can fail, so a failed call leaves no count behind.
template <class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::Allocate(size_t size, size_t alignment)
{
    alignment = AllocationHeader::NormalizeAlignment(alignment);
    if (!AllocationHeader::IsValidRequest(size, alignment))
        return nullptr;
    const size_t overhead = AllocationHeader::GetOverhead(alignment);
    const size_t needed = RawBytes(size, alignment);

    Lock();
    // The peak is worked out from the statistics with every free made so far booked.
    SettlePendingFrees();
    // The choice uses the raw rounded size, not the requested one. With a split size of 1024, a
    // raw size of 1008 goes to the small pools and 1024 to the large ones.
    PoolList& list = m_SplitSize > needed ? m_SmallTLSFPools : m_LargeTLSFPools;
    PoolElement* pool = list.front;
    void* raw = pool != nullptr ? AllocateInPool(pool, needed) : nullptr;
    // The front pool served the latest request and was tried above; the others are tried from the
    // least recently used end.
    for (PoolElement* p = list.back; raw == nullptr && p != nullptr; p = p->previous)
    {
        raw = AllocateInPool(p, needed);
        pool = p;
    }
    if (raw != nullptr)
        MovePoolToFront(list, pool);
    else if (size < m_PoolSize / 4 && (pool = MakePool(list, size)) != nullptr)
    {
        raw = AllocateInPool(pool, needed);
        if (raw == nullptr)
            DestroyPool(list, pool);
    }

    LargeAllocation* large = nullptr;
    if (raw == nullptr)
    {
        // After a failed search `pool` can still point to the last pool tried. It is cleared so
        // that this block is not counted in a pool below.
        pool = nullptr;
        large = static_cast<LargeAllocation*>(LLAllocator::Malloc(sizeof(LargeAllocation)));
        raw = large != nullptr ? AllocateMemory<LLAllocator>(needed) : nullptr;
        if (raw == nullptr)
        {
            LLAllocator::Free(large);
            Unlock();
            ConsolePrintf("%s\n", "DynamicHeapAllocator out of memory - Could not get memory for large allocation");
            return nullptr;
        }
    }

    void* user = AllocationHeader::Init(raw, size, alignment, m_AllocatorIdentifier);
    if (large != nullptr)
    {
        Mutex::AutoLock lock(m_Mutex);
        *large = LargeAllocation{m_FirstLargeAllocation, raw, user, size, nullptr};
        if (!IndexLarge(large))
        {
            FreeMemory<LLAllocator>(raw, needed);
            LLAllocator::Free(large);
            Unlock();
            ConsolePrintf("%s\n", "DynamicHeapAllocator out of memory - Could not get memory for large allocation");
            return nullptr;
        }
        if (m_FirstLargeAllocation != nullptr)
            m_FirstLargeAllocation->previous = large;
        m_FirstLargeAllocation = large;
        // A large block counts as reserved with its requested size, while a pool counts in full.
        // ReleaseLarge subtracts the same stored size, so the total balances.
        m_TotalReservedMemory += size;
    }
    RegisterAllocationData(size, overhead);
    if (pool != nullptr)
    {
        ++pool->allocationCount;
        pool->allocationSize += size;
    }
    Unlock();
    return user;
}

// Takes a block out of the counts at once but leaves its bytes for later, since those need the
// header, which may not be in the cache. With locking on, the header is prefetched and the block
// waits in a ring until newer frees push it out. When the pool's last live block goes, the whole
// pool is destroyed instead.
template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::ReleaseInPool(PoolElement* pool, void* pointer)
{
    --m_NumAllocations;
    --pool->allocationCount;
    if (pool->allocationCount == 0)
    {
        // The waiting frees are booked while their pools are all still there.
        SettlePendingFrees();
        // The header lies in the pool's own memory, so these bytes are booked before the pool is
        // destroyed. The block itself needs no release into the pool heap.
        const size_t size = AllocationHeader::GetSize(pointer);
        m_TotalRequestedBytes -= size;
        m_BookKeepingMemoryUsage -= AllocationHeader::GetOverhead(AllocationHeader::GetAlignment(pointer));
        pool->allocationSize -= size;
        DestroyPool(ListOf(pool), pool);
        return;
    }
    if (!m_UseLocking)
    {
        HoldFree(pool, pointer);
        return;
    }
    __builtin_prefetch(static_cast<char*>(pointer) - AllocationHeader::kHeaderSize, 1);
    // The ring is full, so the oldest entry is processed and its slot takes the new one. Moving
    // the first position on by one makes that slot the newest, and the order of frees is kept.
    if (m_PendingCount == kPendingFrees)
    {
        PendingFree& oldest = m_PendingFrees[m_PendingFirst];
        HoldFree(oldest.pool, oldest.pointer);
        oldest = PendingFree{pool, pointer};
        m_PendingFirst = (m_PendingFirst + 1) % kPendingFrees;
        return;
    }
    m_PendingFrees[(m_PendingFirst + m_PendingCount) % kPendingFrees] = PendingFree{pool, pointer};
    ++m_PendingCount;
}

// Books the freed bytes and chains the block into its pool's list; the pool heap still regards it
// as used until ApplyFrees. The header is read before the link is written, because the link goes
// to the start of the raw block and may overwrite it.
template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::HoldFree(PoolElement* pool, void* pointer)
{
    const size_t size = AllocationHeader::GetSize(pointer);
    m_TotalRequestedBytes -= size;
    m_BookKeepingMemoryUsage -= AllocationHeader::GetOverhead(AllocationHeader::GetAlignment(pointer));
    pool->allocationSize -= size;
    // Every raw block has room for the link: the pool heap's blocks hold at least 12 bytes. The
    // newest block leads, so that a free writes only into its own block: the block freed before
    // it in the pool is mostly long out of the cache when objects go in no particular order.
    void* raw = AllocationHeader::GetRaw(pointer);
    memcpy(raw, &pool->newestFreed, sizeof(raw));
    pool->newestFreed = raw;
}

// Empties the ring from oldest to newest, so each pool's list stays in the order of the frees.
template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::HoldPendingFrees()
{
    for (size_t i = 0; i < m_PendingCount; ++i)
    {
        const PendingFree& pending = m_PendingFrees[(m_PendingFirst + i) % kPendingFrees];
        HoldFree(pending.pool, pending.pointer);
    }
    m_PendingFirst = 0;
    m_PendingCount = 0;
}

// Lets the const statistics getters book waiting frees, which changes members, hence the cast. The
// mutex is needed because other threads may be adding to the ring.
template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::SettlePendingFreesLocked() const
{
    // Frees wait only with locking on.
    if (!m_UseLocking)
        return;
    DynamicHeapAllocator* self = const_cast<DynamicHeapAllocator*>(this);
    Mutex::AutoLock lock(self->m_Mutex);
    self->SettlePendingFrees();
}

// Without settling, blocks waiting in the ring would still count as used. The number of
// allocations needs no such step, as ReleaseInPool lowers it immediately.
template <class LLAllocator>
size_t DynamicHeapAllocator<LLAllocator>::GetAllocatedMemorySize() const
{
    SettlePendingFreesLocked();
    return BaseAllocator::GetAllocatedMemorySize();
}

template <class LLAllocator>
size_t DynamicHeapAllocator<LLAllocator>::GetAllocatorSizeTotalUsed() const
{
    SettlePendingFreesLocked();
    return BaseAllocator::GetAllocatorSizeTotalUsed();
}

template <class LLAllocator>
size_t DynamicHeapAllocator<LLAllocator>::GetOverheadSize() const
{
    SettlePendingFreesLocked();
    return BaseAllocator::GetOverheadSize();
}

// Returns the pool's held blocks to its heap. It has to run before the heap is asked for memory,
// resized, verified or walked, because until then the heap takes these blocks for used ones. Frees
// in the ring are settled first, so that those of this pool are included.
template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::ApplyFrees(PoolElement* pool)
{
    SettlePendingFrees();
    // The list runs newest first: turned round, the oldest block is released first.
    void* oldest = nullptr;
    // The links are turned in place and need no extra memory. After freeing A, B and C the list
    // reads C, B, A; after this loop it reads A, B, C.
    for (void* raw = pool->newestFreed; raw != nullptr;)
    {
        void* next;
        memcpy(&next, raw, sizeof(next));
        memcpy(raw, &oldest, sizeof(oldest));
        oldest = raw;
        raw = next;
    }
    pool->newestFreed = nullptr;
    while (oldest != nullptr)
    {
        // The link is read before the release writes the pool heap's own fields over it.
        void* next;
        memcpy(&next, oldest, sizeof(next));
        tlsf_release(pool->tlsf, oldest);
        oldest = next;
    }
}

template <class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::AllocateInPool(PoolElement* pool, size_t needed)
{
    ApplyFrees(pool);
    return tlsf_allocate(pool->tlsf, needed);
}

// Takes a block from FindLarge out of the statistics, list and table, then frees it. The header is
// read twice, so the memory is freed only after the second read, and the record after that.
template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::ReleaseLarge(LargeAllocation* large)
{
    RegisterDeallocationData(large->size, AllocationHeader::GetOverhead(AllocationHeader::GetAlignment(large->user)));
    {
        Mutex::AutoLock lock(m_Mutex);
        (large->previous ? large->previous->next : m_FirstLargeAllocation) = large->next;
        if (large->next != nullptr)
            large->next->previous = large->previous;
        UnindexLarge(large);
    }
    m_TotalReservedMemory -= large->size;
    FreeMemory<LLAllocator>(large->memory, RawBytesOf(large->user));
    LLAllocator::Free(large);
}

template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    // Reads the header before ownership is known, so the pointer must come from an allocator that
    // writes this header. TryDeallocate is the one to use for a pointer of unknown origin.
    void* raw = AllocationHeader::GetRaw(pointer);
    Lock();
    if (PoolElement* pool = FindPoolContaining(raw))
    {
        ReleaseInPool(pool, pointer);
        Unlock();
        return;
    }
    LargeAllocation* large = FindLarge(pointer);
    if (large == nullptr || large->memory != raw)
    {
        Unlock();
        // Nothing is freed and the statistics stay: the block is not this heap's.
        ErrorString("Could not find reallocpointer in LargeAllocationlist");
        return;
    }
    ReleaseLarge(large);
    Unlock();
}

// Searches with the user pointer itself and reads the header only once an owner is found. Null or
// a foreign pointer gives false without an error message. With locking off, the main thread skips
// the mutex and other threads still take it.
template <class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::TryDeallocate(void* pointer)
{
    // Ownership as Contains answers it, then the free, under one lock and one search.
    const bool lock = m_UseLocking || !Thread::CurrentThreadIsMainThread();
    if (lock)
        m_Mutex.Lock();
    bool found = true;
    if (PoolElement* pool = FindPoolContaining(pointer))
        ReleaseInPool(pool, pointer);
    else if (LargeAllocation* large = FindLarge(pointer))
        ReleaseLarge(large);
    else
        found = false;
    if (lock)
        m_Mutex.Unlock();
    return found;
}

// Tries to resize inside the owning pool and otherwise moves the contents to a new block; large
// blocks always move. Null as the pointer acts as a plain allocation. When null is returned for a
// block, that block remains allocated.
template <class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    const AllocationHeader::Reallocation block = AllocationHeader::BeginReallocation(pointer, AllocationHeader::NormalizeAlignment(alignment));
    if (!AllocationHeader::IsValidRequest(size, block.alignment))
        return nullptr;
    const size_t oldOverhead = AllocationHeader::GetOverhead(block.oldAlignment);
    const size_t overhead = AllocationHeader::GetOverhead(block.alignment);

    Lock();
    SettlePendingFrees();
    if (PoolElement* pool = FindPoolContaining(AllocationHeader::GetRaw(pointer)))
    {
        // The old size is taken out before the new one is added, so the peak sees only the result.
        // With 100 bytes in use, growing a block from 40 to 60 gives 120, not 160.
        RegisterDeallocationData(block.oldSize, oldOverhead);
        pool->allocationSize -= block.oldSize;
        ApplyFrees(pool);
        if (void* raw = tlsf_resize(pool->tlsf, AllocationHeader::GetRaw(pointer), size + overhead))
        {
            void* user = AllocationHeader::Reinit(raw, block.oldPadding, block.oldSize, size, block.alignment, m_AllocatorIdentifier);
            RegisterAllocationData(size, overhead);
            pool->allocationSize += size;
            Unlock();
            return user;
        }
        // The resize failed and the block is still live, so its booking is put back; the move
        // below books the new block and the free of the old one separately.
        RegisterAllocationData(block.oldSize, oldOverhead);
        pool->allocationSize += block.oldSize;
    }
    Unlock();

    void* moved = Allocate(size, block.alignment);
    if (moved == nullptr)
        return nullptr;
    // Copies the smaller of the two sizes: more would read past the old block when growing, or
    // write past the new one when shrinking.
    memcpy(moved, pointer, block.oldSize < size ? block.oldSize : size);
    Deallocate(pointer);
    return moved;
}

template <class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::Contains(const void* pointer)
{
    const bool lock = m_UseLocking || !Thread::CurrentThreadIsMainThread();
    if (lock)
        m_Mutex.Lock();
    const bool found = FindPoolContaining(pointer) != nullptr || FindLarge(pointer) != nullptr;
    if (lock)
        m_Mutex.Unlock();
    return found;
}

template <class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::CheckIntegrity()
{
    Mutex::AutoLock lock(m_Mutex);
    for (PoolList* list : {&m_SmallTLSFPools, &m_LargeTLSFPools})
        for (PoolElement* pool = list->front; pool != nullptr; pool = pool->next)
        {
            ApplyFrees(pool);
            tlsf_verify(pool->tlsf);
        }
    return true;
}

// Covers the blocks inside pools only; large allocations are not counted. A bin count of zero or
// less returns early, because Log2Bin would then give a negative index.
template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::WalkUsedAndFreeBlocks(int* counts, int binCount, bool used)
{
    if (binCount <= 0)
        return;
    HistogramArgs args = {counts, binCount, used};
    Mutex::AutoLock lock(m_Mutex);
    for (PoolList* list : {&m_SmallTLSFPools, &m_LargeTLSFPools})
        for (PoolElement* pool = list->front; pool != nullptr; pool = pool->next)
        {
            // Held blocks would otherwise show up as used, although their owners have already
            // freed them.
            ApplyFrees(pool);
            tlsf_walk_blocks(pool->tlsf, HistogramWalker, &args);
        }
}

template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::GetFreeBlockHistogram(int* counts, int binCount)
{
    for (int i = 0; i < binCount; ++i)
        counts[i] = 0;
    WalkUsedAndFreeBlocks(counts, binCount, false);
}

template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::GetUsedBlockHistogram(int* counts, int binCount)
{
    WalkUsedAndFreeBlocks(counts, binCount, true);
}

// Gives the size that was asked for, without header or rounding. The pointer must be a live block
// with a header, as ownership is not checked.
template <class LLAllocator>
size_t DynamicHeapAllocator<LLAllocator>::GetPtrSize(const void* pointer) const
{
    return AllocationHeader::GetSize(pointer);
}

template <class LLAllocator>
int DynamicHeapAllocator<LLAllocator>::GetPoolCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return int(m_PoolIndexCount);
}

template <class LLAllocator>
int DynamicHeapAllocator<LLAllocator>::GetLargeAllocationCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_LargeAllocationCount;
}

// The member definitions are in this source file, so other sources can link only against the
// instantiation made here. Another low-level allocator type needs its own line.
template class DynamicHeapAllocator<LowLevelAllocator>;
