/*
 * Gives navigation tests a fixture that counts the library's allocations and cleans up after each
 * test. SetUp installs two hooks that share the counters behind NavCounts; LoadBlob and Query
 * record what they create, and TearDown frees it through those same hooks before checking that
 * nothing is left. The static helpers build or look up polygon references and switch links on.
 */
#include "Tests/NavMesh/NavTestSupport.h"

#include "Runtime/NavMesh/Tiles/NavMeshAlloc.h"

#include <cstdlib>

namespace
{
// Blocks carry a 16-byte prefix so that they stay aligned for every record.
const size_t kPrefix = 16;

void* CountingAlloc(size_t size)
{
    NavAllocCounts& c = NavCounts();
    // A failAfter of 2 lets two allocations through, counting down to 0, and fails the rest; the
    // default of -1 meets neither condition and sets no limit.
    if (c.failAfter == 0)
        return nullptr;
    if (c.failAfter > 0)
        c.failAfter--;
    unsigned char* block = static_cast<unsigned char*>(malloc(size + kPrefix));
    if (block == nullptr)
        return nullptr;
    c.live++;
    c.taken++;
    return block + kPrefix;
}

void CountingFree(void* ptr)
{
    NavCounts().live--;
    free(static_cast<unsigned char*>(ptr) - kPrefix);
}
}

NavAllocCounts& NavCounts()
{
    static NavAllocCounts counts;
    return counts;
}

void NavMeshTest::SetUp()
{
    NavCounts() = NavAllocCounts();
    dtNavSetAllocator(CountingAlloc, CountingFree);
}

void NavMeshTest::TearDown()
{
    // Queries go before the meshes they were initialised with, and both before the hooks are
    // reset, because these blocks carry a prefix that CountingFree has to step back over.
    for (dtNavQuery* q : m_Queries)
        freeNavQuery(q);
    for (dtTiledNavMesh* m : m_Meshes)
        freeTiledNavMesh(m);
    m_Queries.clear();
    m_Meshes.clear();
    EXPECT_EQ(NavCounts().live, 0) << "navigation blocks left allocated";
    dtNavSetAllocator(nullptr, nullptr);
}

dtTiledNavMesh* NavMeshTest::LoadBlob(const std::vector<uint8_t>& blob, dtNavStatus* status)
{
    dtTiledNavMesh* mesh = allocTiledNavMesh();
    // Recorded before loading, so TearDown frees the mesh even when the bytes are refused.
    m_Meshes.push_back(mesh);
    const dtNavStatus s = mesh->loadTileSet(blob.data(), static_cast<int>(blob.size()));
    if (status != nullptr)
        *status = s;
    return mesh;
}

dtTiledNavMesh* NavMeshTest::Load(const navtiles::TileSetDescription& set)
{
    std::vector<uint8_t> blob;
    std::string error;
    EXPECT_TRUE(navtiles::WriteTileSet(set, blob, error)) << error;
    dtNavStatus status = 0;
    dtTiledNavMesh* mesh = LoadBlob(blob, &status);
    EXPECT_EQ(status, DT_NAV_SUCCESS);
    return mesh;
}

dtNavQuery* NavMeshTest::Query(const dtTiledNavMesh* mesh, int maxNodes)
{
    dtNavQuery* query = allocNavQuery();
    m_Queries.push_back(query);
    EXPECT_EQ(query->init(mesh, maxNodes), DT_NAV_SUCCESS);
    return query;
}

void NavMeshTest::ActivateOffMeshLinks(dtTiledNavMesh* mesh)
{
    for (int i = 0; i < mesh->tileCapacity(); ++i)
    {
        const dtNavTile* tile = mesh->getTile(i);
        if (tile->header == nullptr)
            continue;
        for (int p = 0; p < tile->header->polyCount; ++p)
            if (tile->polys[p].type() == DT_POLYTYPE_OFFMESH)
                mesh->setOffMeshActive(mesh->getPolyRefBase(tile) | static_cast<dtNavPolyRef>(p), true);
    }
}

dtNavPolyRef NavMeshTest::PolyRef(const dtTiledNavMesh* mesh, int slot, int poly)
{
    return mesh->getPolyRefBase(mesh->getTile(slot)) | static_cast<dtNavPolyRef>(poly);
}

dtNavPolyRef NavMeshTest::PolyAt(const dtNavQuery* query, float x, float y, float z)
{
    const float center[3] = { x, y, z };
    const float ext[3] = { 0.5f, 2.0f, 0.5f };
    dtNavPolyRef ref = 0;
    // A default filter of its own keeps the lookup independent of what a test sets on the
    // fixture's filter.
    dtNavFilter all;
    query->findNearestPoly(center, ext, &all, &ref, nullptr);
    return ref;
}
