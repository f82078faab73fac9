/*
 * Builds a single-tile Detour navigation mesh from plain arrays and runs nearest-polygon and path
 * queries on it. MakeDetourPeer packs the input into Detour's own data block, then sets up a mesh
 * that takes over that block and a query bound to the mesh. The query functions share the peer's
 * filter, and DetourPaths also writes into its two scratch buffers, so one peer can't serve
 * several threads at once. Polygon references found by DetourNearest are the input of DetourPaths
 * and mean something only for the same peer. FreeDetourPeer ends the life of it all and also
 * cleans up a half-built peer.
 */
#include "bench/DetourPeer.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>

#include <vector>

struct DetourPeer
{
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    // Room for 2048 polygons here and 2048 corners of three floats below. DetourPaths passes this
    // one size as the limit for both, so the two must grow together.
    std::vector<dtPolyRef> path = std::vector<dtPolyRef>(2048);
    std::vector<float> corners = std::vector<float>(2048 * 3);
};

DetourPeer* MakeDetourPeer(const DetourPeerInput& in)
{
    std::vector<unsigned char> dirs(in.linkBidirectional, in.linkBidirectional + in.linkCount);
    // Any nonzero input byte becomes Detour's two-way flag; zero stays one-way.
    for (unsigned char& d : dirs)
        d = d ? DT_OFFMESH_CON_BIDIR : 0;
    std::vector<unsigned char> linkAreas(size_t(in.linkCount), 0);
    // Detour's default filter accepts a polygon only if it shares a flag bit with the include
    // mask, so links with flags 0 could never be crossed.
    std::vector<unsigned short> linkFlags(size_t(in.linkCount), 1);
    std::vector<unsigned int> linkIds(size_t(in.linkCount), 0);
    dtNavMeshCreateParams params = {};
    params.verts = in.verts;
    params.vertCount = in.vertCount;
    params.polys = in.polys;
    params.polyAreas = in.areas;
    params.polyFlags = in.flags;
    params.polyCount = in.polyCount;
    params.nvp = in.nvp;
    params.detailMeshes = in.detailMeshes;
    params.detailVerts = in.detailVerts;
    params.detailVertsCount = in.detailVertCount;
    params.detailTris = in.detailTris;
    params.detailTriCount = in.detailTriCount;
    params.offMeshConVerts = in.linkVerts;
    params.offMeshConRad = in.linkRadii;
    params.offMeshConDir = dirs.data();
    params.offMeshConAreas = linkAreas.data();
    params.offMeshConFlags = linkFlags.data();
    params.offMeshConUserID = linkIds.data();
    params.offMeshConCount = in.linkCount;
    params.walkableHeight = in.walkableHeight;
    params.walkableRadius = in.walkableRadius;
    params.walkableClimb = in.walkableClimb;
    for (int k = 0; k < 3; ++k)
    {
        params.bmin[k] = in.bmin[k];
        params.bmax[k] = in.bmax[k];
    }
    params.cs = in.cs;
    params.ch = in.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    // On success data is a new block holding copies of the input, so the local link vectors may go
    // out of scope afterwards. On failure no peer exists yet.
    if (!dtCreateNavMeshData(&params, &data, &size))
        return nullptr;
    DetourPeer* peer = new DetourPeer;
    peer->mesh = dtAllocNavMesh();
    peer->query = dtAllocNavMeshQuery();
    // DT_TILE_FREE_DATA makes the mesh free the block along with its tile. The query is
    // initialised only if the mesh succeeded, and in.nodes limits the nodes its searches may use.
    if (dtStatusFailed(peer->mesh->init(data, size, DT_TILE_FREE_DATA)) || dtStatusFailed(peer->query->init(peer->mesh, in.nodes)))
    {
        FreeDetourPeer(peer);
        return nullptr;
    }
    return peer;
}

void FreeDetourPeer(DetourPeer* peer)
{
    if (peer == nullptr)
        return;
    // The query keeps a pointer to the mesh, so it goes first.
    dtFreeNavMeshQuery(peer->query);
    dtFreeNavMesh(peer->mesh);
    delete peer;
}

uint32_t DetourNearest(DetourPeer* peer, const float* point, const float* extents, float* nearest)
{
    // Stays 0 when no polygon overlaps the search box, which reaches extents to either side of the
    // point.
    dtPolyRef ref = 0;
    peer->query->findNearestPoly(point, extents, &peer->filter, &ref, nearest);
    return ref;
}

// Each step uses a pair of neighbours, so points and refs need count + 1 entries: count = 2 reads
// points 0, 1 and 2.
int DetourPaths(DetourPeer* peer, const float* points, const uint32_t* refs, int count)
{
    int total = 0;
    const int max = static_cast<int>(peer->path.size());
    for (int i = 0; i < count; ++i)
    {
        const float* a = &points[i * 3];
        const float* b = &points[(i + 1) * 3];
        int n = 0, corners = 0;
        peer->query->findPath(refs[i], refs[i + 1], a, b, &peer->filter, peer->path.data(), &n, max);
        // If findPath fails and leaves n at 0, Detour rejects the empty path here and corners
        // stays 0, so that pair adds nothing to the sum.
        peer->query->findStraightPath(a, b, peer->path.data(), n, peer->corners.data(), nullptr, nullptr, &corners, max);
        total += corners;
    }
    return total;
}

int DetourNearestAll(DetourPeer* peer, const float* points, int count, const float* extents)
{
    int found = 0;
    for (int i = 0; i < count; ++i)
    {
        dtPolyRef ref = 0;
        float on[3];
        peer->query->findNearestPoly(&points[i * 3], extents, &peer->filter, &ref, on);
        found += ref != 0;
    }
    return found;
}
