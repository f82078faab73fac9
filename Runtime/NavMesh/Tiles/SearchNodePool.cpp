#include "Runtime/NavMesh/Tiles/SearchNodePool.h"

#include "Runtime/NavMesh/Tiles/NavMeshAlloc.h"

#include <cstring>

namespace
{
uint32_t HashRef(uint32_t a)
{
    a += ~(a << 15);
    a ^= (a >> 10);
    a += (a << 3);
    a ^= (a >> 6);
    a += ~(a << 11);
    a ^= (a >> 16);
    return a;
}
}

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
    clear();
    return true;
}

void dtSearchNodePool::clear()
{
    if (m_First != nullptr)
        memset(m_First, 0xFF, sizeof(uint16_t) * static_cast<size_t>(m_BucketCount));
    m_Count = 0;
}

dtSearchNode* dtSearchNodePool::find(dtNavPolyRef id) const
{
    if (m_First == nullptr)
        return nullptr;
    const uint32_t bucket = HashRef(id) & static_cast<uint32_t>(m_BucketCount - 1);
    for (uint16_t i = m_First[bucket]; i != DT_NODE_NULL_INDEX; i = m_Next[i])
    {
        if (m_Nodes[i].id == id)
            return &m_Nodes[i];
    }
    return nullptr;
}

dtSearchNode* dtSearchNodePool::acquire(dtNavPolyRef id)
{
    if (m_First == nullptr)
        return nullptr;
    const uint32_t bucket = HashRef(id) & static_cast<uint32_t>(m_BucketCount - 1);
    for (uint16_t i = m_First[bucket]; i != DT_NODE_NULL_INDEX; i = m_Next[i])
    {
        if (m_Nodes[i].id == id)
            return &m_Nodes[i];
    }
    if (m_Count >= m_Capacity)
        return nullptr;
    const uint16_t i = static_cast<uint16_t>(m_Count++);
    dtSearchNode* node = &m_Nodes[i];
    node->cost = 0.0f;
    node->total = 0.0f;
    node->flagsAndParent = 0;
    node->id = id;
    m_Next[i] = m_First[bucket];
    m_First[bucket] = i;
    return node;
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
