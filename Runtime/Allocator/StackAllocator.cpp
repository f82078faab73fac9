/*
 * Serves allocations as a stack inside one block and goes to the heap when the next one does not
 * fit. Each user pointer has a Record right below it, and the previous pointers link block and
 * overflow allocations into one chain from m_Top down. Deallocate marks an allocation and Pop
 * takes marked ones off the top, so a free deeper down waits for those above it. Other threads
 * never move m_Top: they find their target by its live-start mark or, under m_OverflowMutex, in
 * the overflow chain, and set freedByOtherThread for the owner to act on.
 */
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
char* AlignUp(char* pointer, size_t alignment)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    // The outer remainder keeps an aligned pointer where it is. With alignment 16, address 0x1008
    // moves 8 bytes up to 0x1010.
    return pointer + ((alignment - address % alignment) % alignment);
}
} // namespace

StackAllocator::StackAllocator(size_t blockSize, const char* name)
    : BaseAllocator(name), m_Block(static_cast<char*>(LowLevelAllocator::Malloc(blockSize)))
{
    // Rounded up so that a partial last granule has a mark too: 100 bytes give 7.
    const size_t granules = (blockSize + kLiveStartGranule - 1) / kLiveStartGranule;
    if (m_Block != nullptr)
        m_LiveStarts = static_cast<std::atomic<uint8_t>*>(LowLevelAllocator::Calloc(granules, sizeof(std::atomic<uint8_t>)));
    // Without its block (or its marks) the allocator still works: every allocation overflows to the heap.
    if (m_LiveStarts == nullptr)
    {
        LowLevelAllocator::Free(m_Block);
        m_Block = nullptr;
    }
    // A size of zero makes IsInBlock false for every address, which sends each request to the
    // heap.
    m_BlockSize = m_Block != nullptr ? blockSize : 0;
    m_TotalReservedMemory = m_BlockSize;
}

StackAllocator::~StackAllocator()
{
    // Deallocate on the top pops at least that allocation, so the loop ends with every overflow
    // region given back.
    while (m_Top != nullptr)
        Deallocate(m_Top);
    LowLevelAllocator::Free(m_LiveStarts);
    LowLevelAllocator::Free(m_Block);
}

std::atomic<uint8_t>* StackAllocator::LiveStartMark(const void* user) const
{
    if (!IsInBlock(user))
        return nullptr;
    const size_t offset = size_t(static_cast<const char*>(user) - m_Block);
    // Every user pointer in the block lies at least one record above its start.
    if (offset < sizeof(Record) || offset % kLiveStartGranule != 0)
        return nullptr;
    return &m_LiveStarts[offset / kLiveStartGranule];
}

void StackAllocator::SetLiveStart(const void* user, uint8_t live) const
{
    if (std::atomic<uint8_t>* mark = LiveStartMark(user))
        mark->store(live, std::memory_order_release);
}

bool StackAllocator::IsFreed(const void* user)
{
    const Record& record = RecordOf(user);
    return (record.sizeWord & 1) != 0 || record.freedByOtherThread.load(std::memory_order_acquire) != 0;
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    alignment = AllocationHeader::NormalizeAlignment(alignment);
    if (!AllocationHeader::IsValidRequest(size, alignment))
        return nullptr;
    const size_t headerSlot = HeaderSlot(alignment);
    // At alignment 16, a request of 100 bytes has a 32-byte header slot, and 132 rounds up to 144.
    const size_t total = (size + headerSlot + alignment - 1) / alignment * alignment;

    char* region = nullptr;
    // Nothing enters the block while an overflow allocation is on top. This keeps the overflow
    // allocations together above the in-block ones, so walks of the chain can stop at the first
    // in-block one.
    if (m_Top == nullptr || !IsOverflow(m_Top))
    {
        char* position = AlignUp(m_Top != nullptr ? m_Top + SizeOf(m_Top) : m_Block, alignment);
        // The position is checked before the subtraction, which would wrap to a huge room if
        // aligning had moved it past the block's end. A request that would fill the block exactly
        // overflows too.
        if (m_Block != nullptr && IsInBlock(position) && total < size_t(m_Block + m_BlockSize - position))
            region = position;
    }
    const bool overflow = region == nullptr;
    if (overflow)
    {
        region = static_cast<char*>(MallocAlignedWithLabel(total, alignment, kMemTempOverflow, kAllocateOptionNone, "", __LINE__));
        if (region == nullptr)
            return nullptr;
    }

    char* user = region + headerSlot;
    Record& record = RecordOf(user);
    record.sizeWord = uint32_t(size << 1);
    record.freedByOtherThread.store(0, std::memory_order_relaxed);
    record.region = region;
    if (overflow)
    {
        // Read the top only now: the heap call may have replayed frees that popped this stack.
        Mutex::AutoLock lock(m_OverflowMutex);
        record.previous = m_Top;
        m_Top = user;
        m_OverflowTop = user;
    }
    else
    {
        record.previous = m_Top;
        m_Top = user;
        // Published after the record: a thread that takes the mark sees the record written.
        SetLiveStart(user, 1);
    }
    RegisterAllocationData(size, sizeof(Record));
    return user;
}

void StackAllocator::Pop()
{
    char* top = m_Top;
    Record& record = RecordOf(top);
    // A block marked by another thread is taken out of the statistics by the owner, here.
    if ((record.sizeWord & 1) == 0 && record.freedByOtherThread.load(std::memory_order_acquire) != 0)
        RegisterDeallocationData(SizeOf(top), sizeof(Record));
    if (!IsOverflow(top))
    {
        SetLiveStart(top, 0);
        m_Top = record.previous;
        return;
    }
    char* region = record.region;
    {
        Mutex::AutoLock lock(m_OverflowMutex);
        m_Top = record.previous;
        m_OverflowTop = (m_Top != nullptr && IsOverflow(m_Top)) ? m_Top : nullptr;
    }
    // Freed only after it has left the chain, since a thread walking the chain under the lock
    // would otherwise read a released record.
    FreeWithLabel(region, kMemTempOverflow);
}

void StackAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    Record& record = RecordOf(pointer);
    // An allocation already marked is not counted out of the statistics again; one marked by
    // another thread is counted in Pop.
    if (!IsFreed(pointer))
    {
        RegisterDeallocationData(SizeOf(pointer), sizeof(Record));
        record.sizeWord |= 1;
        SetLiveStart(pointer, 0);
    }
    if (pointer != m_Top)
        return;
    // With A, B and C allocated in that order, freeing B only marks it; freeing C then pops C and
    // B and leaves A on top.
    do
        Pop();
    while (m_Top != nullptr && IsFreed(m_Top));
}

void* StackAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    alignment = AllocationHeader::NormalizeAlignment(alignment);
    if (!AllocationHeader::IsValidRequest(size, alignment))
        return nullptr;
    char* user = static_cast<char*>(pointer);
    Record& record = RecordOf(user);
    const size_t oldSize = SizeOf(user);

    if (IsInBlock(user))
    {
        const bool aligned = reinterpret_cast<uintptr_t>(user) % alignment == 0;
        // Only the top can grow in place. An allocation further down has its neighbour behind it,
        // so it may stay only if it gets no bigger.
        if (aligned && (user == m_Top || size <= oldSize))
        {
            // Room left behind the stack's end inside the block.
            size_t room = 0;
            if (!IsOverflow(m_Top))
            {
                char* end = AlignUp(m_Top + SizeOf(m_Top), alignment);
                if (IsInBlock(end))
                    room = size_t(m_Block + m_BlockSize - end);
            }
            // With 1000 bytes of room, an old size of 100 can become at most 1099 in place.
            if (room + oldSize > size)
            {
                RegisterDeallocationData(oldSize, sizeof(Record));
                record.sizeWord = uint32_t(size << 1) | (record.sizeWord & 1);
                RegisterAllocationData(size, sizeof(Record));
                return user;
            }
        }
        // Allocated while the old one still exists, so a failure leaves the caller's data intact.
        // The old allocation then lies below the new one: Deallocate only marks it, and its space
        // returns once the new one is popped.
        void* moved = Allocate(size, alignment);
        if (moved == nullptr)
            return nullptr;
        memcpy(moved, user, oldSize < size ? oldSize : size);
        Deallocate(user);
        return moved;
    }

    // An overflow allocation: the region moves on the heap, the record with it. The user pointer
    // keeps its offset from the region start.
    const size_t headerSlot = size_t(user - record.region);
    const size_t total = (size + headerSlot + alignment - 1) / alignment * alignment;
    Mutex::AutoLock lock(m_OverflowMutex);
    char* region = static_cast<char*>(ReallocWithLabel(record.region, total, alignment, kMemTempOverflow, kAllocateOptionNone, "", __LINE__));
    if (region == nullptr)
        return nullptr;
    char* movedUser = region + headerSlot;
    Record& moved = RecordOf(movedUser);
    moved.sizeWord = uint32_t(size << 1);
    moved.region = region;
    RegisterDeallocationData(oldSize, sizeof(Record));
    RegisterAllocationData(size, sizeof(Record));
    // The top is read after the heap call, which may have replayed frees that popped this stack.
    if (m_Top == user)
    {
        m_Top = movedUser;
        m_OverflowTop = movedUser;
    }
    else
        ReplaceInChain(user, movedUser);
    return movedUser;
}

// The caller holds m_OverflowMutex. The old pointer is compared but never read through, because
// its region may already be gone after the move.
void StackAllocator::ReplaceInChain(char* oldPointer, char* newPointer)
{
    for (char* user = m_Top; user != nullptr && IsOverflow(user); user = RecordOf(user).previous)
    {
        if (RecordOf(user).previous == oldPointer)
        {
            RecordOf(user).previous = newPointer;
            return;
        }
    }
    FatalErrorString("Allocation no found in temp allocation list");
}

bool StackAllocator::Contains(const void* pointer)
{
    // An empty stack answers false even for an address within the block.
    if (m_Top == nullptr)
        return false;
    if (IsInBlock(pointer))
        return true;
    for (char* user = m_Top; user != nullptr && IsOverflow(user); user = RecordOf(user).previous)
        if (user == pointer)
            return true;
    return false;
}

size_t StackAllocator::GetPtrSize(const void* pointer) const
{
    return SizeOf(pointer);
}

// Needs m_OverflowMutex held: the owner relinks the chain under it, and a walk without it could
// step into a released region.
bool StackAllocator::OverflowChainHolds(const void* pointer) const
{
    for (char* user = m_OverflowTop; user != nullptr;)
    {
        if (user == pointer)
            return true;
        char* previous = RecordOf(user).previous;
        if (previous == nullptr || IsInBlock(previous))
            return false;
        user = previous;
    }
    return false;
}

bool StackAllocator::ContainsFromOtherThread(const void* pointer)
{
    if (IsInBlock(pointer))
    {
        // A pointer into the middle of an allocation finds a mark of 0, even when it is 16-byte
        // aligned.
        const std::atomic<uint8_t>* mark = LiveStartMark(pointer);
        return mark != nullptr && mark->load(std::memory_order_acquire) != 0;
    }
    Mutex::AutoLock lock(m_OverflowMutex);
    return OverflowChainHolds(pointer);
}

bool StackAllocator::DeallocateFromOtherThread(void* pointer)
{
    if (IsInBlock(pointer))
    {
        // Taking the mark makes this the one free of the allocation; the owner cannot pop it
        // meanwhile, since it is neither freed nor marked until the store below.
        std::atomic<uint8_t>* mark = LiveStartMark(pointer);
        // When two threads free the same pointer, one turns the 1 into 0 and the other finds 0 and
        // gets false.
        uint8_t live = 1;
        if (mark == nullptr || !mark->compare_exchange_strong(live, 0, std::memory_order_acq_rel))
            return false;
        RecordOf(pointer).freedByOtherThread.store(1, std::memory_order_release);
        return true;
    }
    // The lock keeps the owner from unlinking and releasing the region between the search and the
    // store.
    Mutex::AutoLock lock(m_OverflowMutex);
    if (!OverflowChainHolds(pointer))
        return false;
    RecordOf(pointer).freedByOtherThread.store(1, std::memory_order_release);
    return true;
}
