#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/tlsf.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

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
    if (needed <= 32)
        return needed;
    const int b = 63 - __builtin_clzll(needed);
    const size_t round = (size_t(1) << (b - 5)) - 1;
    return (needed + round) & ~round;
}

int Log2Bin(size_t size, int binCount)
{
    const int bin = size == 0 ? 0 : 63 - __builtin_clzll(size);
    return bin < binCount - 1 ? bin : binCount - 1;
}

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
        LLAllocator::Free(large->memory);
        LLAllocator::Free(large);
    }
}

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

template <class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::PoolElement* DynamicHeapAllocator<LLAllocator>::MakePool(PoolList& list, size_t size)
{
    size_t poolSize = m_PoolSize;
    char* memory = nullptr;
    while (poolSize >= kMinPoolBytes && poolSize <= kMaxPoolBytes)
    {
        memory = static_cast<char*>(LLAllocator::Malloc(poolSize));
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
        LLAllocator::Free(memory);
        return nullptr;
    }
    *pool = PoolElement{nullptr, nullptr, tlsf, memory, poolSize, 0, 0};
    m_TotalReservedMemory += poolSize;
    Mutex::AutoLock lock(m_Mutex);
    pool->next = list.front;
    if (list.front != nullptr)
        list.front->previous = pool;
    else
        list.back = pool;
    list.front = pool;
    return pool;
}

template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::DestroyPool(PoolList& list, PoolElement* pool)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        (pool->previous ? pool->previous->next : list.front) = pool->next;
        (pool->next ? pool->next->previous : list.back) = pool->previous;
    }
    tlsf_teardown(pool->tlsf);
    LLAllocator::Free(pool->memory);
    m_TotalReservedMemory -= pool->size;
    LLAllocator::Free(pool);
}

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
    const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
    for (PoolList* list : {&m_SmallTLSFPools, &m_LargeTLSFPools})
        for (PoolElement* pool = list->front; pool != nullptr; pool = pool->next)
            if (address - reinterpret_cast<uintptr_t>(pool->memory) < pool->size)
                return pool;
    return nullptr;
}

template <class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::PoolList& DynamicHeapAllocator<LLAllocator>::ListOf(PoolElement* pool)
{
    for (PoolElement* p = m_SmallTLSFPools.front; p != nullptr; p = p->next)
        if (p == pool)
            return m_SmallTLSFPools;
    return m_LargeTLSFPools;
}

template <class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::Allocate(size_t size, size_t alignment)
{
    alignment = AllocationHeader::NormalizeAlignment(alignment);
    if (!AllocationHeader::IsValidRequest(size, alignment))
        return nullptr;
    const size_t overhead = AllocationHeader::GetOverhead(alignment);
    const size_t needed = RoundToSizeClass(size + overhead);

    Lock();
    PoolList& list = m_SplitSize > needed ? m_SmallTLSFPools : m_LargeTLSFPools;
    PoolElement* pool = list.front;
    void* raw = pool != nullptr ? tlsf_allocate(pool->tlsf, needed) : nullptr;
    for (PoolElement* p = list.back; raw == nullptr && p != nullptr; p = p->previous)
    {
        raw = tlsf_allocate(p->tlsf, needed);
        pool = p;
    }
    if (raw != nullptr)
        MovePoolToFront(list, pool);
    else if (size < m_PoolSize / 4 && (pool = MakePool(list, size)) != nullptr)
    {
        raw = tlsf_allocate(pool->tlsf, needed);
        if (raw == nullptr)
            DestroyPool(list, pool);
    }

    LargeAllocation* large = nullptr;
    if (raw == nullptr)
    {
        pool = nullptr;
        large = static_cast<LargeAllocation*>(LLAllocator::Malloc(sizeof(LargeAllocation)));
        raw = large != nullptr ? LLAllocator::Malloc(needed) : nullptr;
        if (raw == nullptr)
        {
            LLAllocator::Free(large);
            Unlock();
            ConsolePrintf("%s\n", "DynamicHeapAllocator out of memory - Could not get memory for large allocation");
            return nullptr;
        }
        Mutex::AutoLock lock(m_Mutex);
        *large = LargeAllocation{m_FirstLargeAllocation, raw, nullptr, size};
        m_FirstLargeAllocation = large;
        m_TotalReservedMemory += size;
    }

    void* user = AllocationHeader::Init(raw, size, alignment, m_AllocatorIdentifier);
    RegisterAllocationData(size, overhead);
    if (pool != nullptr)
    {
        ++pool->allocationCount;
        pool->allocationSize += size;
    }
    else
        large->user = user;
    Unlock();
    return user;
}

template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::ReleaseInPool(PoolElement* pool, void* pointer)
{
    const size_t size = AllocationHeader::GetSize(pointer);
    RegisterDeallocationData(size, AllocationHeader::GetOverhead(AllocationHeader::GetAlignment(pointer)));
    --pool->allocationCount;
    pool->allocationSize -= size;
    tlsf_release(pool->tlsf, AllocationHeader::GetRaw(pointer));
    if (pool->allocationCount == 0)
        DestroyPool(ListOf(pool), pool);
}

template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::ReleaseLarge(LargeAllocation** link)
{
    LargeAllocation* large = *link;
    RegisterDeallocationData(large->size, AllocationHeader::GetOverhead(AllocationHeader::GetAlignment(large->user)));
    {
        Mutex::AutoLock lock(m_Mutex);
        *link = large->next;
    }
    m_TotalReservedMemory -= large->size;
    LLAllocator::Free(large->memory);
    LLAllocator::Free(large);
}

template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    void* raw = AllocationHeader::GetRaw(pointer);
    Lock();
    if (PoolElement* pool = FindPoolContaining(raw))
    {
        ReleaseInPool(pool, pointer);
        Unlock();
        return;
    }
    LargeAllocation** link = &m_FirstLargeAllocation;
    while (*link != nullptr && (*link)->memory != raw)
        link = &(*link)->next;
    if (*link == nullptr)
    {
        Unlock();
        // Nothing is freed and the statistics stay: the block is not this heap's.
        ErrorString("Could not find reallocpointer in LargeAllocationlist");
        return;
    }
    ReleaseLarge(link);
    Unlock();
}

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
    else
    {
        LargeAllocation** link = &m_FirstLargeAllocation;
        while (*link != nullptr && (*link)->user != pointer)
            link = &(*link)->next;
        found = *link != nullptr;
        if (found)
            ReleaseLarge(link);
    }
    if (lock)
        m_Mutex.Unlock();
    return found;
}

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
    if (PoolElement* pool = FindPoolContaining(AllocationHeader::GetRaw(pointer)))
    {
        RegisterDeallocationData(block.oldSize, oldOverhead);
        pool->allocationSize -= block.oldSize;
        if (void* raw = tlsf_resize(pool->tlsf, AllocationHeader::GetRaw(pointer), size + overhead))
        {
            void* user = AllocationHeader::Reinit(raw, block.oldPadding, block.oldSize, size, block.alignment, m_AllocatorIdentifier);
            RegisterAllocationData(size, overhead);
            pool->allocationSize += size;
            Unlock();
            return user;
        }
        RegisterAllocationData(block.oldSize, oldOverhead);
        pool->allocationSize += block.oldSize;
    }
    Unlock();

    void* moved = Allocate(size, block.alignment);
    if (moved == nullptr)
        return nullptr;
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
    bool found = FindPoolContaining(pointer) != nullptr;
    for (LargeAllocation* large = m_FirstLargeAllocation; !found && large != nullptr; large = large->next)
        found = large->user == pointer;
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
            tlsf_verify(pool->tlsf);
    return true;
}

template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::WalkUsedAndFreeBlocks(int* counts, int binCount, bool used)
{
    if (binCount <= 0)
        return;
    HistogramArgs args = {counts, binCount, used};
    Mutex::AutoLock lock(m_Mutex);
    for (PoolList* list : {&m_SmallTLSFPools, &m_LargeTLSFPools})
        for (PoolElement* pool = list->front; pool != nullptr; pool = pool->next)
            tlsf_walk_blocks(pool->tlsf, HistogramWalker, &args);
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

template <class LLAllocator>
size_t DynamicHeapAllocator<LLAllocator>::GetPtrSize(const void* pointer) const
{
    return AllocationHeader::GetSize(pointer);
}

template <class LLAllocator>
int DynamicHeapAllocator<LLAllocator>::GetPoolCount()
{
    Mutex::AutoLock lock(m_Mutex);
    int count = 0;
    for (PoolList* list : {&m_SmallTLSFPools, &m_LargeTLSFPools})
        for (PoolElement* pool = list->front; pool != nullptr; pool = pool->next)
            ++count;
    return count;
}

template <class LLAllocator>
int DynamicHeapAllocator<LLAllocator>::GetLargeAllocationCount()
{
    Mutex::AutoLock lock(m_Mutex);
    int count = 0;
    for (LargeAllocation* large = m_FirstLargeAllocation; large != nullptr; large = large->next)
        ++count;
    return count;
}

template class DynamicHeapAllocator<LowLevelAllocator>;
