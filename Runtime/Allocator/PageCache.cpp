#include "Runtime/Allocator/PageCache.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <new>

#if defined(ILVAR_SANITIZER_BUILD) && !defined(ILVAR_TSAN_BUILD)
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
constexpr size_t kPageBytes = 4096;
constexpr size_t kHugePageBytes = size_t(2) << 20;
// Address space is taken from the system at least this much at a time; pages are touched only
// when a span is used.
constexpr size_t kRegionBytes = size_t(64) << 20;

// The cache's own records live on the system heap: the engine's heaps sit on top of this one.
template <class T>
struct SystemHeapAllocator
{
    typedef T value_type;
    SystemHeapAllocator() = default;
    template <class U>
    SystemHeapAllocator(const SystemHeapAllocator<U>&) {}
    T* allocate(size_t count)
    {
        if (void* memory = malloc(count * sizeof(T)))
            return static_cast<T*>(memory);
        // Only a system heap that is out of memory gets here, and it cannot be answered.
        abort();
    }
    void deallocate(T* pointer, size_t) { free(pointer); }
    template <class U>
    bool operator==(const SystemHeapAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const SystemHeapAllocator<U>&) const { return false; }
};

typedef std::map<uintptr_t, size_t, std::less<uintptr_t>, SystemHeapAllocator<std::pair<const uintptr_t, size_t>>> SpansByAddress;
typedef std::multimap<size_t, uintptr_t, std::less<size_t>, SystemHeapAllocator<std::pair<const size_t, uintptr_t>>> SpansBySize;

// Free spans, twice indexed: by address to merge neighbours, by size for the best fit.
struct FreeSpans
{
    SpansByAddress byAddress;
    SpansBySize bySize;

    void Insert(uintptr_t start, size_t bytes)
    {
        byAddress.emplace(start, bytes);
        bySize.emplace(bytes, start);
    }
    void Erase(SpansByAddress::iterator span)
    {
        auto range = bySize.equal_range(span->second);
        for (auto it = range.first; it != range.second; ++it)
        {
            if (it->second == span->first)
            {
                bySize.erase(it);
                break;
            }
        }
        byAddress.erase(span);
    }
};

// Constant-initialised: the first pool may be made before any static constructor has run. The
// spans' records are made on first use and never destroyed, so that frees during the program's
// exit still find them.
std::mutex gMutex;
FreeSpans* gFreeSpans = nullptr;

size_t RoundUp(size_t value, size_t granule) { return (value + granule - 1) / granule * granule; }

// A mapping of `bytes` (a multiple of 2 MiB) starting on a 2 MiB boundary, advised for huge pages.
uintptr_t MapAligned(size_t bytes)
{
    const size_t reserved = bytes + kHugePageBytes;
    void* mapped = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return 0;
    char* base = static_cast<char*>(mapped);
    char* aligned = reinterpret_cast<char*>(RoundUp(reinterpret_cast<uintptr_t>(base), kHugePageBytes));
    if (aligned != base)
        munmap(base, size_t(aligned - base));
    char* end = aligned + bytes;
    if (end != base + reserved)
        munmap(end, size_t(base + reserved - end));
    // Advice only: without huge pages the spans still work with small ones.
    madvise(aligned, bytes, MADV_HUGEPAGE);
#if defined(ILVAR_SANITIZER_BUILD) && !defined(ILVAR_TSAN_BUILD)
    // The leak check scans the system heap and the globals, not mappings of our own: the objects
    // the pool heaps keep here hold the only pointers to many system-heap blocks.
    __lsan_register_root_region(aligned, bytes);
#endif
    return reinterpret_cast<uintptr_t>(aligned);
}

FreeSpans& Spans()
{
    if (gFreeSpans == nullptr)
    {
        void* memory = malloc(sizeof(FreeSpans));
        if (memory == nullptr)
            abort();
        gFreeSpans = new (memory) FreeSpans();
    }
    return *gFreeSpans;
}
} // namespace

void* PageCache::Allocate(size_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX - kRegionBytes)
        return nullptr;
    const size_t rounded = RoundUp(bytes, kPageBytes);
    std::lock_guard<std::mutex> lock(gMutex);
    FreeSpans& spans = Spans();
    auto fit = spans.bySize.lower_bound(rounded);
    uintptr_t start;
    size_t spanBytes;
    if (fit != spans.bySize.end())
    {
        start = fit->second;
        spanBytes = fit->first;
        spans.byAddress.erase(start);
        spans.bySize.erase(fit);
    }
    else
    {
        spanBytes = RoundUp(rounded > kRegionBytes ? rounded : kRegionBytes, kHugePageBytes);
        start = MapAligned(spanBytes);
        if (start == 0)
            return nullptr;
    }
    if (spanBytes > rounded)
        spans.Insert(start + rounded, spanBytes - rounded);
    return reinterpret_cast<void*>(start);
}

void PageCache::Free(void* span, size_t bytes)
{
    if (span == nullptr)
        return;
    uintptr_t start = reinterpret_cast<uintptr_t>(span);
    size_t rounded = RoundUp(bytes, kPageBytes);
    std::lock_guard<std::mutex> lock(gMutex);
    FreeSpans& spans = Spans();
    // Neighbours are merged whichever mapping they came from: all of it is the cache's memory.
    auto next = spans.byAddress.find(start + rounded);
    if (next != spans.byAddress.end())
    {
        rounded += next->second;
        spans.Erase(next);
    }
    auto after = spans.byAddress.lower_bound(start);
    if (after != spans.byAddress.begin())
    {
        auto previous = std::prev(after);
        if (previous->first + previous->second == start)
        {
            start = previous->first;
            rounded += previous->second;
            spans.Erase(previous);
        }
    }
    spans.Insert(start, rounded);
}
