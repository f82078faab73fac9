/*
 * Serves requests by moving a position forward through the current block and chains a new block
 * when the rest of that one is too small. Blocks come from a replaceable source shared by all
 * chains, and each carries its own header in front of its data. Earlier blocks are not searched
 * again, so space left at their ends stays unused until the whole chain is released.
 */
#include "Runtime/Animation/vorrant/memory/ChainedAllocator.h"

#include "Runtime/Allocator/MemoryMacros.h"

#include <algorithm>
#include <limits>

namespace vorrant
{
namespace memory
{
namespace
{
// Blocks are 16-aligned and their data starts at the first 16-aligned byte after the header.
const size_t kBlockAlignment = 16;
// Header plus the worst alignment slack before the data.
const size_t kBlockOverhead = sizeof(ChainedAllocator::Block) + kBlockAlignment - 1;

void* AllocateFromEngine(size_t size, size_t alignment)
{
    return MallocAlignedWithLabel(size, alignment, kMemAnimation, 0, __FILE__, __LINE__);
}

void FreeToEngine(void* memory)
{
    FreeWithLabel(memory, kMemAnimation);
}

const ChainedAllocator::BlockSource kEngineBlockSource = {&AllocateFromEngine, &FreeToEngine};
ChainedAllocator::BlockSource gBlockSource = kEngineBlockSource;
} // namespace

// Blocks do not record where they came from and are freed through the source set at that moment,
// so a change must not happen while a chain still holds blocks.
void ChainedAllocator::SetBlockSource(const BlockSource& source)
{
    gBlockSource = source;
}

const ChainedAllocator::BlockSource& ChainedAllocator::GetDefaultBlockSource()
{
    return kEngineBlockSource;
}

ChainedAllocator::Block* ChainedAllocator::AppendBlock(size_t capacity)
{
    // Keeps the addition below from wrapping round to a tiny block.
    if (capacity > std::numeric_limits<size_t>::max() - kBlockOverhead)
        return nullptr;
    void* memory = gBlockSource.allocate(capacity + kBlockOverhead, kBlockAlignment);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    // With a 24-byte header the data starts at byte 32, using 8 of the 15 slack bytes, so the full
    // capacity still fits behind it.
    block->data = static_cast<char*>(Align(block + 1, kBlockAlignment));
    block->capacity = capacity;
    if (m_CurrentBlock != nullptr)
        m_CurrentBlock->next = block;
    else
        m_FirstBlock = block;
    m_CurrentBlock = block;
    m_Position = block->data;
    return block;
}

void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    // The first block is made on demand; past this line the current block and the position are
    // set.
    if (m_FirstBlock == nullptr && AppendBlock(m_BlockSize) == nullptr)
        return nullptr;
    // The fit test keeps alignment − 1 bytes of slack; a request whose size and slack overflow fits
    // nowhere.
    if (size > std::numeric_limits<size_t>::max() - (alignment - 1))
        return nullptr;
    // For example, 20 bytes at alignment 16 ask for 35 free bytes, whatever padding the position
    // really needs.
    const size_t needed = size + alignment - 1;
    const size_t used = size_t(m_Position - m_CurrentBlock->data);
    if (needed > m_CurrentBlock->capacity - used)
    {
        // Block data is 16-aligned: a stricter alignment may skip up to alignment − 16 bytes more.
        size_t capacity = std::max<size_t>(m_BlockSize, size);
        if (alignment > kBlockAlignment)
        {
            if (capacity > std::numeric_limits<size_t>::max() - (alignment - kBlockAlignment))
                return nullptr;
            // For 100 bytes at alignment 64 the capacity is at least 148, since 16-aligned data
            // may lie 48 bytes short of the next multiple of 64.
            capacity = std::max(capacity, size + (alignment - kBlockAlignment));
        }
        if (AppendBlock(capacity) == nullptr)
            return nullptr;
    }
    char* result = static_cast<char*>(Align(m_Position, alignment));
    m_Position = result + size;
    return result;
}

void ChainedAllocator::Reserve(size_t size)
{
    if (size == 0)
        return;
    AppendBlock(m_FirstBlock == nullptr ? size : std::max<size_t>(m_BlockSize, size));
}

void ChainedAllocator::ReleaseAll()
{
    for (Block* block = m_FirstBlock; block != nullptr;)
    {
        // The link lies inside the block being freed, so it is read first.
        Block* next = block->next;
        gBlockSource.free(block);
        block = next;
    }
    m_FirstBlock = nullptr;
    m_CurrentBlock = nullptr;
    m_Position = nullptr;
}
} // namespace memory
} // namespace vorrant
