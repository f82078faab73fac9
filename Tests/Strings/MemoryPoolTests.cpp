/*
 * Drives a pool of fixed-size blocks through allocation, return, growth and reset, and reads its
 * state back from block addresses, the bubble count and the allocator's byte total. A bubble is
 * the chunk of memory that the pool takes from its allocator and cuts into blocks. The pool tests
 * build their own pools, so what they share is the memory manager, whose main-thread set-up runs
 * in a global test environment before the first test. The last test hands heap-allocated pools to
 * a registry, which takes ownership and deletes them at cleanup.
 */
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Runtime/Utilities/MemoryPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
// Labels map to their own allocators only after the main thread's set-up.
class SetUpMemoryManager : public ::testing::Environment
{
public:
    void SetUp() override { GetMemoryManager().ThreadInitialize(); }
};
// GoogleTest takes ownership of the environment and deletes it. The initializer runs before the
// tests start, which is what puts the set-up ahead of them; the pointer itself is not read again.
[[maybe_unused]] ::testing::Environment* const gSetUp = ::testing::AddGlobalTestEnvironment(new SetUpMemoryManager);

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
} // namespace

TEST(MemoryPool, BubblesAreAllocatedUnderThePoolsLabel)
{
    MemoryManager& manager = GetMemoryManager();
    // Two labels that different allocators serve ("ALLOC_DEFAULT" and "ALLOC_GFX").
    for (MemLabel label : {kMemPoolAlloc, kMemTexture})
    {
        BaseAllocator* allocator = manager.GetAllocator(label);
        ASSERT_NE(allocator, nullptr);
        // The allocator may already hold memory from elsewhere, so the checks compare with this
        // reading instead of zero.
        const size_t before = allocator->GetAllocatedMemorySize();
        MemoryPool pool("labelled", 24, 4096, label);
        void* block = pool.Allocate();
        ASSERT_NE(block, nullptr);
        // One 24-byte request costs the allocator a whole 4096-byte bubble.
        EXPECT_EQ(allocator->GetAllocatedMemorySize(), before + 4096) << GetMemLabelName(label);
        EXPECT_EQ(manager.GetAllocatorContainingPtr(block), allocator) << GetMemLabelName(label);
        pool.DeallocateAll();
        EXPECT_EQ(allocator->GetAllocatedMemorySize(), before) << GetMemLabelName(label);
    }
    // If both labels led to one allocator, the loop would pass even for a pool that ignored its
    // label.
    EXPECT_NE(manager.GetAllocator(kMemPoolAlloc), manager.GetAllocator(kMemTexture));
}

TEST(MemoryPool, BlockSizeIsRaisedToHoldTheFreeListLink)
{
    // A free block keeps its link inside its own bytes, so a size of 2 grows to that of a pointer.
    // With 8-byte pointers, 64 / 8 gives 8 blocks a bubble.
    MemoryPool pool("tiny", 2, 64, 0);
    EXPECT_EQ(pool.GetBlockSize(), static_cast<int>(sizeof(void*)));
    EXPECT_EQ(pool.GetBlocksPerBubble(), 64 / static_cast<int>(sizeof(void*)));

    // Filling every handed-out block to its full size must not disturb the blocks still free.
    std::vector<void*> blocks;
    for (int i = 0; i < 2 * pool.GetBlocksPerBubble(); ++i)
    {
        void* block = pool.Allocate();
        ASSERT_NE(block, nullptr);
        memset(block, 0xA5, static_cast<size_t>(pool.GetBlockSize()));
        blocks.push_back(block);
    }
    // The set drops duplicates, so equal sizes mean that no block was handed out twice.
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
}

TEST(MemoryPool, FullBubbleGrowsByAnotherBubbleHandedOutInAddressOrder)
{
    MemoryPool pool("grow", 16, 64, 0);
    ASSERT_EQ(pool.GetBlocksPerBubble(), 4);
    // Construction takes no memory; the first Allocate brings in the first bubble.
    EXPECT_EQ(pool.GetBubbleCount(), 0u);

    void* first[4];
    for (int i = 0; i < 4; ++i)
        first[i] = pool.Allocate();
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
    EXPECT_EQ(Address(first[0]) % MemoryPool::kBubbleAlignment, 0u);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(Address(first[i]), Address(first[0]) + 16 * i);

    void* fifth = pool.Allocate();
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
    EXPECT_EQ(Address(fifth) % MemoryPool::kBubbleAlignment, 0u);
    for (void* block : first)
        EXPECT_NE(block, fifth);
}

TEST(MemoryPool, ReturnedBlockIsTheNextHandedOut)
{
    MemoryPool pool("reuse", 16, 64, 0);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    pool.Deallocate(a);
    // Returning null is accepted and leaves the free list alone, so a is still next.
    pool.Deallocate(nullptr);
    EXPECT_EQ(pool.Allocate(), a);
    // Returned blocks go to the front of the list: b, then a, leaves a before b.
    pool.Deallocate(b);
    pool.Deallocate(a);
    EXPECT_EQ(pool.Allocate(), a);
    EXPECT_EQ(pool.Allocate(), b);
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
}

TEST(MemoryPool, RequestLargerThanBlockIsRefusedWithMessage)
{
    MemoryPool pool("sized", 16, 64, 0);
    ConsoleCapture capture;
    EXPECT_NE(pool.Allocate(16), nullptr);
    EXPECT_EQ(capture.Text(), "");
    EXPECT_EQ(pool.Allocate(17), nullptr);
    EXPECT_NE(capture.Text().find("requested larger amount than block size! requested: 17, blocksize: 16"), std::string::npos);
}

TEST(MemoryPool, WithoutGrowthOnlyRecyclesItsBlocks)
{
    // 32 / 16 gives two blocks, so the two calls below empty the only bubble before growth is
    // switched off.
    MemoryPool pool("fixed", 16, 32, 0);
    pool.Allocate();
    void* b = pool.Allocate();
    pool.SetAllowGrowth(false);
    EXPECT_EQ(pool.Allocate(), nullptr);
    pool.Deallocate(b);
    EXPECT_EQ(pool.Allocate(), b);
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
}

TEST(MemoryPool, DeallocateAllFreesBubblesAndStartsOver)
{
    MemoryPool pool("reset", 16, 64, 0);
    // Six blocks at four to a bubble need two bubbles.
    for (int i = 0; i < 6; ++i)
        pool.Allocate();
    ASSERT_EQ(pool.GetBubbleCount(), 2u);
    pool.DeallocateAll();
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
}

TEST(MemoryPool, BubbleSmallerThanABlockStillHoldsOne)
{
    // 16 / 40 rounds down to 0, so the count is raised to 1 and each allocation takes a bubble of
    // its own.
    MemoryPool pool("small bubble", 40, 16, 0);
    EXPECT_EQ(pool.GetBlocksPerBubble(), 1);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Writing all 40 bytes needs a bubble enlarged to the block size, not the 16 bytes asked for.
    memset(a, 0, 40);
    memset(b, 0, 40);
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
}

TEST(MemoryPool, BlockSizeOffPointerAlignmentKeepsLinksIntact)
{
    // 12-byte blocks put every other link word off 8-byte alignment.
    MemoryPool pool("odd", 12, 60, 0);
    ASSERT_EQ(pool.GetBlocksPerBubble(), 5);
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i)
        blocks.push_back(pool.Allocate());
    for (void* block : blocks)
        pool.Deallocate(block);
    // The last block returned comes out first, so the order is reversed; a damaged link would
    // break the sequence.
    for (int i = 4; i >= 0; --i)
        EXPECT_EQ(pool.Allocate(), blocks[i]);
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
}

TEST(MemoryPoolRegistry, OwnsRegisteredPoolsUntilCleanup)
{
    // Registration before initialization creates the registry; cleanup deletes the pools (the leak
    // checker of the sanitizer build sees any that survive) and may run again harmlessly.
    MemoryPool* early = new MemoryPool("early", 16, 64, 0);
    early->Allocate();
    RegisterMemoryPool(early);
    // The registry already holds the early pool here, so initialization has to keep it; a fresh
    // registry would leak that pool.
    InitializeMemoryPoolRegistry();
    RegisterMemoryPool(new MemoryPool("late", 32, 128, 0));
    RegisterMemoryPool(nullptr);
    CleanupMemoryPoolRegistry();
    CleanupMemoryPoolRegistry();

    RegisterMemoryPool(new MemoryPool("after cleanup", 16, 64, 0));
    CleanupMemoryPoolRegistry();
}
