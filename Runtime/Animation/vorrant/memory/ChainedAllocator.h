#pragma once
// Memory for blobs that are made together and thrown away together (a clip's muscle data, a
// controller's or an avatar's constant): allocation bumps a position through a chain of large blocks,
// single frees do nothing, and ReleaseAll returns every block at once. One per owning asset; no
// locking.

#include "Runtime/Animation/vorrant/memory/Allocator.h"

#include <cstdint>

namespace vorrant
{
namespace memory
{
class ChainedAllocator final : public Allocator
{
public:
    struct Block
    {
        Block* next;
        char* data;       // first 16-aligned byte after the header
        size_t capacity;  // usable bytes from data
    };

    // Where blocks come from: the engine heap under the animation label, replaceable by tests.
    struct BlockSource
    {
        void* (*allocate)(size_t size, size_t alignment);
        void (*free)(void* memory);
    };
    static void SetBlockSource(const BlockSource& source);
    static const BlockSource& GetDefaultBlockSource();

    explicit ChainedAllocator(uint32_t blockSize) : m_BlockSize(blockSize) {}
    ~ChainedAllocator() { ReleaseAll(); }
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    void RecordAllocation(size_t, size_t, size_t, const char*, const char*, int) override {}

    // Makes the next `size` bytes of requests land in one fresh block: a block of exactly that size on
    // an empty chain, else one of at least the block size appended. Nothing changes on failure.
    void Reserve(size_t size);
    // Frees every block; the chain is empty again and the block size stays.
    void ReleaseAll();
    void Reset() { ReleaseAll(); }

    const Block* GetFirstBlock() const { return m_FirstBlock; }
    const Block* GetCurrentBlock() const { return m_CurrentBlock; }
    const char* GetPosition() const { return m_Position; }
    uint32_t GetBlockSize() const { return m_BlockSize; }

private:
    // A block of that capacity linked after the current one (or first), made current; null on failure.
    Block* AppendBlock(size_t capacity);

    Block* m_FirstBlock = nullptr;
    Block* m_CurrentBlock = nullptr;
    char* m_Position = nullptr;
    uint32_t m_BlockSize;
};
} // namespace memory
} // namespace vorrant
