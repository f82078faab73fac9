/*
 * Bakes triangles into a navigation mesh of a single tile with the Recast library. BakeGeometry
 * collects vertices and triangles, with boxes added as 12 outward-facing triangles, and
 * BakeNavMesh runs them through Recast's stages: voxels, walkable regions, contours, polygons and
 * detail meshes. Each stage reads the result of the one before, so their order is fixed. The
 * polygons are then converted from cell numbers to world units in a tile description, and a caller
 * may also ask for Recast's raw arrays.
 */
#include "Tools/databuilder/navtiles/NavMeshBaker.h"

#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace navtiles
{
namespace
{
// The tile reaches this far past the baked polygons, so that no polygon edge lies on the tile's
// border (the writer would take it for a border edge facing a neighbour tile).
constexpr float kTileMargin = 1.0f;

// Recast's objects come from its own allocators and must go back through the matching rcFree
// function, not delete. One overload per type lets a single deleter serve all the pointers, which
// then free their objects on each early return.
struct RecastFree
{
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template<class T>
using RecastPtr = std::unique_ptr<T, RecastFree>;

bool Finite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The quaternion is x, y, z, w and must have unit length, or the result is scaled as well as
// turned. A quarter turn about y, (0, 0.7071, 0, 0.7071), takes (1, 0, 0) to (0, 0, -1). "out"
// must not overlap "v", which is still read after out[0] is written.
void Rotate(const float* q, const float* v, float* out)
{
    // v + 2 w (u x v) + 2 u x (u x v), u the quaternion's vector part.
    const float ux = q[0], uy = q[1], uz = q[2], w = q[3];
    const float cx = uy * v[2] - uz * v[1], cy = uz * v[0] - ux * v[2], cz = ux * v[1] - uy * v[0];
    const float ccx = uy * cz - uz * cy, ccy = uz * cx - ux * cz, ccz = ux * cy - uy * cx;
    out[0] = v[0] + 2.0f * (w * cx + ccx);
    out[1] = v[1] + 2.0f * (w * cy + ccy);
    out[2] = v[2] + 2.0f * (w * cz + ccz);
}
} // namespace

void BakeGeometry::AddBox(const float* centre, const float* halfExtents, const float* rotation)
{
    float corners[8][3];
    for (int i = 0; i < 8; ++i)
    {
        // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is
        // therefore +x, -y, +z. The face table in AddBoxCorners relies on this numbering.
        const float local[3] = { (i & 1) ? halfExtents[0] : -halfExtents[0], (i & 2) ? halfExtents[1] : -halfExtents[1],
                                 (i & 4) ? halfExtents[2] : -halfExtents[2] };
        float world[3];
        Rotate(rotation, local, world);
        for (int k = 0; k < 3; ++k)
            corners[i][k] = centre[k] + world[k];
    }
    AddBoxCorners(corners);
}

// Takes the corners in AddBox's numbering, but they need not form a right-angled box. The new
// indices start after the vertices already present, so shapes can be added one after another.
void BakeGeometry::AddBoxCorners(const float (*corners)[3])
{
    const int base = static_cast<int>(verts.size() / 3);
    float centre[3] = { 0, 0, 0 };
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
        {
            verts.push_back(corners[i][k]);
            centre[k] += corners[i][k] / 8.0f;
        }
    // Two triangles per face, each wound so that its normal (Recast's: (b - a) x (c - a)) points
    // out of the box: Recast keeps the triangles whose normal points up within the slope.
    static const int faces[6][4] = { { 0, 2, 6, 4 }, { 1, 5, 7, 3 }, { 0, 4, 5, 1 }, { 2, 3, 7, 6 }, { 0, 1, 3, 2 }, { 4, 6, 7, 5 } };
    for (const auto& f : faces)
    {
        const int triangles[2][3] = { { f[0], f[1], f[2] }, { f[0], f[2], f[3] } };
        for (const auto& t : triangles)
        {
            const float* a = corners[t[0]];
            const float* b = corners[t[1]];
            const float* c = corners[t[2]];
            const float e0[3] = { b[0] - a[0], b[1] - a[1], b[2] - a[2] };
            const float e1[3] = { c[0] - a[0], c[1] - a[1], c[2] - a[2] };
            const float n[3] = { e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0] };
            // The sign tells whether the normal points away from the box's centre; if not, the
            // last two corners are swapped. For a box of half extents 1, triangle 2, 3, 7 of the
            // top has normal (0, -4, 0) and outward = -4, so it is stored as 2, 7, 3 and faces up.
            // Testing this for each triangle also copes with mirrored corners.
            float outward = 0.0f;
            for (int k = 0; k < 3; ++k)
                outward += n[k] * ((a[k] + b[k] + c[k]) / 3.0f - centre[k]);
            tris.push_back(base + t[0]);
            tris.push_back(base + (outward >= 0.0f ? t[1] : t[2]));
            tris.push_back(base + (outward >= 0.0f ? t[2] : t[1]));
        }
    }
}

// On failure "error" is set, and "set" and "baked" are untouched, because both are written only
// after the last stage has succeeded. "baked" may be null.
bool BakeNavMesh(const BakeGeometry& geometry, const BakeSettings& settings, TileSetDescription& set, std::string& error, BakedPolyMesh* baked)
{
    const int nverts = static_cast<int>(geometry.verts.size() / 3);
    const int ntris = static_cast<int>(geometry.tris.size() / 3);
    if (ntris == 0 || geometry.verts.size() % 3 != 0 || geometry.tris.size() % 3 != 0)
    {
        error = "no triangles to bake";
        return false;
    }
    // Recast follows these indices into the vertex array, so each is checked against the vertex
    // count first.
    for (int index : geometry.tris)
        if (index < 0 || index >= nverts)
        {
            error = "a triangle names vertex " + std::to_string(index) + " of " + std::to_string(nverts);
            return false;
        }
    for (float v : geometry.verts)
        if (!std::isfinite(v))
        {
            error = "a vertex is not finite";
            return false;
        }
    const BakeSettings& s = settings;
    if (!Finite({ s.agentRadius, s.agentHeight, s.agentClimb, s.agentSlope, s.cellSize, s.cellHeight, s.maxEdgeLength, s.maxSimplificationError,
                  s.minRegionArea, s.mergeRegionArea, s.detailSampleDistance, s.detailSampleMaxError }) ||
        !(s.agentRadius > 0.0f) || !(s.agentHeight > 0.0f) || s.agentClimb < 0.0f || s.agentSlope < 0.0f || s.agentSlope >= 90.0f ||
        s.cellSize < 0.0f || s.cellHeight < 0.0f || s.maxEdgeLength < 0.0f || s.maxSimplificationError < 0.0f || s.minRegionArea < 0.0f ||
        s.mergeRegionArea < 0.0f || s.detailSampleDistance < 0.0f || s.detailSampleMaxError < 0.0f)
    {
        error = "the agent's radius and height must be above 0, its climb at least 0, its slope from 0 to below 90 degrees, and the "
                "other settings finite and not negative";
        return false;
    }

    rcConfig cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    // A cell size of 0 means it is derived from the agent: radius 0.5 gives cells of about 0.167,
    // while radius 0.1 stops at the lower bound of 0.05. Likewise, a climb of 0.1 gives a cell
    // height of 0.05, and 0.4 gives the cap of 0.1.
    cfg.cs = s.cellSize > 0.0f ? s.cellSize : std::max(0.05f, s.agentRadius / 3.0f);
    cfg.ch = s.cellHeight > 0.0f ? s.cellHeight : (s.agentClimb > 0.0f ? std::min(0.1f, s.agentClimb / 2.0f) : 0.1f);
    cfg.walkableSlopeAngle = s.agentSlope;
    // Height and radius round up and climb rounds down, so the agent in cells is not smaller or
    // more nimble than the one asked for. With cells of 0.25 each way, height 1.9 becomes 8 cells,
    // radius 0.6 becomes 3 and climb 0.4 becomes 1.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(s.maxEdgeLength / cfg.cs);
    cfg.maxSimplificationError = s.maxSimplificationError;
    // Region areas are passed on as numbers of cells, unlike the edge length above, which is
    // converted from world units.
    cfg.minRegionArea = static_cast<int>(s.minRegionArea);
    cfg.mergeRegionArea = static_cast<int>(s.mergeRegionArea);
    cfg.maxVertsPerPoly = DT_NAV_VERTS_PER_POLY;
    // The distance is given in cells and scaled to world units here. Below 0.9 it becomes 0, with
    // which Recast adds no height samples inside the polygons.
    cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0.0f : cfg.cs * s.detailSampleDistance;
    cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;
    rcCalcBounds(geometry.verts.data(), nverts, cfg.bmin, cfg.bmax);
    // Room above the highest surface for the agent's height.
    cfg.bmax[1] += s.agentHeight;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // Tested before the voxel field is allocated. The mesh stores its vertices as 16-bit cell
    // numbers, so the vertical span is limited as well as the two sides.
    if (cfg.width <= 0 || cfg.height <= 0 || cfg.width > 32767 || cfg.height > 32767 ||
        (cfg.bmax[1] - cfg.bmin[1]) / cfg.ch > 32767.0f)
    {
        error = "the geometry spans " + std::to_string(cfg.width) + " x " + std::to_string(cfg.height) +
                " cells; one tile holds at most 32767 a side (a larger cell size bakes it)";
        return false;
    }

    rcContext context(false);
    RecastPtr<rcHeightfield> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&context, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    {
        error = "Recast could not make the voxel field";
        return false;
    }
    // Areas start at 0, which is not walkable, and rcMarkWalkableTriangles changes only the
    // triangles within the slope. Steeper ones are still voxelised and act as obstacles.
    std::vector<unsigned char> areas(static_cast<size_t>(ntris), 0);
    rcMarkWalkableTriangles(&context, cfg.walkableSlopeAngle, geometry.verts.data(), nverts, geometry.tris.data(), ntris, areas.data());
    if (!rcRasterizeTriangles(&context, geometry.verts.data(), nverts, geometry.tris.data(), areas.data(), ntris, *solid, cfg.walkableClimb))
    {
        error = "Recast could not voxelise the triangles";
        return false;
    }
    // The first filter makes low obstacles the agent can step onto walkable again, so it runs
    // before the ledge and headroom filters, which then judge those spans too.
    rcFilterLowHangingWalkableObstacles(&context, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&context, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&context, cfg.walkableHeight, *solid);

    RecastPtr<rcCompactHeightfield> compact(rcAllocCompactHeightfield());
    // The short-circuit chain runs the steps in order and stops at the first failure. Erosion by
    // the agent's radius has to precede the distance field, from which the regions are grown. The
    // border size is 0 because there is only one tile.
    if (!compact || !rcBuildCompactHeightfield(&context, cfg.walkableHeight, cfg.walkableClimb, *solid, *compact) ||
        !rcErodeWalkableArea(&context, cfg.walkableRadius, *compact) || !rcBuildDistanceField(&context, *compact) ||
        !rcBuildRegions(&context, *compact, 0, cfg.minRegionArea, cfg.mergeRegionArea))
    {
        error = "Recast could not build the walkable regions";
        return false;
    }
    RecastPtr<rcContourSet> contours(rcAllocContourSet());
    if (!contours || !rcBuildContours(&context, *compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours))
    {
        error = "Recast could not trace the regions' contours";
        return false;
    }
    RecastPtr<rcPolyMesh> mesh(rcAllocPolyMesh());
    if (!mesh || !rcBuildPolyMesh(&context, *contours, cfg.maxVertsPerPoly, *mesh))
    {
        error = "Recast could not build the polygons";
        return false;
    }
    RecastPtr<rcPolyMeshDetail> detail(rcAllocPolyMeshDetail());
    if (!detail || !rcBuildPolyMeshDetail(&context, *mesh, *compact, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail))
    {
        error = "Recast could not build the detail meshes";
        return false;
    }
    // Recast reports success for an empty mesh, for example when the agent is too wide for the
    // surfaces, so this needs its own check.
    if (mesh->npolys == 0)
    {
        error = "nothing is walkable for the agent (radius, height, climb and slope as given)";
        return false;
    }

    // One tile over the bounds, with a margin.
    TileDescription tile;
    tile.walkableRadius = s.agentRadius;
    tile.walkableHeight = s.agentHeight;
    tile.walkableClimb = s.agentClimb;
    const int nvp = mesh->nvp;
    // Mesh vertices are whole cell numbers from the lower bound: with bmin 1 and a cell size of
    // 0.25, cell 12 becomes 1 + 3 = 4.
    for (int i = 0; i < mesh->nverts; ++i)
    {
        const uint16_t* v = &mesh->verts[i * 3];
        tile.verts.push_back(mesh->bmin[0] + v[0] * mesh->cs);
        tile.verts.push_back(mesh->bmin[1] + v[1] * mesh->ch);
        tile.verts.push_back(mesh->bmin[2] + v[2] * mesh->cs);
    }
    for (int i = 0; i < mesh->npolys; ++i)
    {
        // Each polygon takes 2 * nvp entries: its vertices first, then its neighbours. A polygon
        // with fewer than nvp vertices is padded with RC_MESH_NULL_IDX, which ends the loop below.
        const uint16_t* p = &mesh->polys[i * 2 * nvp];
        Polygon polygon;
        for (int j = 0; j < nvp && p[j] != RC_MESH_NULL_IDX; ++j)
            polygon.verts.push_back(p[j]);
        polygon.flags = 1;
        // Recast's default walkable area becomes area 0; another value is kept, up to the highest
        // area number the mesh allows.
        polygon.area = mesh->areas[i] == RC_WALKABLE_AREA ? 0 : std::min<int>(mesh->areas[i], DT_NAV_MAX_AREAS - 1);
        tile.polys.push_back(polygon);

        // Four numbers per polygon: first vertex, vertex count, first triangle, triangle count.
        // The detail vertices begin with the polygon's own, so copying starts after them: a
        // quadrilateral with 6 detail vertices contributes numbers 4 and 5.
        const unsigned int* m = &detail->meshes[i * 4];
        const int own = static_cast<int>(polygon.verts.size());
        DetailMesh dm;
        for (unsigned int k = static_cast<unsigned int>(own); k < m[1]; ++k)
            dm.verts.insert(dm.verts.end(), &detail->verts[(m[0] + k) * 3], &detail->verts[(m[0] + k) * 3] + 3);
        // Detail triangles take four entries, of which the fourth holds edge flags and is left
        // out. The indices need no change, as numbers below "own" still mean the polygon's
        // vertices.
        for (unsigned int t = 0; t < m[3]; ++t)
            for (int k = 0; k < 3; ++k)
                dm.tris.push_back(detail->tris[(m[2] + t) * 4 + k]);
        tile.details.push_back(dm);
    }
    tile.offMesh = s.offMesh;
    // With a single tile no connection can end in a neighbour, and 0xFF is Detour's mark for an
    // end point within the same tile. The caller's settings keep their own values, as this is a
    // copy.
    for (OffMeshConnection& link : tile.offMesh)
        link.side = 0xFF;

    set = TileSetDescription();
    const float origin[3] = { cfg.bmin[0] - kTileMargin, cfg.bmin[1], cfg.bmin[2] - kTileMargin };
    std::copy(origin, origin + 3, set.params.orig);
    // The origin moved back by one margin, so two are added here to leave one on the far side too:
    // geometry 20 wide gives a tile 22 wide.
    set.params.tileWidth = cfg.bmax[0] - cfg.bmin[0] + 2.0f * kTileMargin;
    set.params.tileHeight = cfg.bmax[2] - cfg.bmin[2] + 2.0f * kTileMargin;
    set.params.maxTiles = 1;
    // Off-mesh connections are counted because Detour stores each as a polygon of its tile.
    set.params.maxPolys = static_cast<int>(tile.polys.size() + tile.offMesh.size());
    set.tiles.push_back(tile);

    if (baked != nullptr)
    {
        // These arrays stay in Recast's form: vertices in cells, and polygons with their neighbour
        // half. They need bmin, cs and ch below to be turned into world positions.
        baked->verts.assign(mesh->verts, mesh->verts + mesh->nverts * 3);
        baked->polys.assign(mesh->polys, mesh->polys + mesh->npolys * 2 * nvp);
        baked->flags.assign(static_cast<size_t>(mesh->npolys), 1);
        baked->areas.assign(mesh->areas, mesh->areas + mesh->npolys);
        // Applies the tile's mapping of the walkable area to 0, so that both results agree on it.
        for (uint8_t& area : baked->areas)
            area = area == RC_WALKABLE_AREA ? 0 : area;
        baked->nvp = nvp;
        std::copy(mesh->bmin, mesh->bmin + 3, baked->bmin);
        std::copy(mesh->bmax, mesh->bmax + 3, baked->bmax);
        baked->cs = mesh->cs;
        baked->ch = mesh->ch;
        // The strides match the reads above: four numbers per detail mesh, three per vertex, and
        // four per triangle with the edge flags kept.
        baked->detailMeshes.assign(detail->meshes, detail->meshes + detail->nmeshes * 4);
        baked->detailVerts.assign(detail->verts, detail->verts + detail->nverts * 3);
        baked->detailTris.assign(detail->tris, detail->tris + detail->ntris * 4);
    }
    return true;
}
}
