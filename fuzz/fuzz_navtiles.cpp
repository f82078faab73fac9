// DEPS: ilvar_navmesh_tiles
// Tile-set bytes as a NavMesh asset holds them: loaded into a tiled mesh, then every query the
// engine and the crowd ask is run on whatever loaded.

#include "Runtime/NavMesh/Tiles/NavMeshQuery.h"
#include "Runtime/NavMesh/Tiles/PathCorridor.h"
#include "Runtime/NavMesh/Tiles/WallBoundary.h"

#include <cstddef>
#include <cstdint>

namespace
{
// Works in two passes: the tile loop queries single polygons and remembers the first and last
// ground polygon it meets, then the path, ray, boundary and corridor queries run between those
// two.
void Exercise(dtTiledNavMesh* mesh, dtNavQuery* query)
{
    dtNavFilter filter;
    dtNavPolyRef first = 0, last = 0;
    float firstPos[3] = { 0, 0, 0 }, lastPos[3] = { 0, 0, 0 };
    for (int i = 0; i < mesh->tileCapacity(); ++i)
    {
        const dtNavTile* tile = mesh->getTile(i);
        // A slot without a header holds no tile, and its arrays must not be touched.
        if (tile->header == nullptr)
            continue;
        const dtNavPolyRef base = mesh->getPolyRefBase(tile);
        for (int p = 0; p < tile->header->polyCount && p < 16; ++p)
        {
            // The polygon's index goes into the low bits of the tile's base reference. At most 16
            // polygons a tile are tried, which bounds the run time.
            const dtNavPolyRef ref = base | static_cast<dtNavPolyRef>(p);
            if (tile->polys[p].type() == DT_POLYTYPE_OFFMESH)
            {
                // Off-mesh links are only switched on; skipping the rest keeps them from becoming
                // an end of the path.
                mesh->setOffMeshActive(ref, true);
                continue;
            }
            // Vertices are packed three floats each, so vertex 5 starts at float 15. The 0.1 shift
            // moves the point off the polygon's corner.
            const float* v = &tile->verts[tile->polys[p].verts[0] * 3];
            float pos[3] = { v[0] + 0.1f, v[1], v[2] + 0.1f };
            float closest[3], h;
            query->closestPointOnPoly(ref, pos, closest);
            query->polyHeight(ref, pos, &h);
            // Six floats for each segment's two end points; the limit of 18 passed below must
            // match both arrays.
            float segs[18 * 6];
            dtNavPolyRef segRefs[18];
            int nsegs = 0;
            query->polyWallSegments(ref, &filter, segs, segRefs, &nsegs, 18);
            // 0 means no polygon yet. With a single ground polygon, first and last are the same.
            if (first == 0)
            {
                first = ref;
                for (int k = 0; k < 3; ++k)
                    firstPos[k] = pos[k];
            }
            last = ref;
            for (int k = 0; k < 3; ++k)
                lastPos[k] = pos[k];
        }
        const float center[3] = { (tile->header->bmin[0] + tile->header->bmax[0]) * 0.5f, (tile->header->bmin[1] + tile->header->bmax[1]) * 0.5f, (tile->header->bmin[2] + tile->header->bmax[2]) * 0.5f };
        const float ext[3] = { 2, 4, 2 };
        dtNavPolyRef nearest = 0;
        float nearestPt[3];
        query->findNearestPoly(center, ext, &filter, &nearest, nearestPt);
    }
    if (first == 0)
        return;

    dtNavPolyRef path[64];
    int n = 0;
    // The search gets one step of at most 512 iterations and is finished whatever its status. n
    // starts at 0, so without a path the straight path and the corridor are skipped.
    dtNavStatus status = query->beginPathSearch(first, last, firstPos, lastPos, &filter);
    if (dtNavStatusInProgress(status))
        query->stepPathSearch(512, nullptr);
    query->finishPathSearch(path, &n, 64);
    float straight[16 * 3];
    uint8_t flags[16];
    dtNavPolyRef refs[16];
    int ns = 0;
    if (n > 0)
        query->straightPath(firstPos, lastPos, path, n, straight, flags, refs, &ns, 16);

    float t, normal[3], hit[3], cost;
    uint32_t blocking;
    dtNavPolyRef visited[16];
    int nv = 0;
    // These start on the first polygon but aim at the last position, which may lie in a tile with
    // no connection to it. Their results are overwritten unread.
    query->raycast(first, firstPos, lastPos, &filter, &t, normal, hit, visited, &nv, 16);
    query->raycastWithCost(first, firstPos, lastPos, &filter, &t, normal, &blocking, &cost);
    float slid[3];
    query->slideAlongSurface(first, firstPos, lastPos, &filter, slid, visited, &nv, 16);
    query->closestEdge(first, firstPos, &filter, &blocking, normal, hit);

    dtWallBoundary boundary;
    boundary.update(first, firstPos, 3.0f, query, &filter);

    dtCorridor corridor;
    // The corridor's capacity equals the path array's 64, so n fits. It is placed at the start
    // before it is given the path, and the later calls work on that state.
    if (n > 0 && corridor.init(mesh, 64))
    {
        corridor.reset(first, firstPos);
        corridor.setPath(lastPos, path, n, false);
        corridor.corners(straight, flags, refs, 4, query);
        corridor.movePosition(lastPos, query, &filter);
        corridor.shortcutTopology(query, &filter);
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One mebibyte at most, which also keeps the cast of size to int in range.
    if (size > (1u << 20))
        return 0;
    dtTiledNavMesh* mesh = allocTiledNavMesh();
    if (mesh == nullptr)
        return 0;
    // Success is not checked here: Exercise runs on whatever tiles are present, even none.
    mesh->loadTileSet(data, static_cast<int>(size));
    dtNavQuery* query = allocNavQuery();
    if (query != nullptr && !dtNavStatusFailed(query->init(mesh, 256)))
        Exercise(mesh, query);
    // The query was initialised on the mesh, so it is freed first.
    freeNavQuery(query);
    freeTiledNavMesh(mesh);
    return 0;
}
