#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/SmallBlockHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
// Address-sanitizer builds have the heap off: every block is the system heap's own there.
bool HeapIsOn()
{
    void* probe = SmallBlockHeap::Allocate(16);
    if (probe == nullptr)
        return false;
    SmallBlockHeap::Free(probe);
    return true;
}

// A block's bytes name its owner and a count: a block handed to two owners at once shows it.
struct Stamp
{
    uint32_t owner;
    uint32_t count;
};

void StampBlock(void* block, size_t size, Stamp stamp)
{
    for (size_t at = 0; at + sizeof(Stamp) <= size; at += sizeof(Stamp))
        memcpy(static_cast<char*>(block) + at, &stamp, sizeof(Stamp));
}

bool HasStamp(const void* block, size_t size, Stamp stamp)
{
    for (size_t at = 0; at + sizeof(Stamp) <= size; at += sizeof(Stamp))
        if (memcmp(static_cast<const char*>(block) + at, &stamp, sizeof(Stamp)) != 0)
            return false;
    return true;
}
} // namespace

TEST(SmallBlockHeap, ServesEachSizeInAlignedBlocksOfItsClass)
{
    if (!HeapIsOn())
        GTEST_SKIP() << "the small-block heap is off in this build";
    EXPECT_EQ(SmallBlockHeap::Allocate(0), nullptr);
    EXPECT_EQ(SmallBlockHeap::Allocate(SmallBlockHeap::kLargestBlock + 1), nullptr);

    // Many blocks of each size at once, each stamped: none may overlap another.
    const size_t sizes[] = {1, 15, 16, 17, 100, 160, 255, 256};
    std::vector<std::pair<void*, size_t>> live;
    for (size_t size : sizes)
    {
        for (int i = 0; i < 2000; ++i)
        {
            void* block = SmallBlockHeap::Allocate(size);
            ASSERT_NE(block, nullptr) << size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
            EXPECT_TRUE(SmallBlockHeap::Owns(block));
            const size_t usable = SmallBlockHeap::BlockSize(block);
            EXPECT_GE(usable, size);
            EXPECT_LT(usable, size + 16);
            live.emplace_back(block, usable);
        }
    }
    for (size_t i = 0; i < live.size(); ++i)
        StampBlock(live[i].first, live[i].second, Stamp{1, uint32_t(i)});
    for (size_t i = 0; i < live.size(); ++i)
        ASSERT_TRUE(HasStamp(live[i].first, live[i].second, Stamp{1, uint32_t(i)})) << i;
    for (const auto& block : live)
        SmallBlockHeap::Free(block.first);

    // The thread's freed blocks serve its next requests of the size.
    void* block = SmallBlockHeap::Allocate(48);
    SmallBlockHeap::Free(block);
    EXPECT_EQ(SmallBlockHeap::Allocate(48), block);
    SmallBlockHeap::Free(block);
}

TEST(SmallBlockHeap, OwnsNoOtherAddress)
{
    void* system = malloc(32);
    int local = 0;
    const void* others[] = {nullptr, system, &local, reinterpret_cast<void*>(uintptr_t(1) << 50), reinterpret_cast<void*>(~uintptr_t(0))};
    for (const void* other : others)
        EXPECT_FALSE(SmallBlockHeap::Owns(other)) << other;
    free(system);
}

// Threads make blocks, hand some to others to free, and end with blocks in their magazines: no
// block is ever live twice, and what an ended thread freed serves the threads after it.
TEST(SmallBlockHeap, BlocksMoveBetweenThreadsAndOutliveThem)
{
    if (!HeapIsOn())
        GTEST_SKIP() << "the small-block heap is off in this build";
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    constexpr size_t kKept = 100;
    std::mutex handedLock;
    std::vector<std::pair<void*, Stamp>> handed;
    std::vector<int> failures(kThreads, 0);

    auto work = [&](int thread) {
        std::vector<std::pair<void*, Stamp>> kept;
        for (int round = 0; round < kRounds; ++round)
        {
            const size_t size = 16 * size_t(1 + (round * 7 + thread) % 16);
            void* block = SmallBlockHeap::Allocate(size);
            if (block == nullptr)
            {
                ++failures[thread];
                continue;
            }
            const Stamp stamp{uint32_t(thread), uint32_t(round)};
            StampBlock(block, size, stamp);
            kept.emplace_back(block, stamp);
            if (kept.size() < kKept)
                continue;
            // The oldest goes: every other one freed here, the rest by whichever thread comes next.
            const std::pair<void*, Stamp> oldest = kept.front();
            kept.erase(kept.begin());
            const size_t oldSize = 16 * size_t(1 + (oldest.second.count * 7 + thread) % 16);
            if (!HasStamp(oldest.first, oldSize, oldest.second))
                ++failures[thread];
            if (round % 2 == 0)
            {
                SmallBlockHeap::Free(oldest.first);
                continue;
            }
            std::pair<void*, Stamp> theirs{nullptr, {}};
            {
                std::lock_guard<std::mutex> lock(handedLock);
                handed.push_back(oldest);
                if (handed.size() > 1)
                {
                    theirs = handed.front();
                    handed.erase(handed.begin());
                }
            }
            if (theirs.first != nullptr)
            {
                const size_t theirSize = 16 * size_t(1 + (theirs.second.count * 7 + theirs.second.owner) % 16);
                if (!HasStamp(theirs.first, theirSize, theirs.second))
                    ++failures[thread];
                SmallBlockHeap::Free(theirs.first);
            }
        }
        for (const auto& block : kept)
            SmallBlockHeap::Free(block.first);
    };
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back(work, thread);
    for (std::thread& thread : threads)
        thread.join();
    for (int thread = 0; thread < kThreads; ++thread)
        EXPECT_EQ(failures[thread], 0) << "thread " << thread;
    for (const auto& block : handed)
        SmallBlockHeap::Free(block.first);

    // A thread frees blocks and ends with them in its magazines: they are not lost with it, and
    // a new thread (whose own magazines are empty) gets them first.
    constexpr int kBlocks = 100;
    std::set<void*> freedThere;
    std::thread([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < kBlocks; ++i)
            blocks.push_back(SmallBlockHeap::Allocate(208));
        for (void* block : blocks)
        {
            freedThere.insert(block);
            SmallBlockHeap::Free(block);
        }
    }).join();
    // Its two magazines hold at most 128 blocks, the ones it freed among them.
    std::set<void*> again;
    std::thread([&] {
        for (int i = 0; i < 128; ++i)
            again.insert(SmallBlockHeap::Allocate(208));
    }).join();
    EXPECT_EQ(again.size(), 128u);
    EXPECT_TRUE(std::includes(again.begin(), again.end(), freedThere.begin(), freedThere.end()));
    for (void* block : again)
        SmallBlockHeap::Free(block);
}

// The system-heap layer moves a small block's bytes as realloc would and hands out zeroed ones.
TEST(SmallBlockHeap, SystemHeapLayerReallocatesAndClearsSmallBlocks)
{
    struct Case
    {
        size_t from;
        size_t to;
    };
    // Within a class, up into another, out to the system heap, and back down.
    const Case cases[] = {{20, 28}, {20, 200}, {100, 5000}, {5000, 40}, {200, 8}};
    for (const Case& c : cases)
    {
        unsigned char* p = static_cast<unsigned char*>(LowLevelAllocator::Malloc(c.from));
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < c.from; ++i)
            p[i] = static_cast<unsigned char>(i * 3 + 1);
        unsigned char* q = static_cast<unsigned char*>(LowLevelAllocator::Realloc(p, c.to));
        ASSERT_NE(q, nullptr);
        uint32_t recorded;
        memcpy(&recorded, q - 16, sizeof(recorded));
        EXPECT_EQ(recorded, c.to) << c.from << " -> " << c.to;
        for (size_t i = 0; i < std::min(c.from, c.to); ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 3 + 1)) << c.from << " -> " << c.to << " at " << i;
        LowLevelAllocator::Free(q);
    }

    // A freed small block comes back (the thread's last freed first) and must read as zeros.
    unsigned char* dirty = static_cast<unsigned char*>(LowLevelAllocator::Malloc(64));
    memset(dirty, 0xAB, 64);
    LowLevelAllocator::Free(dirty);
    unsigned char* clean = static_cast<unsigned char*>(LowLevelAllocator::Calloc(8, 8));
    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ(clean[i], 0) << i;
    LowLevelAllocator::Free(clean);

    // The new-delete allocator: a small block grows into a larger one with its bytes, and its
    // usable size is its class's.
    IphoneNewLabelAllocator newDelete;
    unsigned char* block = static_cast<unsigned char*>(newDelete.Allocate(40, 16));
    EXPECT_GE(newDelete.GetSystemBlockSize(block), 40u);
    memset(block, 0x5A, 40);
    unsigned char* grown = static_cast<unsigned char*>(newDelete.Reallocate(block, 300, 16));
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(newDelete.Contains(grown));
    for (size_t i = 0; i < 40; ++i)
        ASSERT_EQ(grown[i], 0x5A) << i;
    newDelete.Deallocate(grown);
    EXPECT_FALSE(newDelete.Contains(grown));
}
