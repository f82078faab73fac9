/*
 * Exercises the pool heap through its C interface, from the limits on a pool's size to a long
 * random run. Each test lays a heap over a PoolMemory buffer, changes it by allocating, releasing
 * or resizing, then inspects it with tlsf_verify and with Walk, which lists the blocks in address
 * order. The heap keeps its control data inside the buffer, so the buffer must outlive it and
 * creating a heap again on the same buffer starts afresh. Expected sizes rest on 4 bytes of
 * overhead per block and sizes in multiples of 4.
 */
#include "Runtime/Allocator/tlsf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
// A pool's memory, 16-byte aligned like the pools the heap allocator takes from the system.
class PoolMemory
{
public:
    // aligned_alloc wants a size that is a multiple of the alignment, so the allocation is rounded
    // up: 3208 bytes take 3208 + 8 = 3216. Bytes still returns the size asked for, which is what
    // the heap is told.
    explicit PoolMemory(size_t bytes) : m_Bytes(bytes), m_Memory(static_cast<char*>(aligned_alloc(16, (bytes + 15) & ~size_t(15)))) {}
    ~PoolMemory() { free(m_Memory); }
    char* Get() const { return m_Memory; }
    size_t Bytes() const { return m_Bytes; }

private:
    size_t m_Bytes;
    char* m_Memory;
};

// One entry of a walk. The comparison lets a test state address, size and state of a block in a
// single expectation.
struct Block
{
    char* pointer;
    size_t size;
    bool used;
    bool operator==(const Block& other) const { return pointer == other.pointer && size == other.size && used == other.used; }
};

// The walker takes a plain function pointer, so the lambda captures nothing and reaches the vector
// through the user pointer.
std::vector<Block> Walk(tlsf_t tlsf)
{
    std::vector<Block> blocks;
    tlsf_walk_blocks(
        tlsf, [](void* p, size_t size, int used, void* user) { static_cast<std::vector<Block>*>(user)->push_back({static_cast<char*>(p), size, used != 0}); },
        &blocks);
    return blocks;
}

// Swaps the C library's stdout pointer for a temporary file while body runs. Only output written
// through that pointer is caught, and body must return normally, or stdout stays redirected.
std::string CaptureStdout(void (*body)(void*), void* user)
{
    fflush(stdout);
    char path[] = "/tmp/pool_heap_stdout_XXXXXX";
    const int fd = mkstemp(path);
    FILE* saved = stdout;
    FILE* file = fdopen(fd, "w+");
    stdout = file;
    body(user);
    fflush(file);
    stdout = saved;
    // Besides going back to the start, a reposition is required between writing and reading on the
    // same stream.
    rewind(file);
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    fclose(file);
    remove(path);
    return text;
}
} // namespace

TEST(PoolHeap, CreateAcceptsOnlyPoolsBetweenTheLimits)
{
    struct Case { size_t bytes; bool accepted; };
    // 3208 is the smallest pool accepted. 3211 is no multiple of 4 and is accepted too, so the
    // size need not be a round one.
    const Case cases[] = {{0, false}, {3195, false}, {3207, false}, {3208, true}, {3211, true}, {65536, true}};
    PoolMemory memory(65536);
    for (const Case& c : cases)
    {
        // Carries the input and the result through the single void pointer that CaptureStdout
        // hands on.
        struct Args { char* memory; size_t bytes; tlsf_t result; } args = {memory.Get(), c.bytes, nullptr};
        const std::string text = CaptureStdout([](void* user) {
            Args& a = *static_cast<Args*>(user);
            a.result = tlsf_create(a.memory, a.bytes);
        }, &args);
        EXPECT_EQ(args.result != nullptr, c.accepted) << c.bytes;
        EXPECT_EQ(text, c.accepted ? "" : "tlsf_create: Pool size must be between 3208 and 1073745020 bytes.\n") << c.bytes;
    }
    // The upper limit needs no memory to test: the size is refused before the pool is touched.
    struct Args { char* memory; tlsf_t result; } args = {memory.Get(), nullptr};
    const std::string text = CaptureStdout([](void* user) {
        Args& a = *static_cast<Args*>(user);
        // Gives 1073745025, just past the upper limit, although the buffer has only 65536 bytes.
        a.result = tlsf_create(a.memory, 1073745021u + 4u);
    }, &args);
    EXPECT_EQ(args.result, nullptr);
    EXPECT_EQ(text, "tlsf_create: Pool size must be between 3208 and 1073745020 bytes.\n");
}

TEST(PoolHeap, SmallestPoolHoldsOneFreeTwelveByteBlock)
{
    PoolMemory memory(3208);
    tlsf_t tlsf = tlsf_create(memory.Get(), memory.Bytes());
    ASSERT_EQ(tlsf, memory.Get());
    EXPECT_EQ(tlsf_verify(tlsf), 0);
    const std::vector<Block> blocks = Walk(tlsf);
    ASSERT_EQ(blocks.size(), 1u);
    // The first block's pointer is at 3184 + 8 = 3192. Its 12 bytes end at 3204, and the last 4
    // bytes of the pool close it, which makes 3208.
    EXPECT_EQ(blocks[0], (Block{memory.Get() + 3184 + 8, 12, false}));
    void* p = tlsf_allocate(tlsf, 12);
    EXPECT_EQ(p, memory.Get() + 3192);
    // The one block is taken, so even a single byte must fail.
    EXPECT_EQ(tlsf_allocate(tlsf, 1), nullptr);
    EXPECT_EQ(tlsf_verify(tlsf), 0);
}

TEST(PoolHeap, RequestsRoundToBlockSizes)
{
    struct Case { size_t request; size_t blockSize; };
    // Sizes go up to a multiple of 4 with a minimum of 12: 1 gives 12, 13 gives 16 and 1001 gives
    // 1004.
    const Case cases[] = {{1, 12}, {12, 12}, {13, 16}, {17, 20}, {127, 128}, {1000, 1000}, {1001, 1004}};
    PoolMemory memory(1 << 16);
    tlsf_t tlsf = tlsf_create(memory.Get(), memory.Bytes());
    for (const Case& c : cases)
    {
        void* p = tlsf_allocate(tlsf, c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(tlsf_block_size(p), c.blockSize) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u);
    }
    // Requests for nothing and requests beyond the largest block size are both refused with null.
    EXPECT_EQ(tlsf_allocate(tlsf, 0), nullptr);
    EXPECT_EQ(tlsf_allocate(tlsf, size_t(1) << 30), nullptr);
    EXPECT_EQ(tlsf_verify(tlsf), 0);
}

TEST(PoolHeap, ThreeAdjacentFreesCoalesceInEveryOrder)
{
    PoolMemory memory(1 << 14);
    int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (auto& order : orders)
    {
        // A new heap over the same buffer discards the blocks of the previous round, so each order
        // starts from the same layout.
        tlsf_t tlsf = tlsf_create(memory.Get(), memory.Bytes());
        void* blocks[3] = {tlsf_allocate(tlsf, 40), tlsf_allocate(tlsf, 100), tlsf_allocate(tlsf, 24)};
        // Stays in use to separate the three blocks from the free rest of the pool. Without it
        // they would merge with that rest and their joint size could not be checked.
        void* fence = tlsf_allocate(tlsf, 16);
        ASSERT_NE(fence, nullptr);
        const size_t sum = tlsf_block_size(blocks[0]) + tlsf_block_size(blocks[1]) + tlsf_block_size(blocks[2]);
        for (int index : order)
        {
            tlsf_release(tlsf, blocks[index]);
            EXPECT_EQ(tlsf_verify(tlsf), 0);
        }
        const std::vector<Block> walked = Walk(tlsf);
        ASSERT_EQ(walked.size(), 3u) << order[0] << order[1] << order[2];
        // Merging three blocks frees two inner headers of 4 bytes: 40 + 100 + 24 + 8 = 172.
        EXPECT_EQ(walked[0], (Block{static_cast<char*>(blocks[0]), sum + 8, false}));
        EXPECT_EQ(walked[1], (Block{static_cast<char*>(fence), 16, true}));
        EXPECT_FALSE(walked[2].used);
        // Releasing null has to be accepted and do nothing.
        tlsf_release(tlsf, nullptr);
    }
}

// Takes one block through each outcome of a resize; every step relies on the layout the previous
// one left.
TEST(PoolHeap, ResizeShrinksGrowsMovesAndReleases)
{
    PoolMemory memory(1 << 14);
    tlsf_t tlsf = tlsf_create(memory.Get(), memory.Bytes());
    char* a = static_cast<char*>(tlsf_allocate(tlsf, 200));
    for (int i = 0; i < 200; ++i)
        a[i] = char(i);

    // Shrinking by 16 bytes or more gives the tail back; by less keeps the block as it is.
    EXPECT_EQ(tlsf_resize(tlsf, a, 100), a);
    EXPECT_EQ(tlsf_block_size(a), 100u);
    EXPECT_EQ(Walk(tlsf)[1].used, false);
    // 90 rounds to 92, leaving 8 bytes, too few for a block of their own, so the size remains 100.
    EXPECT_EQ(tlsf_resize(tlsf, a, 90), a);
    EXPECT_EQ(tlsf_block_size(a), 100u);

    // Growing into the free block behind it stays in place.
    EXPECT_EQ(tlsf_resize(tlsf, a, 400), a);
    EXPECT_EQ(tlsf_block_size(a), 400u);
    EXPECT_EQ(tlsf_verify(tlsf), 0);

    // With a used neighbour the block moves and keeps its bytes.
    void* fence = tlsf_allocate(tlsf, 16);
    // The fence took the space directly behind a, so 800 bytes cannot be reached in place.
    char* moved = static_cast<char*>(tlsf_resize(tlsf, a, 800));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    // Only 100 bytes are compared, because the earlier shrink to 100 gave up the rest of the
    // pattern.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(moved[i], char(i));
    EXPECT_EQ(tlsf_verify(tlsf), 0);

    // No room anywhere: null, the block stays.
    EXPECT_EQ(tlsf_resize(tlsf, moved, 1 << 15), nullptr);
    EXPECT_EQ(tlsf_resize(tlsf, moved, size_t(1) << 31), nullptr);
    EXPECT_EQ(tlsf_block_size(moved), 800u);
    EXPECT_EQ(moved[99], char(99));

    // Size 0 releases the block, and null is then the normal result, not a failure. With the fence
    // gone too, the pool is one free block again.
    EXPECT_EQ(tlsf_resize(tlsf, moved, 0), nullptr);
    tlsf_release(tlsf, fence);
    const std::vector<Block> walked = Walk(tlsf);
    ASSERT_EQ(walked.size(), 1u);
    EXPECT_FALSE(walked[0].used);
    EXPECT_EQ(tlsf_verify(tlsf), 0);
    // A null pointer turns the resize into a plain allocation.
    EXPECT_NE(tlsf_resize(tlsf, nullptr, 10), nullptr);
}

TEST(PoolHeap, VerifyCountsBrokenInvariants)
{
    PoolMemory memory(1 << 12);
    tlsf_t tlsf = tlsf_create(memory.Get(), memory.Bytes());
    void* a = tlsf_allocate(tlsf, 64);
    tlsf_allocate(tlsf, 64);
    EXPECT_EQ(tlsf_verify(tlsf), 0);
    // Flag the first block as free behind the heap's back: it is in no list and its neighbour's
    // previous-free bit disagrees.
    reinterpret_cast<uint32_t*>(a)[-1] |= 1;
    // The word before the pointer holds the block's size, with the free flag in its lowest bit.
    // Problems make the result negative; the exact number is left open.
    EXPECT_LT(tlsf_verify(tlsf), 0);
}

TEST(PoolHeap, DefaultWalkerPrintsEveryBlock)
{
    PoolMemory memory(4096);
    tlsf_t tlsf = tlsf_create(memory.Get(), memory.Bytes());
    void* p = tlsf_allocate(tlsf, 20);
    // A null walker selects the built-in one, which prints to stdout.
    const std::string text = CaptureStdout([](void* t) { tlsf_walk_blocks(t, nullptr, nullptr); }, tlsf);
    char expected[128];
    // The size is printed in hexadecimal, so 20 appears as 14. The address in brackets is the
    // block's start, 8 bytes before the pointer handed out.
    snprintf(expected, sizeof(expected), "\t%p used size: 14 (%p)\n", p, static_cast<void*>(static_cast<char*>(p) - 8));
    EXPECT_EQ(text.substr(0, strlen(expected)), expected);
    EXPECT_NE(text.find(" free size: "), std::string::npos);
}

// A seeded run of allocations, releases and resizes against a model of the live blocks: every
// block keeps its bytes, no two blocks overlap, the walk shows exactly the live blocks, and the
// heap stays consistent.
TEST(PoolHeap, RandomRunAgreesWithModel)
{
    const size_t poolBytes = 1 << 18;
    PoolMemory memory(poolBytes);
    tlsf_t tlsf = tlsf_create(memory.Get(), memory.Bytes());
    // What a single free block can hold: 262144 - 3196 = 258948 bytes. The smallest pool agrees,
    // with 3208 - 3196 = 12.
    const size_t usable = (poolBytes - 3196) & ~size_t(3);
    struct Live { size_t size; unsigned char fill; };
    std::map<char*, Live> live;
    // The fixed seed makes a failing step repeat in the next run.
    std::mt19937 random(12345);
    auto check = [&](char* p, const Live& l) {
        for (size_t i = 0; i < l.size; ++i)
            if (static_cast<unsigned char>(p[i]) != l.fill)
                return false;
        return true;
    };
    for (int step = 0; step < 6000; ++step)
    {
        // 0 to 4 allocates, 5 to 7 releases, 8 and 9 resize. An empty model forces an allocation.
        const int action = int(random() % 10);
        // One request in four may reach 11999 bytes, the others stay below 300. Zero can occur in
        // both and is wanted.
        const size_t size = (random() % 4 == 0) ? random() % 12000 : random() % 300;
        if (action < 5 || live.empty())
        {
            char* p = static_cast<char*>(tlsf_allocate(tlsf, size));
            // Null is valid for size 0 and for a full pool; the model stays unchanged.
            if (p == nullptr)
                continue;
            ASSERT_NE(size, 0u);
            ASSERT_GE(tlsf_block_size(p), size);
            const unsigned char fill = static_cast<unsigned char>(random());
            memset(p, fill, size);
            live[p] = {size, fill};
        }
        else
        {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            char* p = it->first;
            Live l = it->second;
            ASSERT_TRUE(check(p, l)) << step;
            // Removed up front because a release or move makes the old address invalid; the paths
            // that keep a block put it back.
            live.erase(it);
            if (action < 8)
            {
                tlsf_release(tlsf, p);
            }
            else
            {
                char* q = static_cast<char*>(tlsf_resize(tlsf, p, size));
                if (size == 0)
                {
                    ASSERT_EQ(q, nullptr);
                    continue;
                }
                if (q == nullptr)
                {
                    // A failed resize leaves the old block alive with its old size.
                    live[p] = l;
                    continue;
                }
                // Only the smaller of the old and new sizes is preserved; the grown part is
                // undefined until the memset below fills it.
                l.size = std::min(l.size, size);
                ASSERT_TRUE(check(q, l)) << step;
                memset(q, l.fill, size);
                live[q] = {size, l.fill};
            }
        }
        // Steps that left the loop body through continue do not get here, so some of the hundredth
        // steps go unchecked.
        if (step % 100 == 0)
        {
            ASSERT_EQ(tlsf_verify(tlsf), 0) << step;
            const std::vector<Block> walked = Walk(tlsf);
            size_t total = 0;
            size_t used = 0;
            for (size_t i = 0; i < walked.size(); ++i)
            {
                total += walked[i].size + 4;
                if (i > 0)
                {
                    // Two free neighbours would mean that a release failed to merge them.
                    ASSERT_FALSE(!walked[i].used && !walked[i - 1].used) << "adjacent free blocks";
                }
                if (walked[i].used)
                {
                    ++used;
                    auto it = live.find(walked[i].pointer);
                    ASSERT_NE(it, live.end());
                    ASSERT_GE(walked[i].size, it->second.size);
                }
            }
            // Every used block was found in the model, so equal counts mean that no live block is
            // missing from the walk.
            ASSERT_EQ(used, live.size());
            // Splitting never changes this sum. One block gives 258948 + 4; cutting off 100 bytes
            // gives 104 plus 258844 + 4, again 258952.
            ASSERT_EQ(total, usable + 4);
        }
    }
    for (auto& [p, l] : live)
    {
        ASSERT_TRUE(check(p, l));
        tlsf_release(tlsf, p);
    }
    EXPECT_EQ(tlsf_verify(tlsf), 0);
    // With everything released, complete merging must leave exactly one block.
    EXPECT_EQ(Walk(tlsf).size(), 1u);
}
