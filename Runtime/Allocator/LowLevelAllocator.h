#pragma once
// The system-heap layer under the template allocators. Every block carries a 16-byte prefix whose
// first 32-bit word holds the requested size, so user pointers keep the system's 16-byte alignment.
// Blocks of up to SmallBlockHeap::kLargestBlock bytes, prefix included, come from the small-block
// heap while it has room, the others from the system heap.

#include <cstddef>

struct LowLevelAllocator
{
    static void* Malloc(size_t size);
    // count * size bytes, all zeroed (prefix included); null when the product overflows.
    static void* Calloc(size_t count, size_t size);
    static void* Realloc(void* pointer, size_t size);
    static void Free(void* pointer);
    // Free for a block of `size` bytes (as asked of Malloc) the caller is done with: a small one
    // goes back to the system heap with the next few the thread frees (FreeSystemBlockSoon).
    static void FreeSoon(void* pointer, size_t size);

    // A block of the system heap's alignment without a prefix, as malloc gives (a request of 0
    // bytes gets a block all the same); a small one comes from the small-block heap while it has
    // room. FreeSystemBlock gives back a block either made; SystemBlockSize is its usable size.
    static void* MallocSystemBlock(size_t size);
    static void FreeSystemBlock(void* block);
    static size_t SystemBlockSize(void* block);

    // Blocks up to this size (bytes, as asked of the system heap) may wait to be given back.
    static constexpr size_t kSoonLimit = 1024;
    // Gives a block MallocSystemBlock made back: one of the small-block heap at once, one of the
    // system heap (malloc's own pointer) together with the calling thread's next few such blocks: freed one by one among other
    // work, each free of a block far from the last waits on its own cache misses (its header, its
    // neighbours for merging, their lists), while a run of frees in a row overlaps them. The
    // caller is done with the block (it is no longer recorded anywhere); it may be held up to a
    // few dozen frees of the thread, and at most until the thread ends. Any thread.
    static void FreeSystemBlockSoon(void* block);
    // Registers the calling thread's clean-up of its waiting blocks now rather than at its first
    // such free (see MemoryManager::ThreadInitialize).
    static void EnlistThread();
};
