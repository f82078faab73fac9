#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/IlvarDefaultAllocator.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/SmallBlockHeap.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

typedef IlvarDefaultAllocator<LowLevelAllocator> DefaultAllocator;
typedef DynamicHeapAllocator<LowLevelAllocator> FallbackAllocator;

// A growable array of (pointer, label) pairs under label "GfxThread", doubling from one pair; the
// pending flag is read without the mutex as a hint.
struct MemoryManager::FreeQueue
{
    struct Entry
    {
        void* pointer;
        MemLabel label;
    };
    Entry* entries = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    std::atomic<int> pending{0};
    Mutex mutex;
};

namespace
{
// The manager and every allocator it makes are placed here, never on the heap: the allocation
// machinery must work before the first static constructor has run. Sized for all of them with
// room to spare; a placement past the end gives no object.
constexpr size_t kArenaSize = 2 * (sizeof(MemoryManager) + sizeof(FallbackAllocator) + sizeof(TLSAllocator) + 4 * sizeof(DefaultAllocator) +
                                   sizeof(IphoneNewLabelAllocator) + 1024);
alignas(64) char gArena[kArenaSize];
size_t gArenaUsed = 0;

void* ReserveInArena(size_t size, size_t alignment)
{
    const size_t start = (gArenaUsed + alignment - 1) / alignment * alignment;
    if (start + size > kArenaSize)
        return nullptr;
    gArenaUsed = start + size;
    return gArena + start;
}

template <typename T, typename... Args>
T* PlaceInArena(Args&&... args)
{
    void* memory = ReserveInArena(sizeof(T), alignof(T));
    return memory != nullptr ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}

// Alignments become powers of two (0 counts as 1), then at least 16: ((a - 1) | 15) + 1.
size_t RoundAlignment(size_t alignment)
{
    alignment = AllocationHeader::NormalizeAlignment(alignment);
    return alignment > kMaxAllocationAlignment ? alignment : ((alignment - 1) | 15) + 1;
}

bool IsServable(size_t size, size_t alignment) { return size <= kMaxAllocationSize && alignment <= kMaxAllocationAlignment; }

void RefuseLabel(MemLabel label)
{
    ErrorString(Format("Memory label %d is not a memory label of this engine; the request is refused.", int(label)));
}

// Every thread the engine's thread service starts sets itself up and cleans up through the
// manager; installed at program load, before any such thread can start.
struct InstallThreadLifecycleHooks
{
    InstallThreadLifecycleHooks() { SetThreadLifecycleHooks(&MemoryManager::OnThreadStart, &MemoryManager::OnThreadExit); }
} gInstallThreadLifecycleHooks;

// Set while this thread builds the out-of-memory report: an allocation the report itself cannot
// get must not start a second report.
thread_local bool t_ReportingOutOfMemory = false;

// Allocate calls are counted per thread: a counter that only its thread writes needs no locked
// instruction, which would cost every allocation a few dozen cycles. The counters are listed for
// the sum, and a thread that ends adds its count to the ended threads' total. The records live on
// the system heap and are made on a thread's first allocation.
struct AllocateCounter
{
    std::atomic<uint64_t> count{0};
    AllocateCounter* next = nullptr;
};

// Constant-initialised: allocations start before any static constructor has run.
std::mutex gAllocateCountersMutex;
AllocateCounter* gAllocateCounters = nullptr;
std::atomic<uint64_t> gEndedThreadsAllocateCount{0};

// Marks a thread whose counter is gone (its thread-local storage is being torn down): its last
// allocations go to the ended threads' total directly.
AllocateCounter* const kCounterGone = reinterpret_cast<AllocateCounter*>(uintptr_t(1));
thread_local AllocateCounter* t_AllocateCounter = nullptr;

// Its destructor retires the thread's counter when the thread ends.
struct ThreadAllocateCounter
{
    ~ThreadAllocateCounter()
    {
        AllocateCounter* counter = t_AllocateCounter;
        t_AllocateCounter = kCounterGone;
        if (counter == nullptr || counter == kCounterGone)
            return;
        std::lock_guard<std::mutex> lock(gAllocateCountersMutex);
        gEndedThreadsAllocateCount.fetch_add(counter->count.load(std::memory_order_relaxed), std::memory_order_relaxed);
        for (AllocateCounter** link = &gAllocateCounters; *link != nullptr; link = &(*link)->next)
        {
            if (*link == counter)
            {
                *link = counter->next;
                break;
            }
        }
        counter->~AllocateCounter();
        free(counter);
    }
    bool live = false;
};
thread_local ThreadAllocateCounter t_ThreadAllocateCounter;

AllocateCounter* MakeThreadAllocateCounter()
{
    void* memory = malloc(sizeof(AllocateCounter));
    if (memory == nullptr)
        return kCounterGone;
    AllocateCounter* counter = new (memory) AllocateCounter();
    {
        std::lock_guard<std::mutex> lock(gAllocateCountersMutex);
        counter->next = gAllocateCounters;
        gAllocateCounters = counter;
    }
    // Touching the owner registers its destructor for this thread.
    t_ThreadAllocateCounter.live = true;
    t_AllocateCounter = counter;
    return counter;
}

void CountAllocate()
{
    AllocateCounter* counter = t_AllocateCounter;
    if (counter == nullptr)
        counter = MakeThreadAllocateCounter();
    if (counter == kCounterGone)
    {
        gEndedThreadsAllocateCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    counter->count.store(counter->count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
} // namespace

MemoryManager& GetMemoryManager()
{
    static MemoryManager* manager = MemoryManager::Create();
    return *manager;
}

MemoryManager* MemoryManager::Create()
{
    // Label identifiers are compile-time constants: nothing to fix before construction.
    void* memory = ReserveInArena(sizeof(MemoryManager), alignof(MemoryManager));
    return new (memory) MemoryManager();
}

MemoryManager::MemoryManager()
{
    m_FallbackAllocator = PlaceInArena<FallbackAllocator>(kFallbackPoolSize, size_t(0), true, "ALLOC_FALLBACK");
    for (BaseAllocator*& entry : m_LabelAllocators)
        entry = m_FallbackAllocator;
}

void MemoryManager::RegisterAllocator(BaseAllocator* allocator)
{
    if (allocator != nullptr && m_NumAllocators < kMaxAllocators)
        m_Allocators[m_NumAllocators++] = allocator;
}

void MemoryManager::InitializeAllocators()
{
    TLSAllocator::EnsureThreadSlots();

    m_TemporaryAllocator = PlaceInArena<TLSAllocator>("ALLOC_TEMP_THREAD");
    if (m_TemporaryAllocator != nullptr)
        m_TemporaryAllocatorSlot = m_TemporaryAllocator->GetSlot();
    RegisterAllocator(m_TemporaryAllocator);

    // An allocator the arena could not hold leaves its labels where they were.
    auto route = [this](BaseAllocator* allocator, int first, int last) {
        if (allocator != nullptr)
            for (int label = first; label <= last; ++label)
                m_LabelAllocators[label] = allocator;
    };
    BaseAllocator* defaultAllocator = PlaceInArena<DefaultAllocator>("ALLOC_DEFAULT");
    RegisterAllocator(defaultAllocator);
    route(defaultAllocator, 0, kMemAreaLabelCount - 1);
    route(m_TemporaryAllocator, kMemLabelSeperator, kMemLabelCount - 1);
    m_LabelAllocators[kMemStaticString] = m_FallbackAllocator;

    BaseAllocator* newDelete = PlaceInArena<IphoneNewLabelAllocator>();
    RegisterAllocator(newDelete);
    route(newDelete, kMemNewDelete, kMemNewDelete);

    BaseAllocator* gameObject = PlaceInArena<DefaultAllocator>("ALLOC_GAMEOBJECT");
    BaseAllocator* gfx = PlaceInArena<DefaultAllocator>("ALLOC_GFX");
    BaseAllocator* profiler = PlaceInArena<DefaultAllocator>("ALLOC_PROFILER");
    RegisterAllocator(gameObject);
    RegisterAllocator(gfx);
    RegisterAllocator(profiler);
    route(gameObject, kMemBaseObject, kMemBaseObject);
    for (MemLabel label : {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry, kMemTexture})
        route(gfx, label, label);
    route(profiler, kMemProfiler, kMemMemoryProfilerString);

    m_IsInitialized = true;
    m_FreeQueue.store(PlaceInArena<FreeQueue>(), std::memory_order_release);
}

BaseAllocator* MemoryManager::GetAllocator(MemLabel label)
{
    if (uint32_t(label) >= uint32_t(kMemLabelCount))
        return nullptr;
    BaseAllocator* allocator = m_LabelAllocators[label];
    // Temporary memory on a thread without its own stack allocator comes from the default heap.
    if (allocator != nullptr && allocator == m_TemporaryAllocator && TLSAllocator::GetThreadAllocator(m_TemporaryAllocatorSlot) == nullptr)
        return m_LabelAllocators[kMemDefault];
    return allocator;
}

StackAllocator* MemoryManager::GetThreadStackAllocator() const
{
    return static_cast<StackAllocator*>(TLSAllocator::GetThreadAllocator(m_TemporaryAllocatorSlot));
}

// Inline: every allocation and free asks, and the answer is almost always no.
inline __attribute__((always_inline)) void MemoryManager::ReplayQueuedFreesIfDue(BaseAllocator* allocator)
{
    FreeQueue* queue = m_FreeQueue.load(std::memory_order_acquire);
    if (allocator != m_TemporaryAllocator && queue != nullptr && queue->pending.load(std::memory_order_relaxed) != 0 &&
        Thread::CurrentThreadIsMainThread())
        FlushQueuedFrees();
}

void* MemoryManager::Allocate(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    CountAllocate();
    BaseAllocator* allocator = GetAllocator(label);
    if (allocator == nullptr)
    {
        RefuseLabel(label);
        return nullptr;
    }
    ReplayQueuedFreesIfDue(allocator);
    alignment = RoundAlignment(alignment);
    void* pointer = IsServable(size, alignment) ? allocator->Allocate(size, alignment) : nullptr;
    if (pointer == nullptr && (options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
        ReportOutOfMemory(size, alignment, label, line, file);
    return pointer;
}

void MemoryManager::Deallocate(void* pointer, MemLabel label, size_t size)
{
    if (pointer == nullptr)
        return;
    BaseAllocator* allocator = GetAllocator(label);
    if (allocator == nullptr)
    {
        RefuseLabel(label);
        return;
    }
    ReplayQueuedFreesIfDue(allocator);
    if (size != 0 ? allocator->TryDeallocateSized(pointer, size) : allocator->TryDeallocate(pointer))
        return;
    if (Thread::CurrentThreadIsMainThread() || m_FallbackAllocator->Contains(pointer))
        DeallocateAny(pointer);
    else
        QueueFree(pointer, label);
}

void MemoryManager::PrefetchBlockRecord(const void* pointer, MemLabel label)
{
    if (uint32_t(label) >= uint32_t(kMemLabelCount))
        return;
    BaseAllocator* allocator = m_LabelAllocators[label];
    if (allocator != nullptr && allocator != m_TemporaryAllocator)
        allocator->PrefetchRecord(pointer);
}

void* MemoryManager::Reallocate(void* pointer, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    BaseAllocator* allocator = GetAllocator(label);
    if (allocator == nullptr)
    {
        RefuseLabel(label);
        return nullptr;
    }
    ReplayQueuedFreesIfDue(allocator);
    const size_t rounded = RoundAlignment(alignment);
    const bool quiet = (options & kAllocateOptionReturnNullIfOutOfMemory) != 0;
    if (!IsServable(size, rounded))
    {
        if (!quiet)
            ReportOutOfMemory(size, rounded, label, line, file);
        return nullptr;
    }

    if (pointer != nullptr && !allocator->Contains(pointer))
    {
        // Another allocator's block moves into the label's allocator. Its owner gives the size to
        // copy; a block nobody owns is refused rather than read.
        size_t oldSize = 0;
        if (BaseAllocator* owner = GetAllocatorContainingPtr(pointer))
            oldSize = owner->GetPtrSize(pointer);
        else if (IsTornDown() || !GetThreadStackPtrSize(pointer, oldSize))
        {
            if (!IsTornDown())
                ReportUnownedPointer(pointer);
            return nullptr;
        }
        void* moved = Allocate(size, alignment, label, options, file, line);
        if (moved == nullptr)
            return nullptr;
        if (size != 0)
            memcpy(moved, pointer, oldSize < size ? oldSize : size);
        if (!Thread::CurrentThreadIsMainThread() && !m_FallbackAllocator->Contains(pointer))
            QueueFree(pointer, label);
        else
            DeallocateAny(pointer);
        return moved;
    }

    void* moved = allocator->Reallocate(pointer, size, rounded);
    if (moved == nullptr && !quiet)
        ReportOutOfMemory(size, rounded, label, line, file);
    return moved;
}

BaseAllocator* MemoryManager::GetAllocatorContainingPtr(const void* pointer)
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator != nullptr && allocator->IsAssigned() && allocator->Contains(pointer))
            return allocator;
    }
    if (m_FallbackAllocator->Contains(pointer))
        return m_FallbackAllocator;
    return nullptr;
}

void MemoryManager::DeallocateAny(void* pointer)
{
    if (BaseAllocator* owner = GetAllocatorContainingPtr(pointer))
    {
        owner->Deallocate(pointer);
        return;
    }
    // After tear-down the owner may have been destroyed: nothing can be done, quietly. Before,
    // a block of another thread's temporary allocator is found through the recorded stacks; any
    // other pointer was never the engine's and is left alone, not handed to the system heap.
    if (IsTornDown() || DeallocateFromThreadStack(pointer))
        return;
    ReportUnownedPointer(pointer);
}

void MemoryManager::ReportUnownedPointer(const void* pointer)
{
    ErrorString(Format("Could not free memory at %p: no allocator of the memory manager owns it.", pointer));
}

bool MemoryManager::DeallocateFromThreadStack(void* pointer)
{
    StackAllocator* own = GetThreadStackAllocator();
    Mutex::AutoLock lock(m_ThreadTempAllocatorsMutex);
    for (StackAllocator* stack : m_ThreadTempAllocators)
        if (stack != nullptr && stack != own && stack->DeallocateFromOtherThread(pointer))
            return true;
    return false;
}

bool MemoryManager::GetThreadStackPtrSize(const void* pointer, size_t& size)
{
    StackAllocator* own = GetThreadStackAllocator();
    Mutex::AutoLock lock(m_ThreadTempAllocatorsMutex);
    for (StackAllocator* stack : m_ThreadTempAllocators)
    {
        if (stack != nullptr && stack != own && stack->ContainsFromOtherThread(pointer))
        {
            size = stack->GetPtrSize(pointer);
            return true;
        }
    }
    return false;
}

void MemoryManager::QueueFree(void* pointer, MemLabel label)
{
    FreeQueue* queue = m_FreeQueue.load(std::memory_order_acquire);
    if (queue == nullptr || IsTornDown())
    {
        DeallocateAny(pointer);
        return;
    }
    Mutex::AutoLock lock(queue->mutex);
    if (queue->count == queue->capacity)
    {
        const size_t capacity = queue->capacity == 0 ? 1 : queue->capacity * 2;
        void* grown = Reallocate(queue->entries, capacity * sizeof(FreeQueue::Entry), 16, kMemGfxThread, kAllocateOptionNone, "", __LINE__);
        // Without room the block stays allocated: leaking it is the only safe choice here.
        if (grown == nullptr)
            return;
        queue->entries = static_cast<FreeQueue::Entry*>(grown);
        queue->capacity = capacity;
    }
    queue->entries[queue->count++] = {pointer, label};
    queue->pending.store(1, std::memory_order_relaxed);
}

void MemoryManager::FlushQueuedFrees()
{
    FreeQueue* queue = m_FreeQueue.load(std::memory_order_acquire);
    if (queue == nullptr)
        return;
    Mutex::AutoLock lock(queue->mutex);
    queue->pending.store(0, std::memory_order_relaxed);
    for (size_t i = 0; i < queue->count; ++i)
    {
        const FreeQueue::Entry entry = queue->entries[i];
        BaseAllocator* allocator = GetAllocator(entry.label);
        if (allocator != nullptr && allocator->Contains(entry.pointer))
            Deallocate(entry.pointer, entry.label);
        else
            DeallocateAny(entry.pointer);
    }
    queue->count = 0;
}

void MemoryManager::ReleaseFreeQueue()
{
    FreeQueue* queue = m_FreeQueue.load(std::memory_order_acquire);
    if (queue == nullptr)
        return;
    FlushQueuedFrees();
    void* storage;
    {
        Mutex::AutoLock lock(queue->mutex);
        storage = queue->entries;
        queue->entries = nullptr;
        queue->capacity = 0;
        queue->count = 0;
    }
    FreeWithLabel(storage, kMemGfxThread);
}

void MemoryManager::ThreadInitialize()
{
    // A thread-local object with a destructor registers it with the C library under the dynamic
    // loader's lock, which a library being loaded on another thread (the graphics driver, some
    // 30 ms at the start) holds throughout: registered here, before the thread's first block,
    // none of the heaps' clean-ups waits for that load in the middle of the thread's work.
    LowLevelAllocator::EnlistThread();
    SmallBlockHeap::EnlistThread();
    if (t_AllocateCounter == nullptr)
        (void)MakeThreadAllocateCounter();
    if (Thread::CurrentThreadIsMainThread() && !m_IsInitialized && !IsTornDown())
        InitializeAllocators();
    // Before set-up and after tear-down there is no temporary allocator: temporary labels then
    // use the heap, and the thread needs nothing of its own.
    TLSAllocator* temporary = m_TemporaryAllocator;
    if (temporary == nullptr || !TLSAllocator::EnsureThreadSlots() || temporary->IsAssigned())
        return;
    StackAllocator* stack = new StackAllocator(kThreadStackAllocatorSize, "ALLOC_TEMP_THREAD");
    temporary->ThreadInitialize(stack);
    Mutex::AutoLock lock(m_ThreadTempAllocatorsMutex);
    for (StackAllocator*& entry : m_ThreadTempAllocators)
    {
        if (entry == nullptr)
        {
            entry = stack;
            break;
        }
    }
}

void MemoryManager::ThreadCleanup()
{
    if (!Thread::CurrentThreadIsMainThread())
    {
        if (StackAllocator* stack = GetThreadStackAllocator())
        {
            {
                Mutex::AutoLock lock(m_ThreadTempAllocatorsMutex);
                for (StackAllocator*& entry : m_ThreadTempAllocators)
                    if (entry == stack)
                        entry = nullptr;
            }
            TLSAllocator::SetThreadAllocator(m_TemporaryAllocatorSlot, nullptr);
            delete stack;
        }
        TLSAllocator::ReleaseThreadSlots();
        return;
    }
    if (!m_IsInitialized || IsTornDown())
        return;
    // A thread of the engine that has not ended may still allocate: a start that failed leaves its
    // workers behind, and one of them may not even be past its first block when the process ends.
    // The heaps then stay as they are for the rest of the process.
    if (Thread::GetUnfinishedCount() > 0)
        return;

    if (FreeQueue* queue = m_FreeQueue.load(std::memory_order_acquire))
    {
        FlushQueuedFrees();
        m_FreeQueue.store(nullptr, std::memory_order_release);
        FreeWithLabel(queue->entries, kMemGfxThread);
        queue->~FreeQueue();
    }
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        m_Allocators[i]->~BaseAllocator();
        m_Allocators[i] = nullptr;
    }
    m_NumAllocators = 0;
    m_TemporaryAllocator = nullptr;
    for (BaseAllocator*& entry : m_LabelAllocators)
        entry = m_FallbackAllocator;
    m_IsTornDown.store(true, std::memory_order_relaxed);
}

uint64_t MemoryManager::GetAllocateCount() const
{
    std::lock_guard<std::mutex> lock(gAllocateCountersMutex);
    uint64_t total = gEndedThreadsAllocateCount.load(std::memory_order_relaxed);
    for (const AllocateCounter* counter = gAllocateCounters; counter != nullptr; counter = counter->next)
        total += counter->count.load(std::memory_order_relaxed);
    return total;
}

void MemoryManager::OnThreadStart() { GetMemoryManager().ThreadInitialize(); }

void MemoryManager::OnThreadExit() { GetMemoryManager().ThreadCleanup(); }

void MemoryManager::FrameMaintenance()
{
    if (m_TemporaryAllocator != nullptr)
        (void)m_TemporaryAllocator->GetAllocatedMemorySize();
}

size_t MemoryManager::GetTotalAllocatedMemory()
{
    size_t total = 0;
    for (int i = 0; i < m_NumAllocators; ++i)
        if (m_Allocators[i] != nullptr && m_Allocators[i] != m_TemporaryAllocator)
            total += m_Allocators[i]->GetAllocatedMemorySize();
    Mutex::AutoLock lock(m_ThreadTempAllocatorsMutex);
    for (StackAllocator* stack : m_ThreadTempAllocators)
        if (stack != nullptr)
            total += stack->GetAllocatedMemorySize();
    return total;
}

size_t MemoryManager::GetProfilerMemory()
{
    BaseAllocator* profiler = m_LabelAllocators[kMemProfiler];
    for (int i = 1; i < m_NumAllocators; ++i)
        if (m_Allocators[i] == profiler)
            return profiler->GetAllocatedMemorySize();
    return 0;
}

void MemoryManager::LogMemoryOverview(std::string& text)
{
    text += "Memory overview\n\n";
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator == nullptr)
            continue;
        // The temporary allocator shows the calling thread's stack allocator (0 without one).
        const size_t peak = allocator == m_TemporaryAllocator ? 0 : allocator->GetPeakAllocatedMemorySize();
        text += Format("\n[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(), allocator->GetAllocatedMemorySize(), peak,
                       allocator->GetReservedSizeTotal());
    }
}

void MemoryManager::ReportOutOfMemory(size_t size, size_t alignment, MemLabel label, int line, const char* file)
{
    if (t_ReportingOutOfMemory)
        return;
    t_ReportingOutOfMemory = true;
    {
        std::string text;
        text.reserve(30720);
        text += "Could not allocate memory: System out of memory!\n";
        text += Format("Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n", size, int(alignment), GetMemLabelName(label));
        text += Format("Allocation happend at: Line:%d in %s\n", line, file != nullptr ? file : "");
        LogMemoryOverview(text);
        ConsolePrintf("%s", text.c_str());
        LogMessage(text.c_str(), 0, "", 885, kError | kFatal | kReportBug, 0, 0);
    }
    t_ReportingOutOfMemory = false;
}
