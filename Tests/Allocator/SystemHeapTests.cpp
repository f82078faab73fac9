// The system heap's reserve changes process-wide state, so these cases run in their own process and
// share one reserve, made by whichever case needs it first; the refusals leave the heap alone.
#include "Runtime/Allocator/SystemHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
const size_t kMB = size_t(1) << 20;

uintptr_t Break()
{
    return reinterpret_cast<uintptr_t>(sbrk(0));
}

#if !defined(ILVAR_SANITIZER_BUILD)
// Where the heap's stretch of the address space begins (its line in the process's maps), or 0.
uintptr_t HeapStart()
{
    FILE* maps = fopen("/proc/self/maps", "r");
    if (maps == nullptr)
        return 0;
    uintptr_t start = 0;
    char line[512];
    while (start == 0 && fgets(line, sizeof(line), maps) != nullptr)
    {
        if (strstr(line, "[heap]") != nullptr)
            start = uintptr_t(strtoull(line, nullptr, 16));
    }
    fclose(maps);
    return start;
}

struct Reserve
{
    bool made;
    uintptr_t before;
    uintptr_t after;
};

// The process's one reserve of 64 MB, its first 16 faulted in.
const Reserve& TheReserve()
{
    static const Reserve reserve = [] {
        Reserve r;
        r.before = Break();
        r.made = ReserveSystemHeap(64 * kMB, 16 * kMB);
        r.after = Break();
        return r;
    }();
    return reserve;
}
#endif

TEST(SystemHeap, RefusesReservesSmallerThanAHugePageOrLargerThanItGrows)
{
    const struct
    {
        size_t reserve;
        size_t prefault;
    } kCases[] = {
        {0, 0},
        {kMB, kMB},
        {257 * kMB, 0},
        {size_t(-1), 0},
    };
    for (const auto& c : kCases)
    {
        const uintptr_t before = Break();
        EXPECT_FALSE(ReserveSystemHeap(c.reserve, c.prefault)) << c.reserve;
        EXPECT_EQ(Break(), before) << c.reserve;
    }
}

#if !defined(ILVAR_SANITIZER_BUILD)
TEST(SystemHeap, ReserveServesMidSizedBlocksFromTheHeapAndKeepsThemOnFree)
{
    const Reserve& reserve = TheReserve();
    ASSERT_TRUE(reserve.made);
    EXPECT_GE(reserve.after - reserve.before, 64 * kMB);
    // The heap's top now: at the reserve's end, or past it when a large block was had before.
    const uintptr_t reserved = Break();

    // Blocks of a few megabytes (which would otherwise get mappings of their own) come out of the
    // reserve without growing the heap, and read and write as any block, also while the reserve's
    // first part is still being faulted in: no byte written meanwhile is lost.
    const size_t kSizes[] = {256 * 1024, 4 * kMB, 20 * kMB};
    void* blocks[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        blocks[i] = malloc(kSizes[i]);
        ASSERT_NE(blocks[i], nullptr);
        // Below the break, not in a mapping of its own (those lie far above it).
        EXPECT_LE(reinterpret_cast<uintptr_t>(blocks[i]) + kSizes[i], reserved) << kSizes[i];
        memset(blocks[i], 0x5a, kSizes[i]);
    }
    for (int i = 0; i < 3; ++i)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(blocks[i]);
        size_t lost = 0;
        for (size_t at = 0; at < kSizes[i]; ++at)
            lost += bytes[at] != 0x5a;
        EXPECT_EQ(lost, 0u) << kSizes[i];
    }
    EXPECT_EQ(Break(), reserved);

    // Freed, the memory stays with the heap for the next blocks.
    for (void* block : blocks)
        free(block);
    EXPECT_EQ(Break(), reserved);
    void* again = malloc(20 * kMB);
    ASSERT_NE(again, nullptr);
    EXPECT_LE(reinterpret_cast<uintptr_t>(again) + 20 * kMB, reserved);
    free(again);
}

TEST(SystemHeap, LargeBlocksComeFromTheHeapWhichKeepsItsPeak)
{
    // Past the reserve and past the C library's mapping threshold: the heap serves it, below its
    // break (a mapping of its own would lie far above). The heap grows for it the first time; a run
    // of this case again in the same process finds the peak the last one left.
    ASSERT_TRUE(TheReserve().made);
    const uintptr_t heapStart = HeapStart();
    ASSERT_NE(heapStart, 0u);
    static bool firstRun = true;
    const size_t kLarge = 160 * kMB;
    const uintptr_t before = Break();
    char* large = static_cast<char*>(malloc(kLarge));
    ASSERT_NE(large, nullptr);
    const uintptr_t grown = Break();
    EXPECT_GE(reinterpret_cast<uintptr_t>(large), heapStart);
    EXPECT_LE(reinterpret_cast<uintptr_t>(large) + kLarge, grown);
    if (firstRun)
    {
        EXPECT_GT(grown, before);
    }
    firstRun = false;
    large[0] = 1;
    large[kLarge - 1] = 2;
    EXPECT_EQ(large[0] + large[kLarge - 1], 3);

    // Freed at the heap's top, it is not given back: the same block is had again without growth.
    free(large);
    EXPECT_EQ(Break(), grown);
    char* again = static_cast<char*>(malloc(kLarge));
    ASSERT_NE(again, nullptr);
    EXPECT_GE(reinterpret_cast<uintptr_t>(again), heapStart);
    EXPECT_LE(reinterpret_cast<uintptr_t>(again) + kLarge, grown);
    EXPECT_EQ(Break(), grown);
    free(again);
}
#else
TEST(SystemHeap, SanitizerBuildsReserveNothing)
{
    EXPECT_FALSE(ReserveSystemHeap(64 * kMB, 16 * kMB));
}
#endif
} // namespace
