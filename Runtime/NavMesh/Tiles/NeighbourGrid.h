#pragma once
// A hashed grid of the boxes agents and crowd obstacles sweep in the next two seconds, rebuilt
// every crowd step; items are 16-bit ids, one pool item per covered cell.

#include <cstdint>

class dtNeighbourGrid
{
public:
    dtNeighbourGrid();
    ~dtNeighbourGrid();
    dtNeighbourGrid(const dtNeighbourGrid&) = delete;
    dtNeighbourGrid& operator=(const dtNeighbourGrid&) = delete;

    bool init(int poolCapacity);
    void clear(float cellSizeX, float cellSizeZ);
    // Adding stops silently when the pool is full.
    void addItem(uint16_t id, float minx, float minz, float maxx, float maxz);
    int queryItems(float minx, float minz, float maxx, float maxz, uint16_t* ids, int maxIds) const;

    int itemCount() const { return m_ItemCount; }
    int poolCapacity() const { return m_PoolCapacity; }
    int bucketCount() const { return m_BucketCount; }

private:
    struct Item
    {
        uint16_t id;
        uint16_t next;
        int16_t x;
        int16_t z;
    };

    void freeAll();
    int bucketOf(int x, int z) const;

    float m_InvCellSizeX;
    float m_InvCellSizeZ;
    Item* m_Pool;
    int m_ItemCount;
    int m_PoolCapacity;
    uint16_t* m_Buckets;
    int m_BucketCount;
    int32_t m_Bounds[4]; // occupied cells: min x, min z, max x, max z
};

// Null on failure; free with freeNeighbourGrid (null is ignored).
dtNeighbourGrid* allocNeighbourGrid();
void freeNeighbourGrid(dtNeighbourGrid* grid);
