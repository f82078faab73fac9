#pragma once
// The process-wide memory manager: maps each memory label to an allocator, gives every block at
// least 16-byte alignment, keeps a last-in-first-out temporary allocator per thread, hands frees
// that another thread cannot perform to the main thread, and writes the out-of-memory report.
// It and its allocators live in a static arena, so it works from the first static constructor.
//
// Before set-up (the main thread's first ThreadInitialize) and after tear-down (the main thread's
// ThreadCleanup) every label is served by the 1 MiB-pool fallback heap. Set-up and tear-down run
// on the main thread while no other thread allocates; everything else may be called from any
// thread.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <string>

class BaseAllocator;
class StackAllocator;
class TLSAllocator;

class MemoryManager
{
public:
    static constexpr int kMaxAllocators = 16;
    static constexpr int kMaxThreadStackAllocators = 128;
    static constexpr size_t kThreadStackAllocatorSize = 65536;
    static constexpr size_t kFallbackPoolSize = 1048576;

    void* Allocate(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
    // size: what the block was asked for with, when the caller knows it (a sized delete); 0 when not.
    void Deallocate(void* pointer, MemLabel label, size_t size = 0);
    void* Reallocate(void* pointer, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
    // A hint from a caller that will soon free the block under the label: the label's allocator
    // fetches its record of the block. Nothing is checked or changed.
    void PrefetchBlockRecord(const void* pointer, MemLabel label);

    // The allocator that serves the label on the calling thread; null for labels above 172.
    BaseAllocator* GetAllocator(MemLabel label);
    // Among the allocators the calling thread may use, and the fallback heap; null when none.
    BaseAllocator* GetAllocatorContainingPtr(const void* pointer);

    // Per-thread set-up; the main thread's first call sets the allocators up. The thread service
    // calls these through OnThreadStart/OnThreadExit around every thread it starts.
    void ThreadInitialize();
    // Per-thread clean-up; on the main thread the tear-down of every allocator.
    void ThreadCleanup();
    static void OnThreadStart();
    static void OnThreadExit();

    // Main thread, once per frame.
    void FrameMaintenance();
    // Main thread: replays the queued frees and gives the queue's storage back.
    void ReleaseFreeQueue();

    size_t GetTotalAllocatedMemory();
    size_t GetProfilerMemory();
    void LogMemoryOverview(std::string& text);
    void ReportOutOfMemory(size_t size, size_t alignment, MemLabel label, int line, const char* file);

    bool IsInitialized() const { return m_IsInitialized; }
    bool IsTornDown() const { return m_IsTornDown.load(std::memory_order_relaxed); }
    BaseAllocator* GetFallbackAllocator() const { return m_FallbackAllocator; }
    int GetAllocatorCount() const { return m_NumAllocators; }
    // Allocate calls on every thread since the manager was made (a running count, not live blocks).
    // Each thread counts its own calls; this adds them up.
    uint64_t GetAllocateCount() const;
    BaseAllocator* GetAllocatorAt(int index) const { return m_Allocators[index]; }
    // The calling thread's stack allocator, or null.
    StackAllocator* GetThreadStackAllocator() const;

private:
    friend MemoryManager& GetMemoryManager();
    struct FreeQueue;

    MemoryManager();
    static MemoryManager* Create();
    void InitializeAllocators();
    void RegisterAllocator(BaseAllocator* allocator);

    void ReplayQueuedFreesIfDue(BaseAllocator* allocator);
    void FlushQueuedFrees();
    void QueueFree(void* pointer, MemLabel label);
    void DeallocateAny(void* pointer);
    // Frees or sizes a block of another thread's stack allocator; false when none holds it.
    bool DeallocateFromThreadStack(void* pointer);
    bool GetThreadStackPtrSize(const void* pointer, size_t& size);
    void ReportUnownedPointer(const void* pointer);

    TLSAllocator* m_TemporaryAllocator = nullptr;
    BaseAllocator* m_FallbackAllocator = nullptr;
    BaseAllocator* m_Allocators[kMaxAllocators] = {};
    StackAllocator* m_ThreadTempAllocators[kMaxThreadStackAllocators] = {};
    int m_NumAllocators = 0;
    bool m_IsInitialized = false;
    std::atomic<bool> m_IsTornDown{false};
    std::atomic<FreeQueue*> m_FreeQueue{nullptr};
    BaseAllocator* m_LabelAllocators[kMemLabelCount] = {};
    // The temporary allocator's thread slot; kept after tear-down so threads still clean up.
    int m_TemporaryAllocatorSlot = -1;
    // Guards the recorded thread stack allocators: threads come and go while others search them.
    Mutex m_ThreadTempAllocatorsMutex;
};

// Constructs the manager in its arena on first use.
MemoryManager& GetMemoryManager();
