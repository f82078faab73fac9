#pragma once
// Fixed-size blocks carved out of large chunks ("bubbles") and recycled through an intrusive free
// list, for objects created and destroyed often in large numbers. Blocks carry no header; taking
// and returning one is a pointer pop and push. A pool is not thread-safe: one thread at a time
// uses it (owners that share a pool guard it with their own mutex).

#include <cstddef>
#include <vector>

class MemoryPool
{
public:
    // A free block holds the address of the next free block in its first bytes, so no block may be
    // smaller than a pointer: 8 bytes on this 64-bit host (4 where pointers are 32-bit). Smaller
    // requests are raised to it.
    static constexpr int kMinBlockSize = static_cast<int>(sizeof(void*));
    // Bubbles start on this boundary; a block is aligned to the largest power of two (at most this)
    // that divides the block size.
    static constexpr size_t kBubbleAlignment = 16;

    // The name is for the caller's diagnostics and is not kept. The bubbles are allocated under
    // memLabel (a memory label, MemoryMacros.h).
    MemoryPool(const char* name, int blockSize, int bubbleSize, int memLabel);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // One block, or null when growth is off or a new bubble cannot be had.
    void* Allocate();
    // Refuses (logs, null) a size above the block size.
    void* Allocate(size_t size);
    // Returns a block to the pool; it is the next one handed out. Null is ignored; blocks are not
    // checked to belong to this pool.
    void Deallocate(void* block);
    // Frees every bubble: every block handed out becomes invalid.
    void DeallocateAll();

    // Growth is on from construction; with it off the pool only recycles the blocks it has.
    void SetAllowGrowth(bool allow) { m_AllowGrowth = allow; }
    bool GetAllowGrowth() const { return m_AllowGrowth; }

    int GetBlockSize() const { return m_BlockSize; }
    int GetBubbleSize() const { return m_BubbleSize; }
    int GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }
    int GetMemoryLabel() const { return m_MemLabel; }

private:
    void AllocNewBubble();

    int m_BlockSize;
    int m_BubbleSize;
    int m_BlocksPerBubble;
    std::vector<void*> m_Bubbles;
    bool m_AllowGrowth;
    void* m_HeadOfFreeList;
    int m_MemLabel;
};

// The process-wide registry that owns registered pools and deletes them at shutdown. Start-up and
// shutdown only; not thread-safe.
void InitializeMemoryPoolRegistry();
// Deletes every registered pool (freeing its bubbles), then the registry itself.
void CleanupMemoryPoolRegistry();
// Hands the pool to the registry. A registration before InitializeMemoryPoolRegistry creates the
// registry, so static initializers may register pools in any order.
void RegisterMemoryPool(MemoryPool* pool);
