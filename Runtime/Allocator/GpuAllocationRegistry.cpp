#include "Runtime/Allocator/GpuAllocationRegistry.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdlib>
#include <map>

namespace
{
struct GpuAllocation
{
    uint32_t identifier;
    size_t size;
    uint32_t owner;
};

// Map nodes live under the label "MemoryProfiler". A node the heap cannot give stops the program
// after the out-of-memory report: a standard container cannot take a null block.
template <typename T>
struct MemoryProfilerAllocator
{
    typedef T value_type;
    MemoryProfilerAllocator() = default;
    template <typename U>
    MemoryProfilerAllocator(const MemoryProfilerAllocator<U>&) {}
    T* allocate(size_t count)
    {
        void* pointer = MallocAlignedWithLabel(count * sizeof(T), alignof(T), kMemMemoryProfiler, kAllocateOptionNone, "", __LINE__);
        if (pointer == nullptr)
            abort();
        return static_cast<T*>(pointer);
    }
    void deallocate(T* pointer, size_t) { FreeWithLabel(pointer, kMemMemoryProfiler); }
    template <typename U>
    bool operator==(const MemoryProfilerAllocator<U>&) const { return true; }
};

typedef std::map<uint32_t, GpuAllocation, std::less<uint32_t>, MemoryProfilerAllocator<std::pair<const uint32_t, GpuAllocation>>> GpuAllocationMap;

GpuAllocationMap* gGpuAllocations = nullptr;
size_t gTrackedGpuMemory = 0;
// Made on first use, which may come from another unit's static initializer.
Mutex& GetGpuAllocationMutex()
{
    static Mutex mutex;
    return mutex;
}

GpuAllocationMap& GetGpuAllocations()
{
    if (gGpuAllocations == nullptr)
        gGpuAllocations = new GpuAllocationMap();
    return *gGpuAllocations;
}
} // namespace

void TrackGpuAllocation(uint32_t identifier, size_t size, uint32_t owner, const char* file, int line)
{
    Mutex::AutoLock lock(GetGpuAllocationMutex());
    GpuAllocationMap& allocations = GetGpuAllocations();
    if (allocations.count(identifier) != 0)
    {
        // The total keeps counting the first record only, so that untracking it balances.
        LogMessage("allocation already registered?", 0, "", 1167, kError, 0, 0);
        return;
    }
    allocations.emplace(identifier, GpuAllocation{identifier, size, owner != 0 ? owner : identifier});
    gTrackedGpuMemory += size;
}

void UntrackGpuAllocation(uint32_t identifier, const char* file, int line)
{
    if (identifier == 0)
        return;
    Mutex::AutoLock lock(GetGpuAllocationMutex());
    GpuAllocationMap& allocations = GetGpuAllocations();
    auto found = allocations.find(identifier);
    if (found == allocations.end())
        return;
    gTrackedGpuMemory -= found->second.size;
    allocations.erase(found);
}

size_t GetTrackedGpuMemorySize()
{
    Mutex::AutoLock lock(GetGpuAllocationMutex());
    return gTrackedGpuMemory;
}
