#include "Runtime/Allocator/SystemHeap.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#if !defined(ILVAR_SANITIZER_BUILD)
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#endif

namespace
{
#if !defined(ILVAR_SANITIZER_BUILD)
const size_t kHugePage = size_t(2) << 20;
// The mapping threshold at the C library's ceiling: a fixed one, which frees do not move. With
// mappings off it only matters where the heap cannot grow and a mapping is the last resort.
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

// Page by page, with a write that leaves the byte as it is: the heap may already have handed the
// page out, and a locked read-modify-write cannot lose another thread's store. A fault takes only
// the lock of its own mapping, where a populate call would hold the whole address space's lock
// for each huge page it clears, and the main thread's mappings (the driver's libraries) would
// wait for it. The thread must not slow down the loading of the graphics driver and the start of
// the scripting runtime, which take every processor of a small machine at the start: a processor
// running only it would count as busy, and the scheduler left the driver's thread and the main
// thread sharing the other processor of two for the whole of the driver's load while this thread
// had one to itself. So it pauses after each huge page: its processor goes idle for a moment and
// takes a thread that waits for one. It keeps the process's own priority: a thread of the idle
// class (or at the lowest nice value) is hardly ever given a processor while other threads want
// them all, the process's end waits for every one of its threads, and the last one out tears the
// address space down at its own priority. Under a full load a player whose prefault had not got
// through its pages yet took minutes to end after its script had filled a 2 GB managed heap; and
// an unprivileged process cannot give a thread its priority back. A page it has not reached when
// the heap hands it out is faulted in by the thread that writes it.
void Prefault(uintptr_t begin, uintptr_t end)
{
    pthread_setname_np(pthread_self(), "IlvarHeapFault");
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const timespec pause = {0, 20 * 1000};
    for (uintptr_t at = begin; at < end; at += page)
    {
        __atomic_fetch_or(reinterpret_cast<unsigned char*>(at), static_cast<unsigned char>(0), __ATOMIC_RELAXED);
        if (((at + page) & (kHugePage - 1)) == 0)
            nanosleep(&pause, nullptr);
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
    // These stay set: the heap serves every block itself, large ones too, and never hands memory
    // back on a free at its top. A large block on a mapping of its own is a fresh mapping each
    // time it is made (tables rebuilt, files read, a scene's arrays), faulted in page by page; so
    // is heap memory given back and taken again. The heap keeps what it had at its peak, as the
    // page cache under the pool heaps does, and a scene loaded after another one reuses the
    // memory the first one left.
    if (mallopt(M_MMAP_THRESHOLD, int(kLargestHeapBlock)) == 0 || mallopt(M_MMAP_MAX, 0) == 0 ||
        mallopt(M_TRIM_THRESHOLD, INT_MAX) == 0)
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
    // A thread refused (no memory left for its stack) leaves the pages to be faulted in as used.
    if (prefaultEnd > begin)
    {
        try
        {
            std::thread(Prefault, begin, prefaultEnd).detach();
        }
        catch (const std::system_error&)
        {
        }
    }
    return true;
#endif
}
