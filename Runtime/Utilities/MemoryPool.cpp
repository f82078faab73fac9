#include "Runtime/Utilities/MemoryPool.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StartupShutdownPair.h"

#include <cstring>

namespace
{
// Blocks of sizes that are not a multiple of the pointer size start off pointer alignment, so the
// link word is copied rather than dereferenced.
inline void* LoadNext(const void* block)
{
    void* next;
    memcpy(&next, block, sizeof(next));
    return next;
}

inline void StoreNext(void* block, void* next) { memcpy(block, &next, sizeof(next)); }

std::vector<MemoryPool*>* gRegisteredPools = nullptr;

// The registry lives from the runtime's start-up to its shut-down.
struct RegisterPoolRegistryLifetime
{
    RegisterPoolRegistryLifetime() { RegisterStartupShutdownPair(InitializeMemoryPoolRegistry, CleanupMemoryPoolRegistry); }
} gRegisterPoolRegistryLifetime;
} // namespace

MemoryPool::MemoryPool(const char* name, int blockSize, int bubbleSize, int memLabel)
    : m_AllowGrowth(true), m_HeadOfFreeList(nullptr), m_MemLabel(memLabel)
{
    m_BlockSize = blockSize < kMinBlockSize ? kMinBlockSize : blockSize;
    // A bubble smaller than a block would hold no block at all and could never serve a request.
    m_BubbleSize = bubbleSize < m_BlockSize ? m_BlockSize : bubbleSize;
    m_BlocksPerBubble = static_cast<int>(static_cast<unsigned>(m_BubbleSize) / static_cast<unsigned>(m_BlockSize));
}

MemoryPool::~MemoryPool() { DeallocateAll(); }

void* MemoryPool::Allocate()
{
    if (m_HeadOfFreeList == nullptr)
        AllocNewBubble();
    void* block = m_HeadOfFreeList;
    if (block == nullptr)
        return nullptr;
    m_HeadOfFreeList = LoadNext(block);
    return block;
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > static_cast<size_t>(m_BlockSize))
    {
        ErrorString(Format("requested larger amount than block size! requested: %zu, blocksize: %d", size, m_BlockSize));
        return nullptr;
    }
    return Allocate();
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    StoreNext(block, m_HeadOfFreeList);
    m_HeadOfFreeList = block;
}

void MemoryPool::DeallocateAll()
{
    for (void* bubble : m_Bubbles)
        FreeWithLabel(bubble, m_MemLabel);
    m_Bubbles.clear();
    m_HeadOfFreeList = nullptr;
}

void MemoryPool::AllocNewBubble()
{
    if (!m_AllowGrowth)
        return;

    // Under the pool's label, so the memory overview and the out-of-memory report count the pool
    // with its owner's area. The pool reports its own failure.
    void* bubble = MallocAlignedWithLabel(static_cast<size_t>(m_BubbleSize), kBubbleAlignment, m_MemLabel,
                                          kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (bubble == nullptr)
    {
        ErrorString("out of memory!");
        return;
    }
    m_Bubbles.push_back(bubble);

    // Linked in address order so that a fresh bubble hands its blocks out front to back; the last
    // block continues into whatever was free before.
    char* first = static_cast<char*>(bubble);
    const size_t stride = static_cast<size_t>(m_BlockSize);
    for (int i = 0; i < m_BlocksPerBubble; ++i)
    {
        char* block = first + i * stride;
        StoreNext(block, i + 1 < m_BlocksPerBubble ? block + stride : m_HeadOfFreeList);
    }
    m_HeadOfFreeList = first;
}

void InitializeMemoryPoolRegistry()
{
    if (gRegisteredPools == nullptr)
        gRegisteredPools = new std::vector<MemoryPool*>();
}

void CleanupMemoryPoolRegistry()
{
    if (gRegisteredPools == nullptr)
        return;
    for (MemoryPool* pool : *gRegisteredPools)
        delete pool;
    delete gRegisteredPools;
    gRegisteredPools = nullptr;
}

void RegisterMemoryPool(MemoryPool* pool)
{
    if (pool == nullptr)
        return;
    InitializeMemoryPoolRegistry();
    gRegisteredPools->push_back(pool);
}
