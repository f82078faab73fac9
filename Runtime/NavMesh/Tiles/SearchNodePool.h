#pragma once
// Search nodes for the polygon searches: a fixed pool hashed by polygon reference and a binary
// min-heap on the node's total. Sized once; nothing allocates while a search runs.

#include "Runtime/NavMesh/Tiles/NavMeshTypes.h"

static const uint32_t DT_NODE_OPEN = 0x40000000u;
static const uint32_t DT_NODE_CLOSED = 0x80000000u;
static const uint32_t DT_NODE_PARENT_MASK = 0x3FFFFFFFu;
static const uint16_t DT_NODE_NULL_INDEX = 0xFFFF;

struct dtSearchNode
{
    float pos[3];
    float cost;
    float total;
    uint32_t flagsAndParent; // parent index + 1 in the low 30 bits, open and closed on top
    dtNavPolyRef id;
    // The path search's heuristic of the node's polygon, set when the node is first reached.
    float heuristic;

    uint32_t parent() const { return flagsAndParent & DT_NODE_PARENT_MASK; }
    void setParent(uint32_t p) { flagsAndParent = (flagsAndParent & ~DT_NODE_PARENT_MASK) | (p & DT_NODE_PARENT_MASK); }
    bool isOpen() const { return (flagsAndParent & DT_NODE_OPEN) != 0; }
    bool isClosed() const { return (flagsAndParent & DT_NODE_CLOSED) != 0; }
    uint32_t nodeFlags() const { return flagsAndParent & (DT_NODE_OPEN | DT_NODE_CLOSED); }
};

class dtSearchNodePool
{
public:
    dtSearchNodePool() = default;
    ~dtSearchNodePool();
    dtSearchNodePool(const dtSearchNodePool&) = delete;
    dtSearchNodePool& operator=(const dtSearchNodePool&) = delete;

    // Capacity at most 65535 (16-bit links); false when allocation fails.
    bool init(int capacity, int bucketCount);
    void destroy();
    void clear();
    // Inline: the path search looks up a node for every link it walks.
    dtSearchNode* acquire(dtNavPolyRef id)
    {
        if (m_First == nullptr)
            return nullptr;
        const uint32_t bucket = bucketOf(id);
        if (dtSearchNode* node = findInBucket(bucket, id))
            return node;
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
    dtSearchNode* find(dtNavPolyRef id) const
    {
        if (m_First == nullptr)
            return nullptr;
        return findInBucket(bucketOf(id), id);
    }

    // Index + 1, the form parents are stored in; 0 for null.
    uint32_t indexOf(const dtSearchNode* node) const { return node != nullptr ? static_cast<uint32_t>(node - m_Nodes) + 1 : 0; }
    dtSearchNode* nodeAt(uint32_t index) const { return index != 0 ? &m_Nodes[index - 1] : nullptr; }
    int capacity() const { return m_Capacity; }
    int nodeCount() const { return m_Count; }

private:
    static uint32_t hashRef(uint32_t a)
    {
        a += ~(a << 15);
        a ^= (a >> 10);
        a += (a << 3);
        a ^= (a >> 6);
        a += ~(a << 11);
        a ^= (a >> 16);
        return a;
    }
    uint32_t bucketOf(dtNavPolyRef id) const { return hashRef(id) & static_cast<uint32_t>(m_BucketCount - 1); }
    dtSearchNode* findInBucket(uint32_t bucket, dtNavPolyRef id) const
    {
        for (uint16_t i = m_First[bucket]; i != DT_NODE_NULL_INDEX; i = m_Next[i])
        {
            if (m_Nodes[i].id == id)
                return &m_Nodes[i];
        }
        return nullptr;
    }

    dtSearchNode* m_Nodes = nullptr;
    uint16_t* m_First = nullptr;
    uint16_t* m_Next = nullptr;
    int m_Capacity = 0;
    int m_BucketCount = 0;
    int m_Count = 0;
};

class dtSearchHeap
{
public:
    dtSearchHeap() = default;
    ~dtSearchHeap();
    dtSearchHeap(const dtSearchHeap&) = delete;
    dtSearchHeap& operator=(const dtSearchHeap&) = delete;

    bool init(int capacity);
    void destroy();
    void clear() { m_Size = 0; }
    bool empty() const { return m_Size == 0; }
    int capacity() const { return m_Capacity; }
    dtSearchNode* top() const { return m_Heap[0]; }
    // Inline with their sifts: the path search pushes and pops a node for almost every polygon
    // it reaches.
    dtSearchNode* pop()
    {
        dtSearchNode* result = m_Heap[0];
        m_Size--;
        trickleDown(0, m_Heap[m_Size]);
        return result;
    }
    void push(dtSearchNode* node)
    {
        // The pool never hands out more nodes than the heap holds.
        if (m_Size >= m_Capacity)
            return;
        m_Size++;
        bubbleUp(m_Size - 1, node);
    }
    // After the node's total dropped.
    void modify(dtSearchNode* node);

private:
    void bubbleUp(int i, dtSearchNode* node)
    {
        int parent = (i - 1) / 2;
        while (i > 0 && m_Heap[parent]->total > node->total)
        {
            m_Heap[i] = m_Heap[parent];
            i = parent;
            parent = (i - 1) / 2;
        }
        m_Heap[i] = node;
    }
    void trickleDown(int i, dtSearchNode* node)
    {
        int child = i * 2 + 1;
        while (child < m_Size)
        {
            if (child + 1 < m_Size && m_Heap[child]->total > m_Heap[child + 1]->total)
                child++;
            m_Heap[i] = m_Heap[child];
            i = child;
            child = i * 2 + 1;
        }
        bubbleUp(i, node);
    }

    dtSearchNode** m_Heap = nullptr;
    int m_Capacity = 0;
    int m_Size = 0;
};
