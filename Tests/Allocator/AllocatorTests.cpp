#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/IlvarDefaultAllocator.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/PageCache.h"
#include "Runtime/Allocator/PointerSet.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
typedef IlvarDefaultAllocator<LowLevelAllocator> DefaultAllocator;
typedef DynamicHeapAllocator<LowLevelAllocator> HeapAllocator;

void Fill(void* p, size_t size, unsigned char seed)
{
    for (size_t i = 0; i < size; ++i)
        static_cast<unsigned char*>(p)[i] = static_cast<unsigned char>(seed + i * 7);
}

bool Holds(const void* p, size_t size, unsigned char seed)
{
    for (size_t i = 0; i < size; ++i)
        if (static_cast<const unsigned char*>(p)[i] != static_cast<unsigned char>(seed + i * 7))
            return false;
    return true;
}

uint32_t Word(const void* p, ptrdiff_t byteOffset)
{
    uint32_t word;
    memcpy(&word, static_cast<const char*>(p) + byteOffset, sizeof(word));
    return word;
}
} // namespace

TEST(DefaultAllocator, HeaderAndGuardSurroundTheBlock)
{
    DefaultAllocator allocator("test");
    char* p = static_cast<char*>(allocator.Allocate(100, 16));
    ASSERT_NE(p, nullptr);
    // The system heap's blocks are 16-byte aligned: P is 8, the user block 16 bytes in.
    char* raw = static_cast<char*>(AllocationHeader::GetRaw(p));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(raw) % 16, 0u);
    EXPECT_EQ(p - raw, 16);
    EXPECT_EQ(Word(p, -8), 201u);
    EXPECT_EQ(Word(p, -12), 8u);
    EXPECT_EQ(Word(p, -4), uint32_t(allocator.GetAllocatorIdentifier() & 0xFFFF) | (uint32_t(0xDFA0 + 4) << 16));
    EXPECT_EQ(Word(p, 100), 0xFDFDFDFDu);
    EXPECT_EQ(allocator.GetPtrSize(p), 100u);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 100u);
    EXPECT_EQ(allocator.GetReservedSizeTotal(), 100u + 27u);

    char* q = static_cast<char*>(allocator.Allocate(10, 64));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    EXPECT_EQ(allocator.GetPeakAllocatedMemorySize(), 110u);
    allocator.Deallocate(q);
    allocator.Deallocate(p);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetReservedSizeTotal(), 0u);
    EXPECT_EQ(allocator.GetOverheadSize(), 0u) << "pointer-set tables are given back";
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
}

TEST(DefaultAllocator, ReallocateKeepsBytesAcrossPaddingChanges)
{
    DefaultAllocator allocator("test");
    size_t size = 40;
    char* p = static_cast<char*>(allocator.Allocate(size, 64));
    Fill(p, size, 3);
    const size_t firstPadding = AllocationHeader::GetPadding(p);
    bool paddingChanged = false;
    std::vector<void*> blockers;
    // Blocks made behind each block (too large for the system heap's caches) keep realloc from
    // growing in place, so the raw address moves and with it the padding the alignment needs.
    for (int i = 0; i < 64 && !paddingChanged; ++i)
    {
        blockers.push_back(malloc(2048));
        const size_t grown = size + 48;
        p = static_cast<char*>(allocator.Reallocate(p, grown, 64));
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        ASSERT_TRUE(Holds(p, size, 3)) << i;
        Fill(p, grown, 3);
        size = grown;
        paddingChanged = AllocationHeader::GetPadding(p) != firstPadding;
        ASSERT_TRUE(allocator.Contains(p));
    }
#if !defined(ILVAR_SANITIZER_BUILD)
    // The sanitizers' heaps place blocks their own way; the pool heap test below covers the same
    // path deterministically.
    EXPECT_TRUE(paddingChanged);
#endif
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), size);
    EXPECT_EQ(Word(p, ptrdiff_t(size)), 0xFDFDFDFDu);
    // Shrinking keeps the head of the block.
    p = static_cast<char*>(allocator.Reallocate(p, 8, 16));
    EXPECT_TRUE(Holds(p, 8, 3));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u) << "a block keeps its own alignment";
    allocator.Deallocate(p);
    for (void* b : blockers)
        free(b);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
}

// Which addresses each allocator claims: the exact ones (default, large blocks, new/delete) only
// their live blocks' user pointers; the pool heap and the stack their whole range.
TEST(Allocators, ContainsAnswersAsEachAllocatorDefinesIt)
{
    DefaultAllocator defaultAllocator("default");
    HeapAllocator heap(1 << 20, 0, true, "heap");
    IphoneNewLabelAllocator newDelete;
    StackAllocator stack(4096, "stack");

    struct Case { const char* name; BaseAllocator* allocator; size_t size; bool interiorOwned; bool freedOwned; };
    const Case cases[] = {
        {"default", &defaultAllocator, 64, false, false},
        {"heap large block", &heap, 300000, false, false},
        {"heap pool block", &heap, 64, true, true},
        {"new/delete", &newDelete, 64, false, false},
        {"stack", &stack, 64, true, true},
    };
    for (const Case& c : cases)
    {
        // Keeps pools and the stack alive; of the size tested, so that a large block finds no pool.
        void* keep = c.allocator->Allocate(c.size, 16);
        char* p = static_cast<char*>(c.allocator->Allocate(c.size, 16));
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_TRUE(c.allocator->Contains(p)) << c.name;
        EXPECT_EQ(c.allocator->Contains(p + 16), c.interiorOwned) << c.name;
        int onStack = 0;
        EXPECT_FALSE(c.allocator->Contains(&onStack)) << c.name;
        c.allocator->Deallocate(p);
        EXPECT_EQ(c.allocator->Contains(p), c.freedOwned) << c.name;
        c.allocator->Deallocate(keep);
    }
    EXPECT_FALSE(stack.Contains(stack.GetTop())) << "an empty stack owns nothing";
}

TEST(DynamicHeapAllocator, LargeRequestsBypassPoolsAndEmptyPoolsReturn)
{
    HeapAllocator heap(1 << 20, 0, false, "heap");
    void* large = heap.Allocate(300000, 16);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 1);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.GetReservedSizeTotal(), 300000u);

    void* a = heap.Allocate(1000, 16);
    void* b = heap.Allocate(2000, 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 32, 0u);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    EXPECT_EQ(heap.GetReservedSizeTotal(), 300000u + (1 << 20));
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 303000u);
    EXPECT_TRUE(heap.CheckIntegrity());

    heap.Deallocate(a);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    heap.Deallocate(b);
    EXPECT_EQ(heap.GetPoolCount(), 0) << "the last block's free gives the pool back";
    heap.Deallocate(large);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 0);
    EXPECT_EQ(heap.GetReservedSizeTotal(), 0u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
}

TEST(DynamicHeapAllocator, SplitSizeSendsSmallRequestsToTheirOwnPools)
{
    HeapAllocator heap(1 << 16, 256, true, "heap");
    void* small = heap.Allocate(16, 16);
    void* big = heap.Allocate(1000, 16);
    EXPECT_EQ(heap.GetPoolCount(), 2);
    heap.Deallocate(small);
    heap.Deallocate(big);
    EXPECT_EQ(heap.GetPoolCount(), 0);
}

TEST(DynamicHeapAllocator, ReallocateKeepsBytesInPoolsAndBetweenPoolAndLargeBlocks)
{
    HeapAllocator heap(1 << 20, 0, true, "heap");
    char* p = static_cast<char*>(heap.Allocate(40, 64));
    Fill(p, 40, 9);
    const size_t firstPadding = AllocationHeader::GetPadding(p);
    void* fence = heap.Allocate(100, 16);
    // Past the fence the block moves inside its pool by 252 bytes, which is no multiple of the
    // alignment: the padding changes. Then out to a large block, and back into the pool.
    const size_t sizes[] = {5000, 2000000, 64, 64};
    const size_t alignments[] = {64, 16, 16, 128};
    size_t kept = 40;
    for (int i = 0; i < 4; ++i)
    {
        char* moved = static_cast<char*>(heap.Reallocate(p, sizes[i], alignments[i]));
        ASSERT_NE(moved, nullptr);
        if (i == 0)
        {
            EXPECT_EQ(static_cast<char*>(AllocationHeader::GetRaw(moved)) - static_cast<char*>(AllocationHeader::GetRaw(p)), 252);
            EXPECT_NE(AllocationHeader::GetPadding(moved), firstPadding);
        }
        p = moved;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignments[i], 0u);
        kept = std::min(kept, sizes[i]);
        ASSERT_TRUE(Holds(p, kept, 9)) << i;
        EXPECT_EQ(heap.GetPtrSize(p), sizes[i]);
        EXPECT_TRUE(heap.Contains(p));
        EXPECT_EQ(heap.GetLargeAllocationCount(), i == 1 ? 1 : 0);
    }
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 164u);
    heap.Deallocate(p);
    heap.Deallocate(fence);
    EXPECT_EQ(heap.GetPoolCount(), 0);
}

TEST(DynamicHeapAllocator, FreeOfAForeignBlockIsReportedAndIgnored)
{
    HeapAllocator owner(1 << 20, 0, true, "owner");
    HeapAllocator other(1 << 20, 0, true, "other");
    void* keep = other.Allocate(16, 16);
    void* p = owner.Allocate(64, 16);
    ConsoleCapture capture;
    other.Deallocate(p);
    EXPECT_NE(capture.Text().find("Could not find reallocpointer in LargeAllocationlist"), std::string::npos);
    EXPECT_EQ(other.GetNumberOfAllocations(), 1);
    EXPECT_TRUE(owner.Contains(p));
    owner.Deallocate(p);
    other.Deallocate(keep);
}

// Many pools and many large blocks, freed in a scrambled order: each block's owner is still found
// (pool by address, large block by user pointer), neighbours stay owned, and foreign or freed
// pointers are not.
TEST(DynamicHeapAllocator, OwnersAreFoundAmongManyPoolsAndLargeBlocks)
{
    // 8 KiB pools: requests of 1500 bytes fill a pool with five blocks; those larger than a pool
    // bypass the pools.
    HeapAllocator heap(8192, 0, true, "heap");
    std::vector<void*> blocks;
    for (int i = 0; i < 600; ++i)
    {
        const size_t size = i % 3 == 0 ? 9000 + size_t(i) : 1500;
        blocks.push_back(heap.Allocate(size, 16));
        ASSERT_NE(blocks.back(), nullptr);
        Fill(blocks.back(), size, static_cast<unsigned char>(i));
    }
    EXPECT_EQ(heap.GetLargeAllocationCount(), 200);
    EXPECT_GE(heap.GetPoolCount(), 100);
    void* foreign = malloc(64);
    std::vector<size_t> order(blocks.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (i * 389) % order.size();  // 389 is prime to 600: every index once
    for (size_t n = 0; n < order.size(); ++n)
    {
        const size_t i = order[n];
        ASSERT_TRUE(heap.Contains(blocks[i])) << i;
        ASSERT_TRUE(Holds(blocks[i], i % 3 == 0 ? 9000 + i : 1500, static_cast<unsigned char>(i))) << i;
        ASSERT_TRUE(heap.TryDeallocate(blocks[i])) << i;
        EXPECT_FALSE(heap.Contains(blocks[i]) && i % 3 == 0) << "a freed large block is gone: " << i;
        EXPECT_FALSE(heap.TryDeallocate(foreign));
    }
    EXPECT_EQ(heap.GetLargeAllocationCount(), 0);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetReservedSizeTotal(), 0u);
    free(foreign);
}

// Owners found once are remembered by address; a pool made or given back in between must not
// leave a remembered answer standing: the pools after it in address order move in the index.
TEST(DynamicHeapAllocator, OwnersAreFoundAfterPoolsComeAndGo)
{
    // 256 KiB pools come from the page cache, side by side in one region: four to a 1 MiB
    // granule. Six 40000-byte blocks fill a pool.
    const size_t kBlock = 40000;
    const size_t kPerPool = 6;
    HeapAllocator heap(262144, 0, true, "heap");
    std::vector<void*> blocks;
    for (size_t i = 0; i < 8 * kPerPool; ++i)
        blocks.push_back(heap.Allocate(kBlock, 16));
    ASSERT_EQ(heap.GetLargeAllocationCount(), 0);
    const int pools = heap.GetPoolCount();
    ASSERT_EQ(pools, 8);
    for (void* block : blocks)
        ASSERT_TRUE(heap.Contains(block));

    // Every third pool's blocks go, one after another: each pool leaves when its last block does,
    // and only then do addresses inside it stop being owned.
    std::vector<bool> freed(blocks.size(), false);
    std::vector<bool> poolGone(8, false);
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        if ((i / kPerPool) % 3 != 1)
            continue;
        ASSERT_TRUE(heap.TryDeallocate(blocks[i])) << i;
        freed[i] = true;
        if (i % kPerPool == kPerPool - 1)
            poolGone[i / kPerPool] = true;
        for (size_t j = 0; j < blocks.size(); ++j)
            ASSERT_EQ(heap.Contains(blocks[j]), !poolGone[j / kPerPool]) << "after block " << i << " went: " << j;
    }
    EXPECT_EQ(heap.GetPoolCount(), pools - 3);

    // New pools fill the room again, at the same or other addresses.
    for (size_t i = 0; i < blocks.size(); ++i)
        if (freed[i])
        {
            blocks[i] = heap.Allocate(kBlock, 16);
            ASSERT_NE(blocks[i], nullptr);
            Fill(blocks[i], kBlock, static_cast<unsigned char>(i));
        }
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        ASSERT_TRUE(heap.TryDeallocate(blocks[i])) << i;
        for (size_t j = i + 1; j < blocks.size(); ++j)
            ASSERT_TRUE(heap.Contains(blocks[j])) << j;
    }
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
}

TEST(DynamicHeapAllocator, HistogramsCountBlocksByPowerOfTwo)
{
    HeapAllocator heap(1 << 16, 0, true, "heap");
    void* a = heap.Allocate(100, 16);  // needed 127 -> 128-byte block: bin 7
    void* b = heap.Allocate(1000, 16); // needed 1027 -> 1056: bin 10
    int used[12] = {};
    heap.GetUsedBlockHistogram(used, 12);
    EXPECT_EQ(used[7], 1);
    EXPECT_EQ(used[10], 1);
    int free[12];
    heap.GetFreeBlockHistogram(free, 12);
    EXPECT_EQ(free[11], 1) << "the rest of the pool, clamped into the last bin";
    heap.Deallocate(a);
    heap.Deallocate(b);
}

// Frees reach the pool heap only when it is next asked; it must then be in the state that
// releasing every block at once would have left: neighbours freed in any order are one block.
TEST(DynamicHeapAllocator, BlocksFreedInAnyOrderAreMergedBeforeTheNextRequest)
{
    HeapAllocator heap(1 << 16, 0, true, "heap");
    // 100 bytes take 128-byte blocks (needed 127), laid out one after another.
    std::vector<void*> blocks;
    for (int i = 0; i < 20; ++i)
        blocks.push_back(heap.Allocate(100, 16));
    void* keep = heap.Allocate(100, 16);
    const size_t order[] = {7, 0, 18, 3, 12, 1, 9, 15, 4, 17, 6, 11, 2, 16, 8, 13, 5, 10, 14, 19};
    for (size_t i : order)
        heap.Deallocate(blocks[i]);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 1);

    // Twenty 128-byte blocks and the 19 size words between them: 2636 bytes, bin 11; the rest of
    // the pool beyond the kept block, clamped into bin 15.
    int free[16];
    heap.GetFreeBlockHistogram(free, 16);
    EXPECT_EQ(free[11], 1);
    EXPECT_EQ(free[15], 1);
    int total = 0;
    for (int count : free)
        total += count;
    EXPECT_EQ(total, 2);
    EXPECT_TRUE(heap.CheckIntegrity());

    // A request that only the merged run can hold lands where the first block was.
    void* big = heap.Allocate(2400, 16);
    EXPECT_EQ(AllocationHeader::GetRaw(big), AllocationHeader::GetRaw(blocks[0]));

    // A freed neighbour lets a block grow in place.
    heap.Deallocate(big);
    void* a = heap.Allocate(100, 16);
    void* b = heap.Allocate(100, 16);
    Fill(a, 100, 3);
    heap.Deallocate(b);
    void* grown = heap.Reallocate(a, 200, 16);
    EXPECT_EQ(grown, a);
    EXPECT_TRUE(Holds(grown, 100, 3));
    heap.Deallocate(grown);
    heap.Deallocate(keep);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    // The pool the last frees were found in is gone: nothing inside it is owned any more.
    EXPECT_FALSE(heap.Contains(keep));
    EXPECT_FALSE(heap.TryDeallocate(blocks[3]));
}

// Held-back frees reach the pool heap in the order they were made, as if each had been released
// at once: the pool heap hands out the block of a size freed last first, so blocks with no free
// neighbour come back newest first. Statistics count each free when it is made, whichever pool it
// lies in and whether or not its pool heap has been asked since.
TEST(DynamicHeapAllocator, HeldBackFreesAreAppliedInTheOrderMade)
{
    // 8 KiB pools: 100-byte requests take 128-byte blocks, some thirty-five to a pool.
    HeapAllocator heap(8192, 0, true, "heap");
    std::vector<void*> blocks;
    for (int i = 0; i < 60; ++i)
        blocks.push_back(heap.Allocate(100, 16));
    ASSERT_EQ(heap.GetPoolCount(), 2);
    int freeBefore[16];
    heap.GetFreeBlockHistogram(freeBefore, 16);
    // Every other block, alternating between the first and the last blocks made so that the
    // frees of two pools interleave; the live blocks between them keep them from merging.
    const size_t freed[] = {1, 59, 3, 57, 5, 55, 7, 53};
    for (size_t i : freed)
        heap.Deallocate(blocks[i]);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 52);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 5200u);

    for (size_t n = 0; n < 4; ++n)
    {
        // The pool last used serves first: its blocks come back newest first (53, 55, 57, 59),
        // one from the other pool is not handed out before them.
        void* again = heap.Allocate(100, 16);
        EXPECT_EQ(AllocationHeader::GetRaw(again), AllocationHeader::GetRaw(blocks[53 + 2 * n])) << n;
        blocks[53 + 2 * n] = again;
    }
    EXPECT_EQ(heap.GetNumberOfAllocations(), 56);
    EXPECT_TRUE(heap.CheckIntegrity());
    int free[16];
    heap.GetFreeBlockHistogram(free, 16);
    EXPECT_EQ(free[7], freeBefore[7] + 4) << "blocks 1, 3, 5 and 7, each a 128-byte block alone";

    for (void* block : blocks)
        if (block != blocks[1] && block != blocks[3] && block != blocks[5] && block != blocks[7])
            heap.Deallocate(block);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetPoolCount(), 0) << "pools whose last block went are given back with their held-back frees";
    EXPECT_EQ(heap.GetReservedSizeTotal(), 0u);
}

// However many frees were made, of blocks of any size and alignment in any pools, the statistics
// read right after count every one of them, and so does the peak the next allocation works out.
TEST(DynamicHeapAllocator, StatisticsCountEveryFreeAtOnce)
{
    struct Case
    {
        bool locking;
        size_t frees;
    };
    const Case cases[] = {{true, 3}, {true, 16}, {true, 17}, {true, 45}, {false, 3}, {false, 45}};
    for (const Case& c : cases)
    {
        // 8 KiB pools: the 60 blocks spread over several.
        HeapAllocator heap(8192, 0, c.locking, "heap");
        std::vector<void*> blocks;
        size_t total = 0;
        size_t overhead = 0;
        for (size_t i = 0; i < 60; ++i)
        {
            const size_t size = 40 + 24 * (i % 7);
            const size_t alignment = size_t(16) << (i % 3);
            blocks.push_back(heap.Allocate(size, alignment));
            total += size;
            overhead += AllocationHeader::GetOverhead(alignment);
        }
        ASSERT_GE(heap.GetPoolCount(), 2);
        const size_t peak = heap.GetPeakAllocatedMemorySize();
        EXPECT_EQ(peak, total);
        // Every other block from both ends, in turn: frees in different pools interleave, and with
        // the most frees the middle pool empties while frees in the others wait.
        for (size_t n = 0; n < c.frees; ++n)
        {
            const size_t i = n % 2 == 0 ? n : blocks.size() - n;
            total -= heap.GetPtrSize(blocks[i]);
            overhead -= AllocationHeader::GetOverhead(AllocationHeader::GetAlignment(blocks[i]));
            heap.Deallocate(blocks[i]);
            blocks[i] = nullptr;
        }
        EXPECT_EQ(heap.GetNumberOfAllocations(), int(60 - c.frees)) << c.frees;
        EXPECT_EQ(heap.GetAllocatedMemorySize(), total) << c.frees;
        EXPECT_EQ(heap.GetOverheadSize(), overhead) << c.frees;
        EXPECT_EQ(heap.GetAllocatorSizeTotalUsed(), total + overhead) << c.frees;

        // A small block from a pool, then one larger than a pool: the peak rises only as far
        // as the live blocks ever reached.
        void* again = heap.Allocate(100, 16);
        void* large = heap.Allocate(9000, 16);
        ASSERT_EQ(heap.GetLargeAllocationCount(), 1);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), total + 9100) << c.frees;
        EXPECT_EQ(heap.GetPeakAllocatedMemorySize(), std::max(peak, total + 9100)) << c.frees;
        heap.Deallocate(large);
        EXPECT_TRUE(heap.CheckIntegrity());
        heap.Deallocate(again);
        for (void* block : blocks)
            heap.Deallocate(block);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u) << c.frees;
        EXPECT_EQ(heap.GetOverheadSize(), 0u) << c.frees;
        EXPECT_EQ(heap.GetPoolCount(), 0) << c.frees;
    }
}

// Spans are page-aligned, a request takes the smallest free span that holds it, and freed spans
// merge with free neighbours; many threads at once get disjoint spans. The sizes are far above
// anything else this program frees, so that no other free span can serve them.
TEST(PageCache, FreedSpansMergeAndServeLaterRequests)
{
    const size_t mib = size_t(1) << 20;
    char* whole = static_cast<char*>(PageCache::Allocate(200 * mib));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(whole) % 4096, 0u);
    PageCache::Free(whole, 200 * mib);
    // Both halves are cut from the freed span, one after the other.
    char* first = static_cast<char*>(PageCache::Allocate(100 * mib));
    char* second = static_cast<char*>(PageCache::Allocate(100 * mib));
    EXPECT_EQ(first, whole);
    EXPECT_EQ(second, whole + 100 * mib);
    first[0] = 1;
    second[100 * mib - 1] = 2;
    PageCache::Free(second, 100 * mib);
    PageCache::Free(first, 100 * mib);
    char* again = static_cast<char*>(PageCache::Allocate(200 * mib));
    EXPECT_EQ(again, whole) << "the two halves were merged back";
    PageCache::Free(again, 200 * mib);

    // Each thread writes its own mark over its spans and finds it intact before freeing them.
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 50; ++round)
            {
                const size_t bytes = size_t(65536) * size_t(1 + (round + t) % 7);
                char* span = static_cast<char*>(PageCache::Allocate(bytes));
                if (span == nullptr)
                {
                    ++failures[size_t(t)];
                    continue;
                }
                memset(span, t + 1, bytes);
                std::this_thread::yield();
                for (size_t i = 0; i < bytes; i += 4096)
                    if (span[i] != t + 1)
                        ++failures[size_t(t)];
                PageCache::Free(span, bytes);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(failures[size_t(t)], 0) << t;
}

TEST(StackAllocator, OutOfOrderFreesAreReclaimedWhenUncovered)
{
    StackAllocator stack(65536, "stack");
    void* a = stack.Allocate(100, 16);
    void* b = stack.Allocate(200, 16);
    void* c = stack.Allocate(300, 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 600u);
    stack.Deallocate(b);
    EXPECT_EQ(stack.GetTop(), c);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 400u);
    stack.Deallocate(c);
    EXPECT_EQ(stack.GetTop(), a);
    // The space of b and c is used again.
    void* d = stack.Allocate(10, 16);
    EXPECT_EQ(d, b);
    stack.Deallocate(d);
    stack.Deallocate(a);
    EXPECT_EQ(stack.GetTop(), nullptr);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 0);
}

TEST(StackAllocator, OverflowContinuesOnTheHeapUntilFreed)
{
    StackAllocator stack(1024, "stack");
    void* a = stack.Allocate(600, 16);
    void* b = stack.Allocate(600, 16);
    EXPECT_TRUE(stack.IsInBlock(a));
    EXPECT_FALSE(stack.IsInBlock(b));
    EXPECT_TRUE(stack.Contains(b));
    // Room below was freed, but an allocation above an overflow overflows too.
    stack.Deallocate(a);
    void* c = stack.Allocate(16, 16);
    EXPECT_FALSE(stack.IsInBlock(c));
    stack.Deallocate(b);
    stack.Deallocate(c);
    EXPECT_EQ(stack.GetTop(), nullptr);
    void* d = stack.Allocate(16, 16);
    EXPECT_TRUE(stack.IsInBlock(d));
    stack.Deallocate(d);
}

TEST(StackAllocator, ReallocateInPlaceMovedAndOnTheHeap)
{
    StackAllocator stack(4096, "stack");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    Fill(a, 100, 1);
    // The top grows in place.
    EXPECT_EQ(stack.Reallocate(a, 1000, 16), a);
    EXPECT_EQ(stack.GetPtrSize(a), 1000u);
    char* b = static_cast<char*>(stack.Allocate(100, 16));
    Fill(b, 100, 2);
    // Below the top it moves to the top, keeping its bytes.
    char* a2 = static_cast<char*>(stack.Reallocate(a, 1500, 16));
    EXPECT_NE(a2, a);
    EXPECT_TRUE(Holds(a2, 100, 1));
    EXPECT_EQ(stack.GetTop(), a2);

    // Two overflow allocations; the lower one moves on the heap and the upper is relinked to it.
    char* c = static_cast<char*>(stack.Allocate(3000, 16));
    char* d = static_cast<char*>(stack.Allocate(10, 16));
    ASSERT_FALSE(stack.IsInBlock(c));
    Fill(c, 3000, 3);
    char* c2 = static_cast<char*>(stack.Reallocate(c, 200000, 16));
    ASSERT_NE(c2, nullptr);
    EXPECT_TRUE(Holds(c2, 3000, 3));
    EXPECT_TRUE(stack.Contains(c2));
    EXPECT_EQ(stack.GetTop(), d);
    stack.Deallocate(d);
    EXPECT_EQ(stack.GetTop(), c2);
    stack.Deallocate(c2);
    EXPECT_EQ(stack.GetTop(), a2);
    stack.Deallocate(a2);
    stack.Deallocate(b);
    EXPECT_EQ(stack.GetTop(), nullptr);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
}

TEST(StackAllocator, FreesFromAnotherThreadAreMarkedForTheOwner)
{
    StackAllocator stack(1024, "stack");
    void* a = stack.Allocate(100, 16);
    void* b = stack.Allocate(100, 16);
    void* overflow = stack.Allocate(2000, 16);
    void* top = stack.Allocate(16, 16);
    int local = 0;
    bool freed[4] = {};
    std::thread other([&] {
        freed[0] = stack.DeallocateFromOtherThread(a);
        freed[1] = stack.DeallocateFromOtherThread(overflow);
        freed[2] = stack.DeallocateFromOtherThread(&local);
        freed[3] = stack.ContainsFromOtherThread(b);
    });
    other.join();
    EXPECT_TRUE(freed[0]);
    EXPECT_TRUE(freed[1]);
    EXPECT_FALSE(freed[2]);
    EXPECT_TRUE(freed[3]);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 2216u) << "the owner books marked blocks when it reclaims them";
    stack.Deallocate(top);
    EXPECT_EQ(stack.GetTop(), b);
    stack.Deallocate(b);
    EXPECT_EQ(stack.GetTop(), nullptr);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 0);
}

TEST(StackAllocator, OtherThreadsFreeOnlyTheStartOfALiveAllocation)
{
    StackAllocator stack(4096, "stack");
    char* a = static_cast<char*>(stack.Allocate(256, 16));
    char* b = static_cast<char*>(stack.Allocate(64, 16));
    char* top = static_cast<char*>(stack.Allocate(64, 16));
    Fill(a, 256, 9);
    stack.Deallocate(b); // freed by the owner, not yet popped
    const struct
    {
        const char* what;
        void* pointer;
    } refused[] = {
        {"inside an allocation", a + 32},
        {"inside, off the granule", a + 40},
        {"the record below an allocation", b - 16},
        {"the block's start (a's region)", a - 32},
        {"freed by the owner", b},
        {"past the stack's top", top + 128},
    };
    bool answers[sizeof(refused) / sizeof(refused[0])][2] = {};
    bool freedTwice = true;
    std::thread worker([&] {
        for (size_t i = 0; i < sizeof(refused) / sizeof(refused[0]); ++i)
        {
            answers[i][0] = stack.ContainsFromOtherThread(refused[i].pointer);
            answers[i][1] = stack.DeallocateFromOtherThread(refused[i].pointer);
        }
        // The start of a live allocation is taken once.
        freedTwice = stack.DeallocateFromOtherThread(top) && stack.DeallocateFromOtherThread(top);
    });
    worker.join();
    for (size_t i = 0; i < sizeof(refused) / sizeof(refused[0]); ++i)
    {
        EXPECT_FALSE(answers[i][0]) << refused[i].what;
        EXPECT_FALSE(answers[i][1]) << refused[i].what;
    }
    EXPECT_FALSE(freedTwice);
    // Nothing was written into a, which is still live: freeing the top pops the top and b only.
    EXPECT_TRUE(Holds(a, 256, 9));
    stack.Deallocate(top);
    EXPECT_EQ(stack.GetTop(), a);
    stack.Deallocate(a);
    EXPECT_EQ(stack.GetTop(), nullptr);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
}

TEST(TLSAllocator, RoutesToTheCallingThreadsAllocator)
{
    // A process has at most 10 routers: one serves every run of this test.
    static TLSAllocator router("router");
    StackAllocator stack(4096, "stack");
    std::thread unassigned([&] {
        EXPECT_FALSE(router.IsAssigned());
        EXPECT_EQ(router.GetAllocatedMemorySize(), 0u);
        EXPECT_EQ(router.GetReservedSizeTotal(), 0u);
        EXPECT_EQ(router.GetAllocatorSizeTotalUsed(), 0u);
    });
    unassigned.join();

    router.ThreadInitialize(&stack);
    StackAllocator other(4096, "other");
    router.ThreadInitialize(&other);
    ASSERT_TRUE(router.IsAssigned());
    void* p = router.Allocate(50, 16);
    EXPECT_TRUE(stack.Contains(p)) << "the first installed allocator stays";
    EXPECT_EQ(router.GetAllocatedMemorySize(), 50u);
    EXPECT_EQ(router.GetReservedSizeTotal(), 4096u);
    EXPECT_EQ(router.GetPtrSize(p), 50u);
    EXPECT_EQ(router.GetPeakAllocatedMemorySize(), 0u);
    router.Deallocate(p);
    TLSAllocator::SetThreadAllocator(router.GetSlot(), nullptr);
    EXPECT_FALSE(router.IsAssigned());
}

TEST(NewLabelAllocator, KnowsOnlyItsOwnLiveBlocks)
{
    IphoneNewLabelAllocator allocator;
    EXPECT_STREQ(allocator.GetName(), "IOS new_delete");
    char* p = static_cast<char*>(allocator.Allocate(100, 16));
    EXPECT_GE(allocator.GetSystemBlockSize(p), 100u);
    EXPECT_EQ(allocator.GetSystemBlockSize(p + 16), 0u);
    void* foreign = malloc(100);
    EXPECT_FALSE(allocator.Contains(foreign));
    EXPECT_EQ(allocator.GetSystemBlockSize(foreign), 0u);
    free(foreign);

    Fill(p, 100, 5);
    p = static_cast<char*>(allocator.Reallocate(p, 100000, 16));
    EXPECT_TRUE(Holds(p, 100, 5));
    EXPECT_TRUE(allocator.Contains(p));
    char* aligned = static_cast<char*>(allocator.Reallocate(p, 200, 128));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 128, 0u);
    EXPECT_TRUE(Holds(aligned, 100, 5));
    EXPECT_FALSE(allocator.Contains(p));
    allocator.Deallocate(aligned);
    EXPECT_FALSE(allocator.Contains(aligned));
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

// A sized delete (the size the block was asked for) frees through the same record: the block is
// no longer the allocator's at once, whether it goes back to the system heap now (large) or with
// the thread's next few frees (small), and a pointer the allocator does not own is refused.
TEST(NewLabelAllocator, SizedFreeForgetsTheBlockAtOnce)
{
    IphoneNewLabelAllocator allocator;
    struct Case
    {
        size_t size;
        size_t alignment;
    };
    const Case cases[] = {{8, 16}, {32, 16}, {1024, 16}, {1025, 16}, {48, 64}, {200000, 16}};
    for (const Case& c : cases)
    {
        char* p = static_cast<char*>(allocator.Allocate(c.size, c.alignment));
        ASSERT_NE(p, nullptr) << c.size;
        Fill(p, c.size, 3);
        EXPECT_TRUE(allocator.TryDeallocateSized(p, c.size)) << c.size;
        EXPECT_FALSE(allocator.Contains(p)) << c.size;
        EXPECT_FALSE(allocator.TryDeallocateSized(p, c.size)) << "a second free is refused: " << c.size;
    }
    // Many small blocks in a row: each goes back, the freed memory serves later blocks.
    for (int round = 0; round < 1000; ++round)
    {
        void* p = allocator.Allocate(24, 16);
        ASSERT_TRUE(allocator.Contains(p));
        ASSERT_TRUE(allocator.TryDeallocateSized(p, 24));
    }
    void* foreign = malloc(32);
    EXPECT_FALSE(allocator.TryDeallocateSized(foreign, 32));
    Fill(static_cast<char*>(foreign), 32, 7);
    EXPECT_TRUE(Holds(static_cast<char*>(foreign), 32, 7)) << "a refused block is left alone";
    free(foreign);
}

TEST(PointerSet, TracksDistantAddressesAndGivesTablesBack)
{
    PointerSet set;
    size_t overhead = 0;
    const uintptr_t addresses[] = {0x10, 0x7fffffffff0, 0x7ffff0000010, 0x7ffff0000020, 0x123456789a0};
    for (uintptr_t a : addresses)
        ASSERT_TRUE(set.Add(reinterpret_cast<void*>(a), overhead));
    for (uintptr_t a : addresses)
    {
        EXPECT_TRUE(set.Contains(reinterpret_cast<void*>(a)));
        EXPECT_FALSE(set.Contains(reinterpret_cast<void*>(a + 48)));
    }
    EXPECT_FALSE(set.Add(reinterpret_cast<void*>(uintptr_t(1) << 48), overhead));
    EXPECT_FALSE(set.Add(reinterpret_cast<void*>(0x18), overhead));
    EXPECT_GT(overhead, 0u);
    // Removal answers whether the address was there; an absent one (a neighbour in a live leaf,
    // an unaligned or out-of-range address) changes nothing.
    const size_t tables = overhead;
    for (uintptr_t absent : {uintptr_t(0x7ffff0000030), uintptr_t(0x7ffff0000018), uintptr_t(1) << 48, uintptr_t(0x20)})
        EXPECT_FALSE(set.Remove(reinterpret_cast<void*>(absent), overhead)) << absent;
    EXPECT_EQ(overhead, tables);
    EXPECT_TRUE(set.Contains(reinterpret_cast<void*>(0x7ffff0000020)));
    for (uintptr_t a : addresses)
        EXPECT_TRUE(set.Remove(reinterpret_cast<void*>(a), overhead)) << a;
    EXPECT_EQ(overhead, 0u);
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_FALSE(set.Remove(reinterpret_cast<void*>(0x10), overhead));
    EXPECT_EQ(overhead, 0u);
}
