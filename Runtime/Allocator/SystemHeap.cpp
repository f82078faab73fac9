#include "Runtime/Allocator/SystemHeap.h"

#include <cstdint>
#include <cstdlib>

#if !defined(ILVAR_SANITIZER_BUILD)
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <thread>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#endif

namespace
{
#if !defined(ILVAR_SANITIZER_BUILD)
const size_t kHugePage = size_t(2) << 20;
// The largest block the heap serves itself (the C library's ceiling for the threshold); larger
// ones keep mappings of their own.
const size_t kLargestHeapBlock = size_t(32) << 20;
// The heap is grown in blocks of this size, each below that threshold.
const size_t kGrowBlock = size_t(16) << 20;
const int kMaxGrowBlocks = 16;

// Grows the heap by `bytes` and frees them again: they stay mapped as the heap's free top, untouched
// but for the blocks' headers. Answers the reserve's start, or 0 when the blocks did not come from
// one stretch of the heap's break.
uintptr_t GrowHeap(size_t bytes)
{
    void* blocks[kMaxGrowBlocks] = {};
    const int count = int((bytes + kGrowBlock - 1) / kGrowBlock);
    for (int i = 0; i < count; ++i)
        blocks[i] = malloc(kGrowBlock);
    const uintptr_t first = reinterpret_cast<uintptr_t>(blocks[0]);
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
    bool contiguous = blocks[0] != nullptr;
    for (int i = 1; i < count; ++i)
        contiguous = contiguous && reinterpret_cast<uintptr_t>(blocks[i]) > reinterpret_cast<uintptr_t>(blocks[i - 1]);
    for (int i = count - 1; i >= 0; --i)
        free(blocks[i]);
    return contiguous && first < end && end - first >= bytes ? first : 0;
}

// One huge page per call, so that the address-space lock is let go in between and the main thread's
// mappings (the driver's libraries) do not wait for the whole range.
void Prefault(uintptr_t begin, uintptr_t end)
{
    pthread_setname_np(pthread_self(), "IlvarHeapFault");
    for (uintptr_t page = begin; page < end; page += kHugePage)
    {
        if (madvise(reinterpret_cast<void*>(page), kHugePage, MADV_POPULATE_WRITE) != 0)
            return;
    }
}
#endif
} // namespace

bool ReserveSystemHeap(size_t reserveBytes, size_t prefaultBytes)
{
#if defined(ILVAR_SANITIZER_BUILD)
    (void)reserveBytes;
    (void)prefaultBytes;
    return false;
#else
    if (reserveBytes < kHugePage || reserveBytes > kGrowBlock * kMaxGrowBlocks)
        return false;
    // Both stay set: the heap neither hands the reserve back on a free at its top nor sends
    // mid-sized blocks to fresh mappings.
    if (mallopt(M_MMAP_THRESHOLD, int(kLargestHeapBlock)) == 0 || mallopt(M_TRIM_THRESHOLD, int(reserveBytes + kHugePage)) == 0)
        return false;
    const uintptr_t first = GrowHeap(reserveBytes);
    if (first == 0)
        return false;
    const uintptr_t begin = (first + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (first + reserveBytes) & ~(kHugePage - 1);
    if (end <= begin)
        return false;
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    // Faulting in leaves the contents as they are (zero): the heap may hand the pages out meanwhile.
    const uintptr_t prefaultEnd = begin + (prefaultBytes & ~(kHugePage - 1)) < end ? begin + (prefaultBytes & ~(kHugePage - 1)) : end;
    if (prefaultEnd > begin)
        std::thread(Prefault, begin, prefaultEnd).detach();
    return true;
#endif
}
