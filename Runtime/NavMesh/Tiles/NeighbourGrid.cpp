/*
 * Finds the ids whose boxes lie near an area, by hashing cells of the x-z plane into buckets of
 * linked items. init allocates the pool and bucket heads once; each round then runs clear, addItem
 * for the boxes, and queryItems. Items link by 16-bit pool index, so adding allocates nothing.
 * Boxes and queries must be cut by the same cell size, which is why clear sets the size and
 * empties the grid together.
 */
#include "Runtime/NavMesh/Tiles/NeighbourGrid.h"

#include "Runtime/NavMesh/Tiles/NavMeshAlloc.h"
#include "Runtime/NavMesh/Tiles/NavMeshMath.h"

#include <cmath>
#include <cstring>
#include <new>

using namespace dtnav;

namespace
{
const uint16_t kEmpty = 0xFFFF;
}

dtNeighbourGrid::dtNeighbourGrid()
    : m_InvCellSizeX(1.0f), m_InvCellSizeZ(1.0f), m_Pool(nullptr), m_ItemCount(0), m_PoolCapacity(0),
      m_Buckets(nullptr), m_BucketCount(0)
{
    // Inverted bounds mean an empty grid: the first box replaces them through Min and Max, and a
    // query before that gets a range that ends before it starts.
    m_Bounds[0] = m_Bounds[1] = 0xFFFF;
    m_Bounds[2] = m_Bounds[3] = -0xFFFF;
}

dtNeighbourGrid::~dtNeighbourGrid()
{
    freeAll();
}

void dtNeighbourGrid::freeAll()
{
    dtNavFree(m_Pool);
    dtNavFree(m_Buckets);
    m_Pool = nullptr;
    m_Buckets = nullptr;
    m_PoolCapacity = 0;
    m_BucketCount = 0;
    m_ItemCount = 0;
}

bool dtNeighbourGrid::init(int poolCapacity)
{
    freeAll();
    // Item links are 16 bits with 0xFFFF as the end mark.
    if (poolCapacity <= 0 || poolCapacity > 0xFFFF)
        return false;
    // bucketOf masks with the count minus one, which needs a power of two: a pool of 100 gets 128
    // buckets.
    const int buckets = static_cast<int>(NextPow2(static_cast<uint32_t>(poolCapacity)));
    m_Buckets = static_cast<uint16_t*>(dtNavAlloc(sizeof(uint16_t) * static_cast<size_t>(buckets)));
    m_Pool = static_cast<Item*>(dtNavAlloc(sizeof(Item) * static_cast<size_t>(poolCapacity)));
    if (m_Buckets == nullptr || m_Pool == nullptr)
    {
        freeAll();
        return false;
    }
    m_BucketCount = buckets;
    m_PoolCapacity = poolCapacity;
    clear(1.0f, 1.0f);
    return true;
}

void dtNeighbourGrid::clear(float cellSizeX, float cellSizeZ)
{
    // Bytes of 0xFF make each 16-bit head kEmpty. The pool needs no wipe, since its items are
    // reached only through the heads.
    if (m_Buckets != nullptr)
        std::memset(m_Buckets, 0xFF, sizeof(uint16_t) * static_cast<size_t>(m_BucketCount));
    m_ItemCount = 0;
    m_InvCellSizeX = 1.0f / cellSizeX;
    m_InvCellSizeZ = 1.0f / cellSizeZ;
    m_Bounds[0] = m_Bounds[1] = 0xFFFF;
    m_Bounds[2] = m_Bounds[3] = -0xFFFF;
}

int dtNeighbourGrid::bucketOf(int x, int z) const
{
    const uint32_t h = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(z) * 19349663u);
    return static_cast<int>(h & static_cast<uint32_t>(m_BucketCount - 1));
}

void dtNeighbourGrid::addItem(uint16_t id, float minx, float minz, float maxx, float maxz)
{
    if (m_Buckets == nullptr)
        return;
    // Floor, because a plain cast would turn -0.5 into cell 0. With cells 2 wide, a box from x 3
    // to 5 covers columns 1 and 2.
    const int iminx = static_cast<int>(std::floor(minx * m_InvCellSizeX));
    const int iminz = static_cast<int>(std::floor(minz * m_InvCellSizeZ));
    const int imaxx = static_cast<int>(std::floor(maxx * m_InvCellSizeX));
    const int imaxz = static_cast<int>(std::floor(maxz * m_InvCellSizeZ));
    m_Bounds[0] = Min(m_Bounds[0], iminx);
    m_Bounds[1] = Min(m_Bounds[1], iminz);
    m_Bounds[2] = Max(m_Bounds[2], imaxx);
    m_Bounds[3] = Max(m_Bounds[3], imaxz);
    for (int z = iminz; z <= imaxz; ++z)
    {
        for (int x = iminx; x <= imaxx; ++x)
        {
            // A box that meets a full pool stays in the cells filled so far.
            if (m_ItemCount >= m_PoolCapacity)
                return;
            const int b = bucketOf(x, z);
            const uint16_t idx = static_cast<uint16_t>(m_ItemCount++);
            Item& item = m_Pool[idx];
            item.x = static_cast<int16_t>(x);
            item.z = static_cast<int16_t>(z);
            item.id = id;
            item.next = m_Buckets[b];
            m_Buckets[b] = idx;
        }
    }
}

int dtNeighbourGrid::queryItems(float minx, float minz, float maxx, float maxz, uint16_t* ids, int maxIds) const
{
    if (m_Buckets == nullptr)
        return 0;
    // Clamping to the occupied cells keeps a huge query area from walking empty ones.
    const int iminx = Max(static_cast<int>(std::floor(minx * m_InvCellSizeX)), m_Bounds[0]);
    const int iminz = Max(static_cast<int>(std::floor(minz * m_InvCellSizeZ)), m_Bounds[1]);
    const int imaxx = Min(static_cast<int>(std::floor(maxx * m_InvCellSizeX)), m_Bounds[2]);
    const int imaxz = Min(static_cast<int>(std::floor(maxz * m_InvCellSizeZ)), m_Bounds[3]);
    int n = 0;
    for (int z = iminz; z <= imaxz; ++z)
    {
        for (int x = iminx; x <= imaxx; ++x)
        {
            uint16_t idx = m_Buckets[bucketOf(x, z)];
            while (idx != kEmpty)
            {
                const Item& item = m_Pool[idx];
                // Different cells can share a bucket, so the coordinates must match too.
                if (item.x == x && item.z == z)
                {
                    // A box over several cells has an item in each; searching the ids gathered so
                    // far returns it once.
                    bool seen = false;
                    for (int i = 0; i < n && !seen; ++i)
                        seen = ids[i] == item.id;
                    if (!seen)
                    {
                        if (n >= maxIds)
                            return n;
                        ids[n++] = item.id;
                    }
                }
                idx = item.next;
            }
        }
    }
    return n;
}

dtNeighbourGrid* allocNeighbourGrid()
{
    void* mem = dtNavAlloc(sizeof(dtNeighbourGrid));
    if (mem == nullptr)
        return nullptr;
    return new (mem) dtNeighbourGrid;
}

void freeNeighbourGrid(dtNeighbourGrid* grid)
{
    if (grid == nullptr)
        return;
    // The object was built by placement new in dtNavAlloc memory, so its destructor is run by hand
    // before dtNavFree.
    grid->~dtNeighbourGrid();
    dtNavFree(grid);
}
