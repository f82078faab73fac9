#pragma once
// A last-in-first-out allocator over one block, one per thread (the temporary labels). When the
// block is full, allocations continue on the heap under "TempOverflow"; once one has overflowed,
// every allocation above it overflows too until it is freed. Frees out of order are accepted: the
// block is marked and its space reclaimed when everything above it has been freed.
//
// Only the thread the allocator was installed for may call Allocate, Reallocate, Deallocate and
// Contains. Other threads use the *FromOtherThread operations, which touch only the block range
// (fixed), the live-start marks of the block (atomic), the overflow chain (under a lock) and a
// record's atomic free mark.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>

class StackAllocator : public BaseAllocator
{
public:
    StackAllocator(size_t blockSize, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    // The whole block range, and the user pointers of the overflow allocations.
    bool Contains(const void* pointer) override;
    size_t GetPtrSize(const void* pointer) const override;

    // A free from a thread that does not own this allocator: marks the allocation, which the owner
    // reclaims when it is uncovered (or at the owner's clean-up). Only the start of a live
    // allocation is taken: false, with nothing written, for any other address (inside an
    // allocation, between allocations, already freed), so a stray pointer cannot damage a live
    // block. In the block that means allocations whose offset from the block start is a multiple of
    // 16, which is every allocation through the memory manager (alignment at least 16).
    bool DeallocateFromOtherThread(void* pointer);
    // The same test without freeing.
    bool ContainsFromOtherThread(const void* pointer);

    void* GetTop() const { return m_Top; }
    bool IsInBlock(const void* pointer) const { return reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(m_Block) < m_BlockSize; }

private:
    // Below every user pointer. 24 bytes on a 64-bit host: the 32-bit size word, a 32-bit mark
    // other threads set, the allocation below (null for the first) and the region start.
    struct Record
    {
        uint32_t sizeWord; // (size << 1) | freed by the owner
        std::atomic<uint32_t> freedByOtherThread;
        char* previous;
        char* region;
    };
    static_assert(sizeof(Record) == 24);

    static Record& RecordOf(const void* user) { return *reinterpret_cast<Record*>(const_cast<char*>(static_cast<const char*>(user)) - sizeof(Record)); }
    static size_t SizeOf(const void* user) { return RecordOf(user).sizeWord >> 1; }
    static bool IsFreed(const void* user);
    // The smallest multiple of the alignment that holds the record.
    static size_t HeaderSlot(size_t alignment) { return (sizeof(Record) + alignment - 1) / alignment * alignment; }

    bool IsOverflow(const void* user) const { return !IsInBlock(RecordOf(user).region); }
    // The live-start mark of an in-block user pointer; null for addresses that cannot start an
    // allocation other threads may free.
    std::atomic<uint8_t>* LiveStartMark(const void* user) const;
    void SetLiveStart(const void* user, uint8_t live) const;
    bool OverflowChainHolds(const void* pointer) const;
    void Pop();
    void ReplaceInChain(char* oldPointer, char* newPointer);

    static constexpr size_t kLiveStartGranule = 16;

    char* m_Block;
    size_t m_BlockSize;
    // One byte per 16-byte granule of the block: 1 where the user pointer of an allocation that is
    // neither popped nor freed starts. The owner sets and clears marks; another thread's free
    // takes the mark (1 to 0) before it touches the record.
    std::atomic<uint8_t>* m_LiveStarts = nullptr;
    char* m_Top = nullptr;
    // The topmost overflow allocation (overflow allocations are always the top of the stack), and
    // the lock under which the overflow chain changes. Other threads walk the chain from here.
    char* m_OverflowTop = nullptr;
    Mutex m_OverflowMutex;
};
