#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/SmallBlockHeap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace
{
constexpr size_t kPrefixSize = 16;

void* FromPrefix(void* block, size_t size)
{
    if (block == nullptr)
        return nullptr;
    *static_cast<uint32_t*>(block) = uint32_t(size);
    return static_cast<char*>(block) + kPrefixSize;
}

#if !defined(ILVAR_SANITIZER_BUILD)
// Blocks waiting to go back, per thread. Sixty-four: the first block's lines, fetched when it was
// queued, are still cached when the run is freed, and a thread holds at most 64 KB back.
constexpr int kPendingBlocks = 64;
// How far ahead of the free in the run the next block's lines are fetched again.
constexpr int kPendingFetchAhead = 8;

// Constant-initialised and trivially destructible: usable from the first allocation on, and
// after the thread's clean-up has run (blocks then go back at once).
struct PendingFrees
{
    void* blocks[kPendingBlocks];
    int count;
    // 0 before the thread's first queued block, 1 while the clean-up is registered, 2 after it ran.
    int state;
};
thread_local PendingFrees t_PendingFrees;

void FetchBlockHeader(const void* block)
{
    // The system heap reads the word before the block and writes the block's first bytes.
    __builtin_prefetch(static_cast<const char*>(block) - sizeof(size_t), 1);
    __builtin_prefetch(block, 1);
}

void FreePending(PendingFrees& pending)
{
    const int count = pending.count;
    pending.count = 0;
    for (int i = 0; i < count; ++i)
    {
        if (i + kPendingFetchAhead < count)
            FetchBlockHeader(pending.blocks[i + kPendingFetchAhead]);
        free(pending.blocks[i]);
    }
}

// Gives the thread's waiting blocks back when the thread ends.
struct PendingFreesCleanup
{
    ~PendingFreesCleanup()
    {
        FreePending(t_PendingFrees);
        t_PendingFrees.state = 2;
    }
    bool live = false;
};
thread_local PendingFreesCleanup t_PendingFreesCleanup;
#endif

size_t PrefixedSize(const void* pointer)
{
    return *reinterpret_cast<const uint32_t*>(static_cast<const char*>(pointer) - kPrefixSize);
}
} // namespace

void* LowLevelAllocator::Malloc(size_t size)
{
    if (size > SIZE_MAX - kPrefixSize)
        return nullptr;
    return FromPrefix(MallocSystemBlock(size + kPrefixSize), size);
}

void* LowLevelAllocator::Calloc(size_t count, size_t size)
{
    size_t total;
    if (__builtin_mul_overflow(count, size, &total) || total > SIZE_MAX - kPrefixSize)
        return nullptr;
    if (total + kPrefixSize <= SmallBlockHeap::kLargestBlock)
        if (void* block = SmallBlockHeap::Allocate(total + kPrefixSize))
        {
            // Small blocks are reused as they were left.
            memset(block, 0, total + kPrefixSize);
            return FromPrefix(block, total);
        }
    return FromPrefix(calloc(1, total + kPrefixSize), total);
}

void* LowLevelAllocator::Realloc(void* pointer, size_t size)
{
    if (pointer == nullptr)
        return Malloc(size);
    if (size > SIZE_MAX - kPrefixSize)
        return nullptr;
    char* block = static_cast<char*>(pointer) - kPrefixSize;
    if (!SmallBlockHeap::Owns(block))
        return FromPrefix(realloc(block, size + kPrefixSize), size);
    // A small block keeps its place while the size fits its class; else the bytes move.
    if (size + kPrefixSize <= SmallBlockHeap::BlockSize(block))
        return FromPrefix(block, size);
    void* moved = Malloc(size);
    if (moved == nullptr)
        return nullptr;
    const size_t oldSize = PrefixedSize(pointer);
    memcpy(moved, pointer, oldSize < size ? oldSize : size);
    SmallBlockHeap::Free(block);
    return moved;
}

void* LowLevelAllocator::MallocSystemBlock(size_t size)
{
    if (size <= SmallBlockHeap::kLargestBlock)
        if (void* block = SmallBlockHeap::Allocate(size != 0 ? size : 1))
            return block;
    return malloc(size);
}

void LowLevelAllocator::FreeSystemBlock(void* block)
{
    if (SmallBlockHeap::Owns(block))
        SmallBlockHeap::Free(block);
    else
        free(block);
}

size_t LowLevelAllocator::SystemBlockSize(void* block)
{
    return SmallBlockHeap::Owns(block) ? SmallBlockHeap::BlockSize(block) : malloc_usable_size(block);
}

void LowLevelAllocator::Free(void* pointer)
{
    if (pointer != nullptr)
        FreeSystemBlock(static_cast<char*>(pointer) - kPrefixSize);
}

void LowLevelAllocator::FreeSoon(void* pointer, size_t size)
{
    if (pointer == nullptr)
        return;
    char* block = static_cast<char*>(pointer) - kPrefixSize;
    if (size <= kSoonLimit - kPrefixSize)
        FreeSystemBlockSoon(block);
    else
        FreeSystemBlock(block);
}

void LowLevelAllocator::EnlistThread()
{
#if !defined(ILVAR_SANITIZER_BUILD)
    PendingFrees& pending = t_PendingFrees;
    if (pending.state == 0)
    {
        t_PendingFreesCleanup.live = true;
        pending.state = 1;
    }
#endif
}

void LowLevelAllocator::FreeSystemBlockSoon(void* block)
{
    // A small-block heap's block needs no company: it goes back at once.
    if (SmallBlockHeap::Owns(block))
    {
        SmallBlockHeap::Free(block);
        return;
    }
#if defined(ILVAR_SANITIZER_BUILD)
    // The sanitizers' heap checks each free where it happens.
    free(block);
#else
    PendingFrees& pending = t_PendingFrees;
    if (pending.state != 1)
    {
        if (pending.state == 2)
        {
            free(block);
            return;
        }
        // Touching the clean-up registers its destructor for this thread.
        t_PendingFreesCleanup.live = true;
        pending.state = 1;
    }
    FetchBlockHeader(block);
    pending.blocks[pending.count++] = block;
    if (pending.count == kPendingBlocks)
        FreePending(pending);
#endif
}
