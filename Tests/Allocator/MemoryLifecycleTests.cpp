// The manager's life in one process: every label on the fallback heap from the first allocation,
// the routing after the main thread's set-up, and the tear-down after which frees of memory whose
// allocator is gone stay silent. One test, because the phases happen once per process.
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/Common/OncePerProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace
{
std::string AllocatorName(MemLabel label)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(label);
    return allocator != nullptr ? allocator->GetName() : "(none)";
}
} // namespace

TEST(MemoryManagerLifecycle, RoutesEveryLabelThroughSetUpAndTearDown)
{
    ILVAR_SKIP_WHEN_RUN_BEFORE_IN_THIS_PROCESS("the memory manager was set up and torn down by the first run");
    MemoryManager& manager = GetMemoryManager();
    ASSERT_FALSE(manager.IsInitialized());

    // Before set-up: the fallback heap serves every label, on every thread.
    for (MemLabel label = 0; label < kMemLabelCount; ++label)
        ASSERT_EQ(AllocatorName(label), "ALLOC_FALLBACK") << label;
    EXPECT_EQ(AllocatorName(kMemLabelCount), "(none)");
    char* early = static_cast<char*>(MallocWithLabel(100, kMemDefault, 0, "", __LINE__));
    memset(early, 0x5A, 100);
    EXPECT_EQ(manager.GetAllocatorContainingPtr(early), manager.GetFallbackAllocator());
#if !defined(ILVAR_NO_ALLOCATOR_REPLACEMENT)
    void* empty = ::operator new(0);
    EXPECT_EQ(manager.GetFallbackAllocator()->GetPtrSize(empty), 4u);
    ::operator delete(empty);
#endif

    // Set-up on the main thread.
    manager.ThreadInitialize();
    ASSERT_TRUE(manager.IsInitialized());
    const char* registered[] = {"ALLOC_TEMP_THREAD", "ALLOC_DEFAULT", "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_PROFILER"};
    ASSERT_EQ(manager.GetAllocatorCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(manager.GetAllocatorAt(i)->GetName(), registered[i]);

    struct Route { MemLabel label; const char* allocator; };
    const Route routes[] = {
        {kMemDefault, "ALLOC_DEFAULT"},        {kMemPermanent, "ALLOC_DEFAULT"},        {kMemNewDelete, "IOS new_delete"},
        {kMemDynamicGeometry, "ALLOC_GFX"},    {kMemVertexData, "ALLOC_GFX"},           {kMemImmediateGeometry, "ALLOC_GFX"},
        {kMemGeometry, "ALLOC_GFX"},           {kMemBatchedGeometry, "ALLOC_GFX"},      {kMemParticles, "ALLOC_DEFAULT"},
        {kMemTexture, "ALLOC_GFX"},            {kMemBaseObject, "ALLOC_GAMEOBJECT"},    {kMemTempOverflow, "ALLOC_DEFAULT"},
        {kMemProfiler, "ALLOC_PROFILER"},      {kMemMemoryProfiler, "ALLOC_PROFILER"},  {kMemMemoryProfilerString, "ALLOC_PROFILER"},
        {kMemStaticString, "ALLOC_FALLBACK"},  {kMemPS3DelayedRelease, "ALLOC_DEFAULT"}, {kMemLabelSeperator, "ALLOC_TEMP_THREAD"},
        {kMemDefaultTemp, "ALLOC_TEMP_THREAD"}, {kMemPS3DelayedReleaseTemp, "ALLOC_TEMP_THREAD"}, {kMemLabelCount, "(none)"},
    };
    for (const Route& route : routes)
        EXPECT_EQ(AllocatorName(route.label), route.allocator) << route.label;

    // A thread that never set itself up has no stack allocator: its temporary labels use the
    // default heap, and its blocks are freed under the same label.
    std::thread plain([] {
        EXPECT_EQ(AllocatorName(kMemDefaultTemp), "ALLOC_DEFAULT");
        EXPECT_EQ(AllocatorName(kMemStaticString), "ALLOC_FALLBACK");
        void* p = MallocWithLabel(64, kMemDefaultTemp, 0, "", __LINE__);
        EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemDefault)->Contains(p));
        FreeWithLabel(p, kMemDefaultTemp);
        EXPECT_FALSE(GetMemoryManager().GetAllocator(kMemDefault)->Contains(p));
    });
    plain.join();

    // A block from before set-up moves into its label's allocator with its bytes.
    const int fallbackBlocks = manager.GetFallbackAllocator()->GetNumberOfAllocations();
    char* moved = static_cast<char*>(ReallocWithLabel(early, 200, 16, kMemDefault, 0, "", __LINE__));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(manager.GetAllocatorContainingPtr(moved), manager.GetAllocator(kMemDefault));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(moved[i], 0x5A);
    EXPECT_EQ(manager.GetFallbackAllocator()->GetNumberOfAllocations(), fallbackBlocks - 1);

    void* beforeTearDown = MallocWithLabel(64, kMemGeometry, 0, "", __LINE__);
    void* staticString = MallocWithLabel(64, kMemStaticString, 0, "", __LINE__);

    // An engine thread not yet ended (a failed start's worker, late to its first block) keeps the
    // heaps: the main thread's clean-up leaves them, and the thread's blocks still come and go.
    static std::atomic<bool> release{false};
    static std::atomic<bool> served{false};
    Thread unfinished;
    unfinished.Run(
        [](void*) -> int32_t {
            while (!release.load())
                Thread::Sleep(0.001);
            void* block = MallocWithLabel(64, kMemGeometry, 0, "", __LINE__);
            served.store(block != nullptr && GetMemoryManager().GetAllocator(kMemGeometry)->Contains(block));
            FreeWithLabel(block, kMemGeometry);
            return 0;
        },
        nullptr);
    const int allocators = manager.GetAllocatorCount();
    manager.ThreadCleanup();
    EXPECT_FALSE(manager.IsTornDown());
    EXPECT_EQ(manager.GetAllocatorCount(), allocators);
    release.store(true);
    unfinished.WaitForExit();
    EXPECT_TRUE(served.load()) << "the late thread's block came from its label's heap";

    // Tear-down: every label back on the fallback heap.
    manager.ReleaseFreeQueue();
    manager.ThreadCleanup();
    EXPECT_TRUE(manager.IsTornDown());
    EXPECT_EQ(manager.GetAllocatorCount(), 0);
    for (MemLabel label = 0; label < kMemLabelCount; ++label)
        ASSERT_EQ(AllocatorName(label), "ALLOC_FALLBACK") << label;

    // Blocks of destroyed allocators, and pointers nobody owns, are left alone without a word;
    // the fallback heap still frees its own.
    ConsoleCapture capture;
    FreeWithLabel(moved, kMemDefault);
    FreeWithLabel(beforeTearDown, kMemGeometry);
    int local = 0;
    FreeWithLabel(&local, kMemDefault);
    std::thread late([&] { FreeWithLabel(&local, kMemDefaultTemp); });
    late.join();
    EXPECT_EQ(capture.Text(), "");
    // Their allocator is gone: the test hands their raw blocks back itself, for the leak checker.
    LowLevelAllocator::Free(AllocationHeader::GetRaw(moved));
    LowLevelAllocator::Free(AllocationHeader::GetRaw(beforeTearDown));
    EXPECT_TRUE(manager.GetFallbackAllocator()->Contains(staticString));
    FreeWithLabel(staticString, kMemStaticString);
    void* after = MallocWithLabel(64, kMemDefault, 0, "", __LINE__);
    EXPECT_EQ(manager.GetAllocatorContainingPtr(after), manager.GetFallbackAllocator());
    FreeWithLabel(after, kMemDefault);
    // Set-up does not come back.
    manager.ThreadInitialize();
    EXPECT_EQ(manager.GetAllocatorCount(), 0);
}
