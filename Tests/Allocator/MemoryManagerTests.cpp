// The memory manager after the main thread's set-up (done once for the whole executable).
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/GpuAllocationRegistry.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Utilities/Format.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <new>
#include <string>
#include <thread>

namespace
{
// gtest calls SetUp once before the first test, on the thread that runs the tests. That makes this
// thread the main thread, whose temporary stack the tests below measure.
class SetUpMemoryManager : public ::testing::Environment
{
public:
    void SetUp() override { GetMemoryManager().ThreadInitialize(); }
};
// Registered during static initialisation, so it is in place before the tests start. gtest takes
// ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const gSetUp = ::testing::AddGlobalTestEnvironment(new SetUpMemoryManager);

// The result depends on the calling thread for temporary labels, because each set-up thread has
// its own stack allocator.
BaseAllocator* Allocator(MemLabel label) { return GetMemoryManager().GetAllocator(label); }

// Reads the calling thread's stack, so the figure describes the main thread only when called from
// there, never from a worker lambda.
size_t MainStackUsed() { return GetMemoryManager().GetThreadStackAllocator()->GetAllocatedMemorySize(); }

// Allocates under a non-temporary label, which replays the queued frees on the main thread.
void TouchHeapOnMainThread() { FreeWithLabel(MallocWithLabel(8, kMemDefault, 0, "", __LINE__), kMemDefault); }
} // namespace

// Covers both entry points that take an alignment: the aligned allocation and the reallocation
// that follows it, each checked against the address itself.
TEST(MemoryManager, AlignmentIsRaisedToSixteenAtLeast)
{
    struct Case { size_t requested; size_t given; };
    // Anything below 16 becomes 16, and a value that is no power of two goes up to the next one:
    // 24 gives 32. Larger powers of two, such as 4096, are kept.
    const Case cases[] = {{0, 16}, {1, 16}, {2, 16}, {4, 16}, {8, 16}, {16, 16}, {24, 32}, {32, 32}, {64, 64}, {4096, 4096}};
    for (const Case& c : cases)
    {
        void* p = MallocAlignedWithLabel(40, c.requested, kMemDefault, 0, "", __LINE__);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(AllocationHeader::GetAlignment(p), c.given) << c.requested;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.given, 0u) << c.requested;
        // Growing from 40 to 400 bytes may place the block elsewhere, so the alignment has to hold
        // for the new address as well.
        p = ReallocWithLabel(p, 400, c.requested, kMemDefault, 0, "", __LINE__);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.given, 0u) << c.requested;
        FreeWithLabel(p, kMemDefault);
    }
}

// Follows temporary blocks from the stack to the heap and back. It needs the main thread's stack
// to be empty on entry, because it expects a null top and zero bytes used after its own frees.
TEST(MemoryManager, TemporaryLabelsUseTheMainThreadsStack)
{
    MemoryManager& manager = GetMemoryManager();
    StackAllocator* stack = manager.GetThreadStackAllocator();
    ASSERT_NE(stack, nullptr);
    void* a = MallocWithLabel(100, kMemDefaultTemp, 0, "", __LINE__);
    void* b = MallocWithLabel(100, kMemSerializationTemp, 0, "", __LINE__);
    EXPECT_TRUE(stack->IsInBlock(a));
    // The top is the block allocated last, and both temporary labels share the one stack.
    EXPECT_EQ(stack->GetTop(), b);
    EXPECT_EQ(manager.GetAllocatorContainingPtr(a), Allocator(kMemDefaultTemp));
    // Freed in the wrong order on purpose: a lies beneath b, so its space can only come back once
    // b goes. The null top after the second free shows that both were reclaimed.
    FreeWithLabel(a, kMemDefaultTemp);
    FreeWithLabel(b, kMemSerializationTemp);
    EXPECT_EQ(stack->GetTop(), nullptr);

    // Past its 64 KiB the stack continues on the default heap under "TempOverflow".
    BaseAllocator* heap = Allocator(kMemTempOverflow);
    EXPECT_STREQ(heap->GetName(), "ALLOC_DEFAULT");
    // Compared as a difference, because other code in the process may hold blocks on the default
    // heap.
    const int blocks = heap->GetNumberOfAllocations();
    // 70000 bytes exceed the stack's 65536, so the block comes from the heap and adds one to its
    // count.
    void* big = MallocWithLabel(70000, kMemDefaultTemp, 0, "", __LINE__);
    EXPECT_FALSE(stack->IsInBlock(big));
    EXPECT_EQ(heap->GetNumberOfAllocations(), blocks + 1);
    // An overflow block stays part of the stack's order even though its memory is elsewhere: after
    // the reallocation it is still the top.
    big = ReallocWithLabel(big, 90000, 16, kMemDefaultTemp, 0, "", __LINE__);
    EXPECT_EQ(stack->GetTop(), big);
    FreeWithLabel(big, kMemDefaultTemp);
    EXPECT_EQ(heap->GetNumberOfAllocations(), blocks);
    EXPECT_EQ(stack->GetAllocatedMemorySize(), 0u);
}

// The label given to a reallocation decides where the result lives, even when the block came from
// another label's allocator.
TEST(MemoryManager, ReallocateMovesBlocksBetweenAllocators)
{
    char* p = static_cast<char*>(MallocWithLabel(300, kMemNewDelete, 0, "", __LINE__));
    for (int i = 0; i < 300; ++i)
        p[i] = char(i);
    // The request shrinks from 300 to 100 bytes while the allocator changes, so only the first 100
    // bytes are carried over and compared below.
    char* q = static_cast<char*>(ReallocWithLabel(p, 100, 16, kMemGeometry, 0, "", __LINE__));
    EXPECT_EQ(GetMemoryManager().GetAllocatorContainingPtr(q), Allocator(kMemGeometry));
    // The old block must be released by the allocator it came from, not by the one that serves the
    // new label.
    EXPECT_FALSE(Allocator(kMemNewDelete)->Contains(p));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(q[i], char(i));
    FreeWithLabel(q, kMemGeometry);

    // The count and element size are multiplied: 25 times 4 gives the 100 bytes checked for zero.
    void* zeroed = CallocWithLabel(25, 4, 16, kMemDefault, 0, "", __LINE__);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(static_cast<char*>(zeroed)[i], 0);
    FreeWithLabel(zeroed, kMemDefault);
}

// A stack may only be unwound by its own thread, so a free from elsewhere waits in a queue until
// the main thread replays it. The byte count of the main stack shows when that happens.
TEST(MemoryManager, FreesFromWorkersAreReplayedOnTheMainThread)
{
    // A block of the main thread's stack freed on a thread without a stack of its own is queued.
    const size_t before = MainStackUsed();
    void* p = MallocWithLabel(256, kMemDefaultTemp, 0, "", __LINE__);
    // The stack counts the requested bytes alone: 256 are added, without header or padding.
    ASSERT_EQ(MainStackUsed(), before + 256);
    std::thread worker([p] { FreeWithLabel(p, kMemDefaultTemp); });
    // Joined first, so the free is certain to be queued before the count is read.
    worker.join();
    EXPECT_EQ(MainStackUsed(), before + 256) << "still allocated until the main thread replays it";
    // Temporary allocations do not replay; the next heap allocation does.
    FreeWithLabel(MallocWithLabel(8, kMemDefaultTemp, 0, "", __LINE__), kMemDefaultTemp);
    EXPECT_EQ(MainStackUsed(), before + 256);
    // The heap allocation inside this helper triggers the replay, which takes the 256 bytes off
    // again.
    TouchHeapOnMainThread();
    EXPECT_EQ(MainStackUsed(), before);
    EXPECT_EQ(GetMemoryManager().GetThreadStackAllocator()->GetTop(), nullptr);

    // Many queued frees grow the queue; ReleaseFreeQueue replays them and gives its storage back.
    void* blocks[20];
    // Twenty blocks of 16 bytes put 320 bytes on the stack, all to be freed from the other thread
    // in allocation order, the bottom one first.
    for (void*& b : blocks)
        b = MallocWithLabel(16, kMemDefaultTemp, 0, "", __LINE__);
    std::thread many([&blocks] {
        for (void* b : blocks)
            FreeWithLabel(b, kMemDefaultTemp);
    });
    many.join();
    // Has to follow the join, so that no thread is still adding to the queue. No heap allocation
    // is needed here, as the call replays the entries itself.
    GetMemoryManager().ReleaseFreeQueue();
    EXPECT_EQ(MainStackUsed(), before);
}

// Three threads take part: the owner of a stack, a second worker that frees one of its blocks, and
// the main thread that replays the free. The promises fix the order: allocate, free elsewhere,
// replay, then unwind on the owner.
TEST(MemoryManager, WorkerStacksServeTheirThreadAndAreFoundFromOthers)
{
    MemoryManager& manager = GetMemoryManager();
    std::promise<void*> made;
    std::promise<void> replayed;
    std::promise<bool> reclaimed;
    std::thread owner([&] {
        GetMemoryManager().ThreadInitialize();
        StackAllocator* stack = GetMemoryManager().GetThreadStackAllocator();
        // a is the lower block and b the upper one. While b is live, freeing a can only mark it,
        // which is the state the owner later has to clear up.
        void* a = MallocWithLabel(500, kMemDefaultTemp, 0, "", __LINE__);
        void* b = MallocWithLabel(100, kMemDefaultTemp, 0, "", __LINE__);
        const bool own = stack != nullptr && stack->IsInBlock(a) && stack->IsInBlock(b);
        made.set_value(a);
        // Waits until the main thread has marked a. Freeing b earlier would let both sides work on
        // the stack at once and leave a as the top.
        replayed.get_future().wait();
        // Removing the top block also removes the marked one beneath it, so this single free
        // empties the stack: the 500 bytes of a go along with the 100 of b.
        FreeWithLabel(b, kMemDefaultTemp);
        // Evaluated on the owner because the stack belongs to it, and before ThreadCleanup, after
        // which the pointer must not be used. The result travels to the main thread for the
        // assertion.
        reclaimed.set_value(own && stack->GetTop() == nullptr && stack->GetAllocatedMemorySize() == 0);
        GetMemoryManager().ThreadCleanup();
    });
    void* a = made.get_future().get();
    // 600 is the sum of the owner's 500 and 100 bytes. It is a lower bound, since the total covers
    // the other allocators too.
    EXPECT_GE(manager.GetTotalAllocatedMemory(), 600u) << "recorded thread stacks count";

    // Freed on a second worker (with a stack of its own): queued, then found by the main thread
    // through the recorded thread stacks and marked for its owner.
    ConsoleCapture capture;
    std::thread other([a] {
        GetMemoryManager().ThreadInitialize();
        FreeWithLabel(a, kMemDefaultTemp);
        GetMemoryManager().ThreadCleanup();
    });
    other.join();
    // The worker's free is only queued so far; this replays it while the owner is still waiting
    // and its stack still exists.
    TouchHeapOnMainThread();
    replayed.set_value();
    EXPECT_TRUE(reclaimed.get_future().get());
    owner.join();
    // Read after both workers have ended, so a report from any of the three threads would be in
    // the text.
    EXPECT_EQ(capture.Text(), "") << "nothing was reported as unowned";
}

// The address lies inside a live block of another thread's stack but is not the start of one.
// Finding the stack is therefore not enough for a free to be accepted; the pointer must also be a
// block's own.
TEST(MemoryManager, AnInteriorPointerIntoAWorkersStackIsReportedAndLeftAlone)
{
    std::promise<char*> made;
    std::promise<void> tried;
    std::promise<bool> intact;
    std::thread owner([&] {
        GetMemoryManager().ThreadInitialize();
        StackAllocator* stack = GetMemoryManager().GetThreadStackAllocator();
        char* a = static_cast<char*>(MallocWithLabel(200, kMemDefaultTemp, 0, "", __LINE__));
        // A known pattern lets the owner detect any write the refused free might make, for example
        // a mark placed where a header would be expected.
        memset(a, 0x5A, 200);
        made.set_value(a);
        // Keeps the block and the stack alive until the main thread has tried its free.
        tried.get_future().wait();
        bool untouched = true;
        for (int i = 0; i < 200; ++i)
            untouched = untouched && static_cast<unsigned char>(a[i]) == 0x5A;
        FreeWithLabel(a, kMemDefaultTemp);
        // The owner's own free must still work afterwards and bring the stack back to empty.
        intact.set_value(untouched && stack->GetTop() == nullptr && stack->GetAllocatedMemorySize() == 0);
        GetMemoryManager().ThreadCleanup();
    });
    char* a = made.get_future().get();
    ConsoleCapture capture;
    // Runs on the main thread, so the pointer is looked up at once and the report is in the
    // capture without a replay. 48 is a multiple of 16, so the alignment alone does not give the
    // pointer away.
    FreeWithLabel(a + 48, kMemDefaultTemp);
    tried.set_value();
    EXPECT_TRUE(intact.get_future().get()) << "the owner's block kept its bytes and was freed by its owner";
    owner.join();
    EXPECT_NE(capture.Text().find(Format("Could not free memory at %p: no allocator of the memory manager owns it.", static_cast<void*>(a + 48))),
              std::string::npos)
        << capture.Text();
}

// Labels index a table of kMemLabelCount entries, so the count itself is the first invalid value.
// Allocation, reallocation and free each have to refuse such a label.
TEST(MemoryManager, LabelsAboveTheTableAreRefused)
{
    ConsoleCapture capture;
    EXPECT_EQ(MallocWithLabel(16, kMemLabelCount, 0, "", __LINE__), nullptr);
    // With a null pointer this is a plain allocation, so the refusal concerns the label and not
    // the block.
    EXPECT_EQ(ReallocWithLabel(nullptr, 16, 16, 1000, 0, "", __LINE__), nullptr);
    void* p = MallocWithLabel(16, kMemDefault, 0, "", __LINE__);
    // The pointer is valid and only the label is wrong. The free is refused as a whole, so the
    // block must be freed again under its real label.
    FreeWithLabel(p, kMemLabelCount);
    EXPECT_TRUE(Allocator(kMemDefault)->Contains(p)) << "a refused free frees nothing";
    FreeWithLabel(p, kMemDefault);
    const std::string text = capture.Text();
    // 173 is the value of kMemLabelCount here; adding a label to the table changes this number.
    EXPECT_NE(text.find("Memory label 173 is not a memory label of this engine; the request is refused."), std::string::npos);
    EXPECT_NE(text.find("Memory label 1000 is not"), std::string::npos);
}

// The block comes straight from malloc, so no allocator of the manager knows it. It is offered
// through three routes: a free on the main thread, one on a worker, and a reallocation.
TEST(MemoryManager, PointersNoAllocatorOwnsAreReportedAndLeftAlone)
{
    void* foreign = malloc(64);
    memset(foreign, 0x33, 64);
    ConsoleCapture capture;
    FreeWithLabel(foreign, kMemDefault);
    std::thread worker([foreign] { FreeWithLabel(foreign, kMemNewDelete); });
    worker.join();
    // Replays what the worker queued, so that its report is printed before the text is read.
    TouchHeapOnMainThread();
    // A reallocation of an unknown block must return null without copying, since its size cannot
    // be known.
    EXPECT_EQ(ReallocWithLabel(foreign, 128, 16, kMemDefault, 0, "", __LINE__), nullptr);
    const std::string text = capture.Text();
    const std::string message = "no allocator of the memory manager owns it.";
    size_t count = 0;
    // The search resumes one character after each hit, so every occurrence is counted; one per
    // route gives 3.
    for (size_t at = text.find(message); at != std::string::npos; at = text.find(message, at + 1))
        ++count;
    EXPECT_EQ(count, 3u) << text;
    // Still the caller's, untouched.
    EXPECT_EQ(static_cast<unsigned char*>(foreign)[63], 0x33);
    free(foreign);
}

// Checks the report piece by piece: a fixed head, one line per registered allocator in order of
// registration, then the log entry. The spelling of the expected text must match the engine's
// output exactly.
TEST(MemoryManager, OutOfMemoryReportNamesRequestSiteAndAllocators)
{
    ConsoleCapture capture;
    // 1 shifted left by 31 is 2147483648 bytes. The requested alignment is 8, yet the report shows
    // 16, because it prints the value after it was raised.
    EXPECT_EQ(MallocAlignedWithLabel(size_t(1) << 31, 8, kMemTexture, 0, "file.cpp", 42), nullptr);
    const std::string text = capture.Text();
    const std::string head = "Could not allocate memory: System out of memory!\n"
                             "Trying to allocate: 2147483648B with 16 alignment. MemoryLabel: Texture\n"
                             "Allocation happend at: Line:42 in file.cpp\n"
                             "Memory overview\n\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    const std::string overview = text.substr(head.size());
    const char* names[] = {"ALLOC_TEMP_THREAD", "ALLOC_DEFAULT", "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_PROFILER"};
    size_t at = 0;
    for (const char* name : names)
    {
        const std::string start = std::string("\n[ ") + name + " ] used: ";
        ASSERT_EQ(overview.compare(at, start.size(), start), 0) << overview.substr(at);
        // The three sizes vary from run to run, so they are parsed rather than compared. %n stores
        // how many characters were read and does not add to the return value, which is why 3 is
        // expected.
        size_t used, peak, reserved;
        int consumed = 0;
        ASSERT_EQ(sscanf(overview.c_str() + at + start.size(), "%zuB | peak: %zuB | reserved: %zuB%n", &used, &peak, &reserved, &consumed), 3);
        at += start.size() + size_t(consumed);
        // Each line ends in a space and a newline; stepping over these two characters puts the
        // position at the next allocator's line.
        ASSERT_EQ(overview.compare(at, 2, " \n"), 0);
        at += 2;
    }
    // Needs the main thread's stack to be empty at this point, so a test that leaves a temporary
    // block behind would break it. The reserved size is the full 64 KiB.
    EXPECT_NE(overview.find("[ ALLOC_TEMP_THREAD ] used: 0B | peak: 0B | reserved: 65536B"), std::string::npos);
    // Printed, then logged as an error entry on line 885.
    EXPECT_NE(text.find("(Filename:  Line: 885)", head.size()), std::string::npos);
}

// Runs every failing request twice, first with the option that returns null quietly and then
// without it, when the same failure has to be reported with its size.
TEST(MemoryManager, OutOfMemoryCasesAndTheQuietOption)
{
    struct Case { const char* name; void* (*allocate)(int options); const char* sizeText; };
    // The sizes show what is reported: 65536 times 65536 gives 4294967296, but SIZE_MAX / 2 times
    // 4 overflows and is reported as SIZE_MAX rather than a wrapped product. In the alignment case
    // the 16 bytes are harmless and the alignment of 2 to the power of 40 causes the failure.
    const Case cases[] = {
        {"malloc", [](int o) { return MallocAlignedWithLabel(size_t(1) << 31, 16, kMemDefault, o, "", 1); }, "2147483648B"},
        {"calloc product", [](int o) { return CallocWithLabel(SIZE_MAX / 2, 4, 16, kMemDefault, o, "", 1); }, "18446744073709551615B"},
        {"calloc", [](int o) { return CallocWithLabel(1 << 16, 1 << 16, 16, kMemDefault, o, "", 1); }, "4294967296B"},
        {"realloc", [](int o) { return ReallocWithLabel(nullptr, SIZE_MAX - 8, 16, kMemDefault, o, "", 1); }, "18446744073709551607B"},
        {"alignment", [](int o) { return MallocAlignedWithLabel(16, size_t(1) << 40, kMemDefault, o, "", 1); }, "16B"},
        {"temporary", [](int o) { return MallocAlignedWithLabel(size_t(3) << 30, 16, kMemDefaultTemp, o, "", 1); }, "3221225472B"},
    };
    for (const Case& c : cases)
    {
        {
            // Has its own scope so that it ends before the next capture starts. Each destructor
            // detaches the console, so captures must not overlap.
            ConsoleCapture capture;
            EXPECT_EQ(c.allocate(kAllocateOptionReturnNullIfOutOfMemory), nullptr) << c.name;
            EXPECT_EQ(capture.Text(), "") << c.name;
        }
        ConsoleCapture capture;
        EXPECT_EQ(c.allocate(kAllocateOptionNone), nullptr) << c.name;
        EXPECT_NE(capture.Text().find(std::string("Trying to allocate: ") + c.sizeText), std::string::npos) << c.name << capture.Text();
    }

    // A failed reallocation leaves the block as it was.
    char* p = static_cast<char*>(MallocWithLabel(32, kMemDefault, 0, "", __LINE__));
    p[31] = 7;
    // The block is released only after a new one has been obtained, so on failure the caller still
    // owns p and has to free it.
    EXPECT_EQ(ReallocWithLabel(p, size_t(1) << 31, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, "", 1), nullptr);
    EXPECT_EQ(p[31], 7);
    FreeWithLabel(p, kMemDefault);

    ConsoleCapture capture;
    // 200 lies above the label table, so the report falls back to the name Custom instead of
    // reading past the names.
    GetMemoryManager().ReportOutOfMemory(10, 16, 200, 7, "x.cpp");
    EXPECT_NE(capture.Text().find("MemoryLabel: Custom\n"), std::string::npos);
}

#if !defined(ILVAR_NO_ALLOCATOR_REPLACEMENT)
// Covers plain, over-aligned array and nothrow new. Contains proves that the block came from the
// allocator of the new and delete label.
TEST(MemoryManager, GlobalNewGoesThroughTheNewDeleteLabel)
{
    BaseAllocator* newDelete = Allocator(kMemNewDelete);
    int* value = new int(5);
    EXPECT_TRUE(newDelete->Contains(value));
    delete value;
    EXPECT_FALSE(newDelete->Contains(value));
    struct alignas(64) Wide { char bytes[64]; };
    // The type's alignment of 64 exceeds the default, so the compiler picks the operator new
    // overload that takes an alignment.
    Wide* wide = new Wide[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    delete[] wide;

    ConsoleCapture capture;
    // nothrow changes only the result, null instead of a stop; the report is printed all the same.
    EXPECT_EQ(::operator new(size_t(1) << 31, std::nothrow), nullptr);
    EXPECT_NE(capture.Text().find("Could not allocate memory: System out of memory!"), std::string::npos);
}

TEST(MemoryManagerDeathTest, ThrowingNewStopsAfterTheReport)
{
    // This style starts the test binary again for the child instead of continuing from a fork,
    // which matters because other threads may exist by now.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child, and only the child's stderr is matched, so the console is
    // sent there first. The volatile pointer keeps the compiler from dropping the unused
    // allocation.
    EXPECT_DEATH(
        {
            SetConsoleOutputStreamForTests(stderr);
            void* volatile sink = ::operator new(size_t(1) << 31);
            (void)sink;
        },
        "Trying to allocate: 2147483648B with 16 alignment. MemoryLabel: NewDelete\nAllocation happend at: Line:0 in Overloaded New\n");
}
#endif

// All figures are compared as differences from the values at the start, since the process already
// holds other memory. Requested sizes are counted, so 1000 bytes add exactly 1000 to both totals.
TEST(MemoryManager, StatisticsQueries)
{
    MemoryManager& manager = GetMemoryManager();
    const size_t profiler = manager.GetProfilerMemory();
    const size_t total = manager.GetTotalAllocatedMemory();
    void* p = MallocWithLabel(1000, kMemProfiler, 0, "", __LINE__);
    EXPECT_EQ(manager.GetProfilerMemory(), profiler + 1000);
    EXPECT_EQ(manager.GetTotalAllocatedMemory(), total + 1000);
    FreeWithLabel(p, kMemProfiler);
    void* temp = MallocWithLabel(300, kMemDefaultTemp, 0, "", __LINE__);
    // Stack memory is part of the total as well; the 1000 profiler bytes are gone again by now.
    EXPECT_EQ(manager.GetTotalAllocatedMemory(), total + 300);
    // Called while a temporary block is live, and that block is freed normally afterwards.
    manager.FrameMaintenance();
    FreeWithLabel(temp, kMemDefaultTemp);
}

// The registry is shared by the whole process, so sizes are compared with the starting value and
// both identifiers are removed again at the end.
TEST(GpuAllocationRegistry, TracksSizesOncePerIdentifier)
{
    const size_t base = GetTrackedGpuMemorySize();
    TrackGpuAllocation(1, 100, 0, "", 0);
    TrackGpuAllocation(2, 50, 7, "", 0);
    EXPECT_EQ(GetTrackedGpuMemorySize(), base + 150);
    {
        ConsoleCapture capture;
        // Identifier 1 is already present. The call is reported and its 30 bytes are ignored, so
        // the sum stays at 100 + 50.
        TrackGpuAllocation(1, 30, 0, "", 0);
        const std::string text = capture.Text();
        // Position 0 means the message opens the captured text, with nothing printed before it.
        EXPECT_EQ(text.find("allocation already registered?"), 0u) << text;
        EXPECT_NE(text.find("(Filename:  Line: 1167)"), std::string::npos) << text;
    }
    EXPECT_EQ(GetTrackedGpuMemorySize(), base + 150);
    // Neither 0 nor 99 was tracked, so both calls must leave the sum alone.
    UntrackGpuAllocation(0, "", 0);
    UntrackGpuAllocation(99, "", 0);
    EXPECT_EQ(GetTrackedGpuMemorySize(), base + 150);
    UntrackGpuAllocation(1, "", 0);
    EXPECT_EQ(GetTrackedGpuMemorySize(), base + 50);
    UntrackGpuAllocation(2, "", 0);
    // The second removal finds nothing. Subtracting the 50 bytes twice would take the sum below
    // its starting value.
    UntrackGpuAllocation(2, "", 0);
    EXPECT_EQ(GetTrackedGpuMemorySize(), base);
}
