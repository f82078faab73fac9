#include "Runtime/Allocator/SmallBlockHeap.h"
#include "Runtime/Threads/SpinLock.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <utility>

// The thread sanitizer checks the heap's hand-overs between threads; the address sanitizer needs
// every block to be its own.
#if !defined(ILVAR_SANITIZER_BUILD) || defined(ILVAR_TSAN_BUILD)
#define ILVAR_SMALL_BLOCK_HEAP 1
#endif

#if defined(ILVAR_SMALL_BLOCK_HEAP)
namespace
{
constexpr size_t kGranule = 16;
constexpr int kClassCount = int(SmallBlockHeap::kLargestBlock / kGranule);
constexpr int kSlabShift = 16;
constexpr size_t kSlabSize = size_t(1) << kSlabShift;
constexpr size_t kSpanSize = size_t(1) << 20;
constexpr size_t kMaxSpans = SmallBlockHeap::kMaxHeapBytes / kSpanSize;
// Blocks a magazine holds: a trade with the depot every 64 blocks at most, and a thread holds at
// most two magazines of each size (32 KB of the largest).
constexpr int kMagazineSize = 64;

// One byte per 64 KB of a 48-bit address space: 0, or the size class + 1 of the slab there. The
// root's entries are leaves of 4 GB each, made when a slab first lies in their range and kept.
constexpr int kHeapLeafShift = 32;
constexpr size_t kLeafEntries = size_t(1) << (kHeapLeafShift - kSlabShift);
constexpr size_t kRootEntries = size_t(1) << (48 - kHeapLeafShift);
std::atomic<uint8_t*> g_Registry[kRootEntries];

struct Magazine
{
    Magazine* next;
    int count;
    void* blocks[kMagazineSize];
};

// Per size class: magazines that hold blocks (full, or partly full when a thread ended), empty
// ones, and the rest of the slab being cut into blocks.
struct alignas(64) Depot
{
    SpinLock lock;
    Magazine* full = nullptr;
    Magazine* empty = nullptr;
    char* carve = nullptr;
    char* carveEnd = nullptr;
};
Depot g_Depots[kClassCount];

SpinLock g_SpanLock;
char* g_SpanNext = nullptr;
char* g_SpanEnd = nullptr;
size_t g_SpanCount = 0;

size_t ClassBytes(int sizeClass) { return size_t(sizeClass + 1) * kGranule; }

Magazine* Pop(Magazine*& list)
{
    Magazine* head = list;
    if (head != nullptr)
        list = head->next;
    return head;
}

void Push(Magazine*& list, Magazine* magazine)
{
    magazine->next = list;
    list = magazine;
}

// An empty magazine: from the depot's, else a new one from the system heap (null when none).
Magazine* TakeEmpty(Depot& depot)
{
    Magazine* magazine = Pop(depot.empty);
    if (magazine == nullptr)
        magazine = static_cast<Magazine*>(malloc(sizeof(Magazine)));
    if (magazine != nullptr)
        magazine->count = 0;
    return magazine;
}

bool Register(const char* slab, int sizeClass)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(slab);
    std::atomic<uint8_t*>& root = g_Registry[address >> kHeapLeafShift];
    uint8_t* leaf = root.load(std::memory_order_acquire);
    if (leaf == nullptr)
    {
        uint8_t* made = static_cast<uint8_t*>(calloc(kLeafEntries, 1));
        if (made == nullptr)
            return false;
        if (root.compare_exchange_strong(leaf, made, std::memory_order_acq_rel))
            leaf = made;
        else
            free(made);
    }
    leaf[(address >> kSlabShift) & (kLeafEntries - 1)] = uint8_t(sizeClass + 1);
    return true;
}

// A slab for the class, registered; null at the ceiling or when the system heap has no span.
char* NewSlab(int sizeClass)
{
    char* slab = nullptr;
    g_SpanLock.Lock();
    if (g_SpanNext == g_SpanEnd && g_SpanCount < kMaxSpans)
    {
        // Spans are never given back: the slabs' blocks stay with their sizes.
        if (char* span = static_cast<char*>(aligned_alloc(kSlabSize, kSpanSize)))
        {
            g_SpanNext = span;
            g_SpanEnd = span + kSpanSize;
            ++g_SpanCount;
        }
    }
    if (g_SpanNext != g_SpanEnd)
    {
        slab = g_SpanNext;
        g_SpanNext += kSlabSize;
    }
    g_SpanLock.Unlock();
    // A slab whose registry leaf could not be had is left unused.
    return slab != nullptr && Register(slab, sizeClass) ? slab : nullptr;
}

// Fills the magazine with new blocks of the depot's slabs, lowest address last in, so that a run
// of allocations walks up through memory. The depot is locked.
void Carve(Depot& depot, int sizeClass, Magazine& magazine)
{
    const size_t bytes = ClassBytes(sizeClass);
    const int first = magazine.count;
    while (magazine.count < kMagazineSize)
    {
        if (size_t(depot.carveEnd - depot.carve) < bytes)
        {
            char* slab = NewSlab(sizeClass);
            if (slab == nullptr)
                break;
            depot.carve = slab;
            depot.carveEnd = slab + kSlabSize;
        }
        magazine.blocks[magazine.count++] = depot.carve;
        depot.carve += bytes;
    }
    std::reverse(magazine.blocks + first, magazine.blocks + magazine.count);
}

// A free straight into the depot: the thread has no magazine to put it in. The depot is locked.
void FreeToDepot(Depot& depot, void* block)
{
    if (depot.full == nullptr || depot.full->count == kMagazineSize)
    {
        Magazine* magazine = TakeEmpty(depot);
        // Without a magazine the block stays out of use: the system heap has nothing left.
        if (magazine == nullptr)
            return;
        Push(depot.full, magazine);
    }
    depot.full->blocks[depot.full->count++] = block;
}

// Constant-initialised and trivially destructible: usable from the first allocation on, and after
// the thread's clean-up has run (blocks are then freed to the depot, and allocations refused).
struct ThreadCache
{
    Magazine* current[kClassCount];
    Magazine* spare[kClassCount];
    // 0 before the thread's first trade with a depot, 1 while the clean-up is registered, 2 after
    // it ran.
    int state;
};
thread_local ThreadCache t_Cache;

// Hands the thread's magazines to the depots when the thread ends.
struct ThreadCacheCleanup
{
    ~ThreadCacheCleanup()
    {
        ThreadCache& cache = t_Cache;
        for (int sizeClass = 0; sizeClass < kClassCount; ++sizeClass)
        {
            Depot& depot = g_Depots[sizeClass];
            depot.lock.Lock();
            for (Magazine** held : {&cache.current[sizeClass], &cache.spare[sizeClass]})
            {
                if (*held != nullptr)
                    Push((*held)->count != 0 ? depot.full : depot.empty, *held);
                *held = nullptr;
            }
            depot.lock.Unlock();
        }
        cache.state = 2;
    }
    bool live = false;
};
thread_local ThreadCacheCleanup t_CacheCleanup;

// False once the thread's clean-up has run.
bool Enlist(ThreadCache& cache)
{
    if (cache.state == 1)
        return true;
    if (cache.state == 2)
        return false;
    // Touching the clean-up registers its destructor for this thread.
    t_CacheCleanup.live = true;
    cache.state = 1;
    return true;
}

__attribute__((noinline)) void* AllocateSlow(ThreadCache& cache, int sizeClass)
{
    if (!Enlist(cache))
        return nullptr;
    Magazine*& current = cache.current[sizeClass];
    Magazine*& spare = cache.spare[sizeClass];
    if (spare != nullptr && spare->count != 0)
    {
        std::swap(current, spare);
        return current->blocks[--current->count];
    }
    // Both are empty (or missing): a magazine with blocks comes from the depot, or is cut anew.
    Depot& depot = g_Depots[sizeClass];
    depot.lock.Lock();
    if (Magazine* loaded = Pop(depot.full))
    {
        if (spare != nullptr)
            Push(depot.empty, spare);
        spare = current;
        current = loaded;
        // A magazine from the depot was filled long ago: its lines are fetched at once, not one
        // miss per eight blocks.
        for (size_t line = 0; line < sizeof(Magazine); line += 64)
            __builtin_prefetch(reinterpret_cast<const char*>(loaded) + line);
    }
    else
    {
        if (current == nullptr)
            current = TakeEmpty(depot);
        if (current != nullptr)
            Carve(depot, sizeClass, *current);
    }
    depot.lock.Unlock();
    if (current == nullptr || current->count == 0)
        return nullptr;
    return current->blocks[--current->count];
}

__attribute__((noinline)) void FreeSlow(ThreadCache& cache, int sizeClass, void* block)
{
    Depot& depot = g_Depots[sizeClass];
    if (!Enlist(cache))
    {
        depot.lock.Lock();
        FreeToDepot(depot, block);
        depot.lock.Unlock();
        return;
    }
    Magazine*& current = cache.current[sizeClass];
    Magazine*& spare = cache.spare[sizeClass];
    if (spare != nullptr && spare->count == 0)
    {
        std::swap(current, spare);
        current->blocks[current->count++] = block;
        return;
    }
    // The current magazine is full (or missing): the spare (holding blocks) goes to the depot, the
    // full one becomes the spare, and an empty one the current.
    depot.lock.Lock();
    if (current != nullptr)
    {
        if (spare != nullptr)
            Push(depot.full, spare);
        spare = current;
    }
    current = TakeEmpty(depot);
    if (current != nullptr)
        current->blocks[current->count++] = block;
    else
        FreeToDepot(depot, block);
    depot.lock.Unlock();
}

int ClassOf(const void* block)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    const uint8_t* leaf = g_Registry[address >> kHeapLeafShift].load(std::memory_order_acquire);
    return int(leaf[(address >> kSlabShift) & (kLeafEntries - 1)]) - 1;
}
} // namespace

void* SmallBlockHeap::Allocate(size_t size)
{
    if (size - 1 >= kLargestBlock)
        return nullptr;
    const int sizeClass = int((size - 1) / kGranule);
    ThreadCache& cache = t_Cache;
    Magazine* magazine = cache.current[sizeClass];
    if (magazine != nullptr && magazine->count != 0)
    {
        void* block = magazine->blocks[--magazine->count];
        // The next block of the size is written soon after it is handed out: its lines are
        // fetched meanwhile, for writing.
        if (magazine->count != 0)
        {
            const char* next = static_cast<const char*>(magazine->blocks[magazine->count - 1]);
            const uintptr_t end = reinterpret_cast<uintptr_t>(next) + (size_t(sizeClass) + 1) * kGranule;
            for (uintptr_t line = reinterpret_cast<uintptr_t>(next) & ~uintptr_t(63); line < end; line += 64)
                __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
        }
        return block;
    }
    return AllocateSlow(cache, sizeClass);
}

bool SmallBlockHeap::Owns(const void* pointer)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    if ((address >> 48) != 0)
        return false;
    const uint8_t* leaf = g_Registry[address >> kHeapLeafShift].load(std::memory_order_acquire);
    return leaf != nullptr && leaf[(address >> kSlabShift) & (kLeafEntries - 1)] != 0;
}

void SmallBlockHeap::Free(void* block)
{
    const int sizeClass = ClassOf(block);
    ThreadCache& cache = t_Cache;
    Magazine* magazine = cache.current[sizeClass];
    if (magazine != nullptr && magazine->count < kMagazineSize)
    {
        magazine->blocks[magazine->count++] = block;
        return;
    }
    FreeSlow(cache, sizeClass, block);
}

size_t SmallBlockHeap::BlockSize(const void* block)
{
    return ClassBytes(ClassOf(block));
}

void SmallBlockHeap::EnlistThread()
{
    (void)Enlist(t_Cache);
}

#else

void* SmallBlockHeap::Allocate(size_t) { return nullptr; }
bool SmallBlockHeap::Owns(const void*) { return false; }
void SmallBlockHeap::Free(void*) {}
size_t SmallBlockHeap::BlockSize(const void*) { return 0; }
void SmallBlockHeap::EnlistThread() {}

#endif
