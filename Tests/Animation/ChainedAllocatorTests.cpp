/*
 * Runs the chained allocator against a counting block source, so a test can see the size of every
 * block request, how many blocks are still held, and what happens when a request is refused. The
 * source's functions are plain static ones and its counters are therefore static too; the fixture
 * clears them and installs the source before each of its tests, then puts the default source back.
 * Tests compare the recorded sizes with the allocator's chain and position. The last test has no
 * fixture and runs on the default source.
 */
#include "Runtime/Animation/vorrant/memory/ChainedAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

using vorrant::memory::ChainedAllocator;

namespace
{
// Counts the engine allocations behind the blocks and can refuse them.
struct CountingSource
{
    static std::vector<size_t> sizes;
    static int live;
    static bool refuse;
    static void* Allocate(size_t size, size_t alignment)
    {
        // A refusal returns before the bookkeeping, so the sizes and the live count cover granted
        // blocks only.
        if (refuse)
            return nullptr;
        sizes.push_back(size);
        ++live;
        // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100
        // bytes at 16 become 112. The log keeps the unrounded 100.
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    static void Free(void* memory)
    {
        --live;
        std::free(memory);
    }
};
std::vector<size_t> CountingSource::sizes;
int CountingSource::live = 0;
bool CountingSource::refuse = false;

class ChainedAllocatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CountingSource::sizes.clear();
        CountingSource::live = 0;
        CountingSource::refuse = false;
        ChainedAllocator::SetBlockSource({&CountingSource::Allocate, &CountingSource::Free});
    }
    // The block source is shared by all allocators, so leaving the counting one installed would
    // reach tests outside this fixture.
    void TearDown() override { ChainedAllocator::SetBlockSource(ChainedAllocator::GetDefaultBlockSource()); }

    // Engine bytes behind a block of that capacity: the header and up to 15 bytes of alignment slack.
    static size_t BlockBytes(size_t capacity) { return capacity + sizeof(ChainedAllocator::Block) + 15; }
    // Needs a current block: call it only after an allocation or reservation has made one.
    static size_t Remaining(const ChainedAllocator& allocator)
    {
        const ChainedAllocator::Block* block = allocator.GetCurrentBlock();
        return size_t(block->data + block->capacity - allocator.GetPosition());
    }
};
} // namespace

TEST_F(ChainedAllocatorTest, BlocksAreMadeAsRequestsOutgrowThem)
{
    ChainedAllocator allocator(0x1000);
    void* first = allocator.Allocate(100, 4);
    ASSERT_NE(allocator.GetFirstBlock(), nullptr);
    EXPECT_EQ(first, allocator.GetFirstBlock()->data);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(allocator.GetFirstBlock()->data) % 16, 0u);
    EXPECT_EQ(allocator.GetFirstBlock()->capacity, 0x1000u);
    EXPECT_EQ(CountingSource::sizes, (std::vector<size_t>{BlockBytes(0x1000)}));

    // Fill the block to 10 bytes short: 8 + 4 − 1 bytes do not fit any more.
    ASSERT_NE(allocator.Allocate(Remaining(allocator) - 10, 1), nullptr);
    EXPECT_EQ(Remaining(allocator), 10u);
    // The fit test counts the worst padding, not the actual one. From offset 4086 the request
    // would align to 4088 and end exactly at 4096, yet 11 > 10 sends it to a new block.
    void* next = allocator.Allocate(8, 4);
    EXPECT_EQ(CountingSource::sizes.size(), 2u);
    EXPECT_EQ(next, allocator.GetCurrentBlock()->data);
    EXPECT_EQ(allocator.GetFirstBlock()->next, allocator.GetCurrentBlock());

    // Equal still fits.
    ASSERT_NE(allocator.Allocate(Remaining(allocator) - 3, 1), nullptr);
    // 2 + 2 − 1 = 3 bytes against 3 remaining, so no third block is made.
    EXPECT_NE(allocator.Allocate(2, 2), nullptr);
    EXPECT_EQ(CountingSource::sizes.size(), 2u);

    const size_t remaining = Remaining(allocator);
    // Deallocate gives nothing back to the block; memory returns only when the whole chain is
    // released.
    allocator.Deallocate(next);
    EXPECT_EQ(Remaining(allocator), remaining);
    allocator.ReleaseAll();
    EXPECT_EQ(CountingSource::live, 0);
    EXPECT_EQ(allocator.GetFirstBlock(), nullptr);
    EXPECT_EQ(allocator.GetPosition(), nullptr);
    // Releasing an already empty chain must be harmless.
    allocator.ReleaseAll();
}

TEST_F(ChainedAllocatorTest, LargeRequestsAndReservationsGetBlocksOfTheirSize)
{
    ChainedAllocator allocator(0x1000);
    void* large = allocator.Allocate(0x3000, 16);
    // Even a request too large for it first makes the ordinary 0x1000 block, then one of its own
    // size. At alignment 16, which block data already has, the capacity needs no padding.
    EXPECT_EQ(CountingSource::sizes, (std::vector<size_t>{BlockBytes(0x1000), BlockBytes(0x3000)}));
    EXPECT_EQ(large, allocator.GetCurrentBlock()->data);
    EXPECT_EQ(allocator.GetCurrentBlock()->capacity, 0x3000u);

    ChainedAllocator reserved(0x1000);
    reserved.Reserve(0);
    EXPECT_EQ(reserved.GetFirstBlock(), nullptr);
    reserved.Reserve(2000);
    // On an empty chain the reservation sets the capacity exactly, even below the block size of
    // 0x1000.
    EXPECT_EQ(reserved.GetFirstBlock()->capacity, 2000u);
    EXPECT_EQ(CountingSource::sizes.back(), BlockBytes(2000));
    // With a chain present, a small reservation is raised to the block size, and a new block is
    // linked although the 2000 bytes before it are unused.
    reserved.Reserve(100);
    EXPECT_EQ(reserved.GetCurrentBlock()->capacity, 0x1000u);
    EXPECT_EQ(reserved.GetFirstBlock()->next, reserved.GetCurrentBlock());
    // An alignment above the blocks' own has room in a fresh block.
    void* aligned = reserved.Allocate(0x2000, 64);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
    EXPECT_LE(static_cast<char*>(aligned) + 0x2000, reserved.GetCurrentBlock()->data + reserved.GetCurrentBlock()->capacity);
}

TEST_F(ChainedAllocatorTest, FailuresGiveNullAndLeaveTheChain)
{
    ChainedAllocator allocator(0x1000);
    CountingSource::refuse = true;
    EXPECT_EQ(allocator.Allocate(16, 4), nullptr);
    EXPECT_EQ(allocator.GetFirstBlock(), nullptr);
    allocator.Reserve(64);
    EXPECT_EQ(allocator.GetFirstBlock(), nullptr);

    CountingSource::refuse = false;
    ASSERT_NE(allocator.Allocate(16, 4), nullptr);
    const char* position = allocator.GetPosition();
    const ChainedAllocator::Block* current = allocator.GetCurrentBlock();
    CountingSource::refuse = true;
    // 0x2000 bytes cannot fit the current block, so this has to ask the refusing source.
    EXPECT_EQ(allocator.Allocate(0x2000, 4), nullptr);
    allocator.Reserve(0x2000);
    EXPECT_EQ(allocator.GetCurrentBlock(), current);
    EXPECT_EQ(allocator.GetPosition(), position);
    CountingSource::refuse = false;
    // The source grants again from here, so only the allocator's own checks can refuse. SIZE_MAX −
    // 2 plus 15 bytes of slack wraps to 12, which would seem to fit the current block.
    EXPECT_EQ(allocator.Allocate(SIZE_MAX - 2, 16), nullptr) << "size and slack overflow";
    EXPECT_EQ(allocator.Allocate(SIZE_MAX - 20, 1), nullptr) << "a block that large overflows its header";
    EXPECT_EQ(allocator.GetCurrentBlock(), current);
    // Still the one block from the successful request: neither overflowing size reached the
    // source.
    EXPECT_EQ(CountingSource::sizes.size(), 1u);
}

TEST(ChainedAllocatorEngine, BlocksComeFromTheEngineHeap)
{
    ChainedAllocator allocator(0x1000);
    char* a = static_cast<char*>(allocator.Allocate(24, 8));
    char* b = static_cast<char*>(allocator.Allocate(24, 8));
    ASSERT_NE(a, nullptr);
    // 24 is a multiple of 8, so the second allocation follows without padding.
    EXPECT_EQ(b, a + 24);
    // Reset drops the blocks but keeps the configured block size for later ones.
    allocator.Reset();
    EXPECT_EQ(allocator.GetFirstBlock(), nullptr);
    EXPECT_EQ(allocator.GetBlockSize(), 0x1000u);
}
