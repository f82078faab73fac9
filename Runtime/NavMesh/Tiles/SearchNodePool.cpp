/*
 * Sets up, empties and frees the storage behind a path search: a hashed pool that owns the nodes,
 * and a heap that only points at them. Both are sized by init and reused through clear, so the
 * heap has to be cleared along with the pool before nodes are handed out again.
 */
#include "Runtime/NavMesh/Tiles/SearchNodePool.h"

#include "Runtime/NavMesh/Tiles/NavMeshAlloc.h"

#include <cstring>

dtSearchNodePool::~dtSearchNodePool()
{
    destroy();
}

void dtSearchNodePool::destroy()
{
    dtNavFree(m_Nodes);
    dtNavFree(m_First);
    dtNavFree(m_Next);
    m_Nodes = nullptr;
    m_First = nullptr;
    m_Next = nullptr;
    m_Capacity = m_BucketCount = m_Count = 0;
}

bool dtSearchNodePool::init(int capacity, int bucketCount)
{
    destroy();
    // 0xFFFF ends a chain, so 65535 nodes use the indices 0 to 65534.
    if (capacity <= 0 || capacity > 0xFFFF || bucketCount <= 0)
        return false;
    m_Nodes = static_cast<dtSearchNode*>(dtNavAlloc(sizeof(dtSearchNode) * static_cast<size_t>(capacity)));
    m_Next = static_cast<uint16_t*>(dtNavAlloc(sizeof(uint16_t) * static_cast<size_t>(capacity)));
    m_First = static_cast<uint16_t*>(dtNavAlloc(sizeof(uint16_t) * static_cast<size_t>(bucketCount)));
    if (m_Nodes == nullptr || m_Next == nullptr || m_First == nullptr)
    {
        destroy();
        return false;
    }
    m_Capacity = capacity;
    m_BucketCount = bucketCount;
    memset(m_Nodes, 0, sizeof(dtSearchNode) * static_cast<size_t>(capacity));
    memset(m_Next, 0xFF, sizeof(uint16_t) * static_cast<size_t>(capacity));
    memset(m_First, 0xFF, sizeof(uint16_t) * static_cast<size_t>(m_BucketCount));
    m_Count = 0;
    return true;
}

void dtSearchNodePool::clear()
{
    if (m_First == nullptr)
        return;
    // A pool sized from a large mesh has many buckets and a short search touches few of them:
    // empty only the buckets the nodes in use hang on while hashing them again costs less than
    // clearing every bucket (a hash takes about as long as clearing 64 buckets).
    if (m_Count * 64 < m_BucketCount)
    {
        // The mask matches bucketOf and needs a power-of-two bucket count. With 8192 buckets, 100
        // nodes take this path (6400 < 8192) and 200 do not. Emptying a head drops its whole
        // chain, so nodes sharing a bucket do no harm.
        const uint32_t mask = static_cast<uint32_t>(m_BucketCount - 1);
        for (int i = 0; i < m_Count; ++i)
            m_First[hashRef(m_Nodes[i].id) & mask] = DT_NODE_NULL_INDEX;
    }
    else
        memset(m_First, 0xFF, sizeof(uint16_t) * static_cast<size_t>(m_BucketCount));
    m_Count = 0;
}

dtSearchHeap::~dtSearchHeap()
{
    destroy();
}

void dtSearchHeap::destroy()
{
    dtNavFree(m_Heap);
    m_Heap = nullptr;
    m_Capacity = 0;
    m_Size = 0;
}

bool dtSearchHeap::init(int capacity)
{
    destroy();
    if (capacity <= 0)
        return false;
    m_Heap = static_cast<dtSearchNode**>(dtNavAlloc(sizeof(dtSearchNode*) * (static_cast<size_t>(capacity) + 1)));
    if (m_Heap == nullptr)
        return false;
    m_Capacity = capacity;
    m_Size = 0;
    return true;
}

// Finds the node by a linear scan and only moves it up, so a raised total would leave it out of
// order. A node not in the heap is ignored.
void dtSearchHeap::modify(dtSearchNode* node)
{
    for (int i = 0; i < m_Size; ++i)
    {
        if (m_Heap[i] == node)
        {
            bubbleUp(i, node);
            return;
        }
    }
}
