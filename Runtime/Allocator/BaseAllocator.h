#pragma once
// The interface every allocator of the memory manager implements, and the statistics the
// "Memory overview" prints. Sizes are in bytes.

#include <cstddef>
#include <cstdint>

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator() {}

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void* Reallocate(void* pointer, size_t size, size_t alignment) { return nullptr; }
    virtual void Deallocate(void* pointer) = 0;
    virtual bool Contains(const void* pointer) = 0;
    // Frees the block when this allocator owns it; one step for allocators that can test and
    // free under one lock.
    virtual bool TryDeallocate(void* pointer)
    {
        if (!Contains(pointer))
            return false;
        Deallocate(pointer);
        return true;
    }
    // The same for a block the caller knows was asked for with `size` bytes (a sized delete): an
    // allocator may use it to skip reading the block's size.
    virtual bool TryDeallocateSized(void* pointer, size_t size) { return TryDeallocate(pointer); }
    // Brings what freeing the block will read of this allocator's own records into the cache; a
    // hint, for a caller that knows which blocks it frees next. Any pointer may be passed.
    virtual void PrefetchRecord(const void* pointer) {}
    virtual bool IsAssigned() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return m_TotalRequestedBytes; }
    virtual size_t GetAllocatorSizeTotalUsed() const { return m_TotalRequestedBytes + m_BookKeepingMemoryUsage; }
    virtual size_t GetReservedSizeTotal() const { return m_TotalReservedMemory; }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakRequestedBytes; }

    virtual void GetFreeBlockHistogram(int* counts, int binCount) {}
    virtual void GetUsedBlockHistogram(int* counts, int binCount) {}
    virtual size_t GetPtrSize(const void* pointer) const { return 0; }
    virtual void* GetHeaderedBlock(void* pointer) const { return nullptr; }

    virtual bool IsUsable() const { return true; }
    virtual const char* GetName() const { return m_Name; }
    virtual void ThreadInitialize(BaseAllocator* allocator) {}

    int GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }
    int GetNumberOfAllocations() const { return m_NumAllocations; }
    virtual size_t GetOverheadSize() const { return m_BookKeepingMemoryUsage; }

protected:
    // Inline: every allocation and free of every allocator books here.
    void RegisterAllocationData(size_t requestedSize, size_t overhead)
    {
        m_TotalRequestedBytes += requestedSize;
        m_BookKeepingMemoryUsage += overhead;
        if (m_TotalRequestedBytes > m_PeakRequestedBytes)
            m_PeakRequestedBytes = m_TotalRequestedBytes;
        ++m_NumAllocations;
    }
    void RegisterDeallocationData(size_t requestedSize, size_t overhead)
    {
        m_TotalRequestedBytes -= requestedSize;
        m_BookKeepingMemoryUsage -= overhead;
        --m_NumAllocations;
    }

    const char* m_Name;
    int m_AllocatorIdentifier;
    size_t m_TotalRequestedBytes = 0;     // "used": sum of the live blocks' sizes
    size_t m_TotalReservedMemory = 0;     // taken from the system (meaning per allocator)
    size_t m_BookKeepingMemoryUsage = 0;  // headers, guards, padding and lookup tables
    size_t m_PeakRequestedBytes = 0;
    int m_NumAllocations = 0;
};
