#pragma once
// The navigation suites' fixture: the library's two allocation hooks point to a counting
// allocator for each test, and every block must be freed when the test ends.

#include "Runtime/NavMesh/Tiles/NavMeshQuery.h"
#include "Tools/databuilder/navtiles/NavFixtures.h"

#include <gtest/gtest.h>

#include <vector>

struct NavAllocCounts
{
    long live = 0;   // blocks taken and not yet freed
    long taken = 0;  // blocks taken in all
    long failAfter = -1; // with >= 0: allocations after that many more fail
};
NavAllocCounts& NavCounts();

class NavMeshTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the fixture's bytes into a mesh freed by TearDown; fails the test on a bad status.
    dtTiledNavMesh* Load(const navtiles::TileSetDescription& set);
    dtTiledNavMesh* LoadBlob(const std::vector<uint8_t>& blob, dtNavStatus* status = nullptr);
    // A query on the mesh, freed by TearDown.
    dtNavQuery* Query(const dtTiledNavMesh* mesh, int maxNodes = 2048);
    // Switches every off-mesh polygon of the mesh on, as the engine does after loading.
    static void ActivateOffMeshLinks(dtTiledNavMesh* mesh);
    // The reference of polygon `poly` of slot `slot`.
    static dtNavPolyRef PolyRef(const dtTiledNavMesh* mesh, int slot, int poly);
    // The polygon under a point (half-extents 0.5, 2, 0.5), 0 for none.
    static dtNavPolyRef PolyAt(const dtNavQuery* query, float x, float y, float z);

    dtNavFilter filter;

private:
    std::vector<dtTiledNavMesh*> m_Meshes;
    std::vector<dtNavQuery*> m_Queries;
};
