// The spatial questions of dtNavQuery: polygons in a box, nearest polygon, closest points and
// heights, raycasts, sliding, neighbourhoods, wall segments and the closest edge.

#include "Runtime/NavMesh/Tiles/NavMeshQuery.h"

#include "Runtime/NavMesh/Tiles/NavMeshMath.h"

#include <cmath>
#include <cstring>

using namespace dtnav;

namespace
{
// The tile buffer in visitPolysInBox holds this many tiles stacked at one grid coordinate. The
// walk by tile slots that the same method uses for huge boxes has no such limit.
const int kMaxTilesInCell = 32;
// Room for polygons waiting to be expanded in slideAlongSurface and localNeighbourhood. A full
// queue is no error there: the polygon that finds no room is simply not expanded.
const int kLocalStackSize = 48;
// Passable neighbours that slideAlongSurface considers across a single edge; links past this
// number are passed over.
const int kMaxSlideNeighbours = 8;
// Link intervals that polyWallSegments keeps for one edge, not counting the two sentinels that
// close the edge's ends.
const int kMaxIntervals = 16;

// A stretch of a polygon edge in 255ths of its length, from the edge's first vertex. A ref of 0
// marks a sentinel. The bounds are signed 16-bit because the sentinels reach outside 0..255, to -1
// and 256.
struct SegInterval
{
    dtNavPolyRef ref;
    int16_t tmin;
    int16_t tmax;
};

// Sorted by minimum; beyond `maxLinks` link intervals the rest are dropped.
void InsertInterval(SegInterval* ints, int& nints, int maxInts, int16_t tmin, int16_t tmax, dtNavPolyRef ref)
{
    // A full list drops the new interval even if it starts before ones already kept, so the order
    // of the calls decides which survive.
    if (nints >= maxInts)
        return;
    int idx = 0;
    // An interval with an equal minimum goes after those already present, so ties keep their order
    // of insertion.
    while (idx < nints && tmin >= ints[idx].tmin)
        idx++;
    // Source and destination overlap when the tail moves up by one, which memmove allows and
    // memcpy does not.
    if (nints - idx > 0)
        memmove(ints + idx + 1, ints + idx, sizeof(SegInterval) * static_cast<size_t>(nints - idx));
    ints[idx].ref = ref;
    ints[idx].tmin = tmin;
    ints[idx].tmax = tmax;
    nints++;
}

// Clips the segment p0-p1 against a convex polygon in xz; entry and exit parameters and edges
// as they stand when it stops.
bool ClipSegmentByPolygon2D(const float* p0, const float* p1, const float* verts, int nverts, float& tmin, float& tmax, int& segMin, int& segMax)
{
    // Each edge narrows the range tmin..tmax in which the segment is inside. If one edge is
    // entered at 0.25 and another left at 0.75, the result is that range with the two edge
    // numbers. segMin stays -1 when the segment starts inside, and segMax stays -1 when it ends
    // inside, which is how raycast knows that the ray got to its end.
    static const float eps = 1e-8f;
    tmin = 0.0f;
    tmax = 1.0f;
    segMin = -1;
    segMax = -1;
    float dir[3];
    Sub(dir, p1, p0);
    for (int i = 0, j = nverts - 1; i < nverts; j = i++)
    {
        float edge[3], diff[3];
        Sub(edge, &verts[i * 3], &verts[j * 3]);
        Sub(diff, p0, &verts[j * 3]);
        const float n = Perp2D(edge, diff);
        const float d = Perp2D(dir, edge);
        // The segment runs along this edge, so dividing by d would blow up. It then lies either
        // wholly on the outer side, which settles the answer, or on the inner side, where this
        // edge sets no limit. A segment of zero length comes here for all edges and is thereby
        // tested as a point.
        if (std::fabs(d) < eps)
        {
            if (n < 0.0f)
                return false;
            continue;
        }
        const float t = n / d;
        if (d < 0.0f)
        {
            // Here the segment crosses to the inner side. The comparison is strict, so a start
            // lying exactly on the edge (t = 0) does not count as an entry. The latest entry wins,
            // and one past the earliest exit means that the segment misses the polygon.
            if (t > tmin)
            {
                tmin = t;
                segMin = j;
                if (tmin > tmax)
                    return false;
            }
        }
        else
        {
            // Here it crosses to the outer side, and the earliest exit wins. A segment that ends
            // exactly on the edge (t = 1) leaves segMax at -1 and so counts as ending inside.
            if (t < tmax)
            {
                tmax = t;
                segMax = j;
                if (tmax < tmin)
                    return false;
            }
        }
    }
    return true;
}

// Gathers the vertices, which the polygon holds as indices into the tile, into one contiguous
// array of xyz triples for the 2D tests. The array needs room for DT_NAV_VERTS_PER_POLY * 3
// floats.
int PolyVerts(const dtNavTile* tile, const dtNavPoly* poly, float* verts)
{
    for (int i = 0; i < poly->vertCount; ++i)
        Copy(&verts[i * 3], &tile->verts[poly->verts[i] * 3]);
    return poly->vertCount;
}
}

namespace
{
// Four edges at a time, one per lane.
typedef float EdgeLanes __attribute__((vector_size(16)));
// A vector comparison gives a lane with all bits set (-1) for true and 0 for false, so masks can
// be combined with & and used to select between lanes.
typedef int32_t EdgeMask __attribute__((vector_size(16)));
constexpr int kLanes = 4;
static_assert(DT_NAV_POLY_EDGE_LANES % kLanes == 0, "whole groups of lanes");

// Loads through memcpy because p need not be aligned to 16 bytes: the callers also load from index
// g + 1. Those loads read one float past the last lane, so a vertex row must hold at least
// DT_NAV_POLY_EDGE_LANES + 1 values.
EdgeLanes LoadLanes(const float* p)
{
    EdgeLanes v;
    memcpy(&v, p, sizeof(v));
    return v;
}

// The same answer as PointPolygonEdgeDistances2D and the nearest edge, bit for bit, cheaper:
// the inside test runs first (and not at all for a point outside the polygon's bounds), then
// every edge is measured, four at a time from the bounds record's vertex rows, each lane in
// DistPtSegSqr2D's order of operations, and the first edge at the smallest distance is taken.
// (Lanes past the last edge are measured and ignored.)
void ClosestPointOnBoundary(const dtNavTile* tile, const dtNavPoly* poly, const dtNavPolyBounds& bounds, const float* pos, float* closest)
{
    const int nv = poly->vertCount;
    const float* xs = bounds.x;
    const float* zs = bounds.z;
    // Outside the bounds the crossing test below cannot count an odd number of edges: beyond the
    // z range no edge straddles the point's row, and beyond the x range every straddling edge (an
    // even number of them) is counted or none is. The x margin covers the rounding of the
    // crossing's x, which lies within a few units in the last place of the edge's ends.
    const float margin = 1e-5f * (std::fabs(bounds.minX) + std::fabs(bounds.maxX)) + 1e-5f;
    // The z comparison is uneven on purpose. A point exactly at maxZ has no vertex strictly above
    // it, so no edge straddles its row; at minZ some edge can, so that row has to be tested. No
    // margin is needed in z because the crossing test compares the same z values without computing
    // anything from them.
    const bool outside = pos[2] < bounds.minZ || pos[2] >= bounds.maxZ || pos[0] < bounds.minX - margin || pos[0] > bounds.maxX + margin;
    // Adding a scalar to a zero vector copies it into all four lanes.
    const EdgeLanes zero = {};
    const EdgeLanes one = zero + 1.0f;
    const EdgeLanes ptx = zero + pos[0], ptz = zero + pos[2];
    if (!outside)
    {
        // The even-odd crossing test, an edge per lane: lane e pairs vertex e + 1 (the test's i)
        // with vertex e (its j). Lanes past the last edge have both ends at vertex 0 and straddle
        // nothing; the crossing's x is computed as there, where the edge straddles the row.
        int crossings = 0;
        // The loop runs over all lanes whatever the vertex count, so it relies on the rows being
        // filled with vertex 0 after the last vertex. That same filling closes the polygon: lane
        // nv - 1 pairs the last vertex with vertex 0.
        for (int g = 0; g < DT_NAV_POLY_EDGE_LANES; g += kLanes)
        {
            const EdgeLanes xj = LoadLanes(&xs[g]), xi = LoadLanes(&xs[g + 1]);
            const EdgeLanes zj = LoadLanes(&zs[g]), zi = LoadLanes(&zs[g + 1]);
            const EdgeMask straddles = (zi > ptz) != (zj > ptz);
            // A level edge has zj - zi = 0. Dividing by one in lanes that do not straddle avoids
            // the division by zero, and the mask below throws their result away.
            const EdgeLanes span = straddles ? zj - zi : one;
            const EdgeLanes xcross = (xj - xi) * (ptz - zi) / span + xi;
            const EdgeMask crosses = straddles & (ptx < xcross);
            for (int k = 0; k < kLanes; ++k)
                crossings += crosses[k] != 0;
        }
        // An odd number of crossings means that the point is inside in xz. It is then its own
        // answer, with its own y; putting it on the surface is left to closestPointOnResolvedPoly.
        if (crossings & 1)
        {
            Copy(closest, pos);
            return;
        }
    }

    // For each edge, the squared xz distance and the parameter along the edge (0 at its first
    // vertex, 1 at its second) where that distance is reached.
    float dist[DT_NAV_POLY_EDGE_LANES], at[DT_NAV_POLY_EDGE_LANES];
    for (int g = 0; g < DT_NAV_POLY_EDGE_LANES; g += kLanes)
    {
        const EdgeLanes px = LoadLanes(&xs[g]), qx = LoadLanes(&xs[g + 1]);
        const EdgeLanes pz = LoadLanes(&zs[g]), qz = LoadLanes(&zs[g + 1]);
        const EdgeLanes pqx = qx - px;
        const EdgeLanes pqz = qz - pz;
        const EdgeLanes dx = ptx - px;
        const EdgeLanes dz = ptz - pz;
        const EdgeLanes d = pqx * pqx + pqz * pqz;
        EdgeLanes t = pqx * dx + pqz * dz;
        // An edge of zero length has d = 0 and a dot product of 0, so t stays 0 and the edge is
        // measured at its first vertex. The inner select puts one under the division in such
        // lanes, so nothing is divided by zero.
        const EdgeMask positive = d > zero;
        t = positive ? t / (positive ? d : one) : t;
        // Clamping keeps the nearest point on the edge itself rather than on the line through it.
        t = t < zero ? zero : t;
        t = t > one ? one : t;
        const EdgeLanes ex = px + t * pqx - ptx;
        const EdgeLanes ez = pz + t * pqz - ptz;
        const EdgeLanes dd = ex * ex + ez * ez;
        memcpy(&dist[g], &dd, sizeof(dd));
        memcpy(&at[g], &t, sizeof(t));
    }
    // Only the first nv entries are compared; the strict test keeps the lower edge number on a
    // tie.
    int imin = 0;
    float dmin = dist[0];
    for (int j = 1; j < nv; ++j)
    {
        const bool nearer = dist[j] < dmin;
        dmin = nearer ? dist[j] : dmin;
        imin = nearer ? j : imin;
    }
    const float* verts = tile->verts;
    // The edge is chosen in xz alone, but the point is interpolated between the tile's own
    // vertices, so its y follows the edge. The last edge wraps round: with five vertices and imin
    // = 4 it runs from vertex 4 to vertex 0.
    Lerp(closest, &verts[poly->verts[imin] * 3], &verts[poly->verts[imin + 1 < nv ? imin + 1 : 0] * 3], at[imin]);
}

// Height of the detail surface of polygon ip under pos, found by trying the polygon's detail
// triangles in order. An ordinary tile answers with the first triangle hit; a tile flagged for a
// height mesh has all of them tried and answers with the highest. The height is written only on
// success.
dtNavStatus DetailHeightOf(const dtNavTile* tile, const dtNavPoly* poly, uint32_t ip, const float* pos, float* height)
{
    const dtNavPolyDetail* pd = &tile->detailMeshes[ip];
    const bool highest = (tile->header->flags & DT_TILE_FLAG_HEIGHT_MESH) != 0;
    bool found = false;
    float best = -kLargestFloat;
    for (int j = 0; j < pd->triCount; ++j)
    {
        const dtNavDetailTri& t = tile->detailTris[pd->triBase + j];
        const float* v[3];
        for (int k = 0; k < 3; ++k)
        {
            // Triangle corners number the polygon's own vertices first and its extra detail
            // vertices after them. With vertCount 5 and vertBase 40, corner 3 is the polygon's
            // fourth vertex and corner 7 is detail vertex 40 + (7 - 5) = 42.
            if (t.v[k] < poly->vertCount)
                v[k] = &tile->verts[poly->verts[t.v[k]] * 3];
            else
                v[k] = &tile->detailVerts[(pd->vertBase + (t.v[k] - poly->vertCount)) * 3];
        }
        float h;
        if (!HeightOnTriangle(pos, v[0], v[1], v[2], h))
            continue;
        if (!highest)
        {
            *height = h;
            return DT_NAV_SUCCESS;
        }
        if (!found || h > best)
            best = h;
        found = true;
    }
    // The reference may be perfectly good here: the failure also means that pos lies over none of
    // the triangles, or that there are none. closestPointOnResolvedPoly relies on this to fall
    // back.
    if (!found)
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    *height = best;
    return DT_NAV_SUCCESS;
}
} // namespace

// Uses the tile's bounding volume tree when it has one, and otherwise computes a box for each
// polygon in turn. The tree compares quantised boxes that are rounded outwards, so it can report a
// polygon just outside the query box which the plain scan would leave out; callers must treat the
// result as candidates. A true result means that the visitor did not stop the walk.
template<class Visit>
bool dtNavQuery::visitPolysInTileBox(const dtNavTile* tile, const float* qmin, const float* qmax, const dtNavFilter* filter, Visit& visit) const
{
    const dtNavPolyRef base = m_Mesh->getPolyRefBase(tile);
    const dtNavTileHeader* h = tile->header;
    if (tile->bvTree != nullptr)
    {
        const float* tbmin = h->bmin;
        const float* tbmax = h->bmax;
        // Clamping the box into the tile below would turn a box above or below it into a slice
        // of its top or bottom.
        if (!OverlapBounds(qmin, qmax, tbmin, tbmax))
            return true;
        // The tree is a flat array in depth-first order, walked with an index and no stack.
        int i = 0;
        const int end = h->bvNodeCount;
        const float qfac = h->bvQuantFactor;
        float lo[3], hi[3];
        for (int k = 0; k < 3; ++k)
        {
            // The box is cut to the tile's bounds and made relative to their minimum, then scaled
            // to the units of the tree's nodes.
            lo[k] = Clamp(Clamp(qmin[k], tbmin[k], tbmax[k]) - tbmin[k], 0.0f, 1e30f) * qfac;
            hi[k] = Clamp(Clamp(qmax[k], tbmin[k], tbmax[k]) - tbmin[k], 0.0f, 1e30f) * qfac;
        }
        uint16_t bmin[3], bmax[3];
        for (int k = 0; k < 3; ++k)
        {
            // The minimum is rounded down to an even number and the maximum up to an odd one, so
            // rounding can only widen the box: 7.6 becomes 6 and 10.3 becomes 11. The clamp to
            // 65535 keeps the values within 16 bits.
            bmin[k] = static_cast<uint16_t>(static_cast<uint32_t>(Clamp(lo[k], 0.0f, 65535.0f)) & 0xFFFEu);
            bmax[k] = static_cast<uint16_t>(static_cast<uint32_t>(Clamp(hi[k] + 1.0f, 0.0f, 65535.0f)) | 1u);
        }
        while (i < end)
        {
            const dtNavBVNode* node = &tile->bvTree[i];
            const bool overlap = OverlapQuantBounds(bmin, bmax, node->bmin, node->bmax);
            // A leaf holds its polygon's index, zero or more. An inner node holds the negated
            // number of entries to skip to get past its subtree.
            const bool isLeaf = node->i >= 0;
            if (isLeaf && overlap && filter->passes(&tile->polys[node->i]))
            {
                // The base reference carries the tile's part and leaves the polygon index bits
                // clear, so or-ing in the index gives the full reference.
                if (!visit(base | static_cast<dtNavPolyRef>(node->i)))
                    return false;
            }
            // An inner node that overlaps is followed by its first child, hence the step of one.
            // One that misses jumps over its subtree: at index 10 with i = -5 the walk goes on at
            // 15. Since i is negative there, the step is at least one and the loop always
            // advances.
            if (overlap || isLeaf)
                i++;
            else
                i += -node->i;
        }
        return true;
    }
    for (int i = 0; i < h->polyCount; ++i)
    {
        const dtNavPoly* p = &tile->polys[i];
        // Off-mesh polygons are left out before their vertices are looked at, so the two masks are
        // all that remains to be checked.
        if (p->type() == DT_POLYTYPE_OFFMESH || !filter->passesMasks(p))
            continue;
        // This box comes from the polygon's own vertices; detail vertices that rise above or dip
        // below them do not widen it.
        float bmin[3], bmax[3];
        Copy(bmin, &tile->verts[p->verts[0] * 3]);
        Copy(bmax, bmin);
        for (int j = 1; j < p->vertCount; ++j)
        {
            const float* v = &tile->verts[p->verts[j] * 3];
            for (int k = 0; k < 3; ++k)
            {
                bmin[k] = Min(bmin[k], v[k]);
                bmax[k] = Max(bmax[k], v[k]);
            }
        }
        if (!OverlapBounds(qmin, qmax, bmin, bmax))
            continue;
        if (!visit(base | static_cast<dtNavPolyRef>(i)))
            return false;
    }
    return true;
}

// Chooses between walking the grid cells under the box and walking all tile slots, whichever is
// bounded better. The two give different visiting orders, row by row against slot by slot, so a
// visitor that stops early may see other polygons once the box grows past the threshold.
template<class Visit>
bool dtNavQuery::visitPolysInBox(const float* bmin, const float* bmax, const dtNavFilter* filter, Visit& visit) const
{
    // Both corners are turned into inclusive cell coordinates, so a box within a single tile gives
    // one cell.
    int minx, miny, maxx, maxy;
    m_Mesh->tileCoordOf(bmin, minx, miny);
    m_Mesh->tileCoordOf(bmax, maxx, maxy);
    // A box covering more cells than there are tiles visits each tile's cell at most once anyway;
    // bound the walk by the tile count so that a huge box stays cheap.
    const int64_t cells = (static_cast<int64_t>(maxx) - minx + 1) * (static_cast<int64_t>(maxy) - miny + 1);
    // With 100 tile slots the limit is 464 cells: a box of 21 by 21 cells (441) is walked by cell,
    // one of 22 by 22 (484) by slot. The count is taken in 64 bits because the product of two int
    // spans can exceed an int.
    if (cells > static_cast<int64_t>(m_Mesh->tileCapacity()) * 4 + 64)
    {
        for (int i = 0; i < m_Mesh->tileCapacity(); ++i)
        {
            const dtNavTile* tile = m_Mesh->getTile(i);
            // A slot without a header holds no tile. The coordinate test keeps this walk to the
            // same range of cells as the loops below.
            if (tile->header == nullptr || tile->header->x < minx || tile->header->x > maxx || tile->header->y < miny || tile->header->y > maxy)
                continue;
            if (!visitPolysInTileBox(tile, bmin, bmax, filter, visit))
                return false;
        }
        return true;
    }
    dtNavTile* tiles[kMaxTilesInCell];
    for (int y = miny; y <= maxy; ++y)
    {
        for (int x = minx; x <= maxx; ++x)
        {
            const int n = m_Mesh->tilesAt(x, y, tiles, kMaxTilesInCell);
            for (int j = 0; j < n; ++j)
                if (!visitPolysInTileBox(tiles[j], bmin, bmax, filter, visit))
                    return false;
        }
    }
    return true;
}

// Extents are half sizes: the box reaches from center - extents to center + extents. Polygons come
// in visiting order, not sorted by distance, so a full array does not hold the nearest ones.
dtNavStatus dtNavQuery::queryPolygons(const float* center, const float* extents, const dtNavFilter* filter, dtNavPolyRef* polys, int* polyCount, int maxPolys) const
{
    *polyCount = 0;
    if (m_Mesh == nullptr || filter == nullptr || maxPolys < 0)
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    float bmin[3], bmax[3];
    Sub(bmin, center, extents);
    Add(bmax, center, extents);
    int count = 0;
    auto collect = [&](dtNavPolyRef ref) {
        // The visit stops only when a polygon arrives with no room left. With maxPolys = 4,
        // exactly four matches give plain success, and a fifth adds DT_NAV_BUFFER_TOO_SMALL. A
        // maximum of 0 thus tells whether the box holds anything.
        if (count >= maxPolys)
            return false;
        polys[count++] = ref;
        return true;
    };
    const bool complete = visitPolysInBox(bmin, bmax, filter, collect);
    *polyCount = count;
    return complete ? DT_NAV_SUCCESS : DT_NAV_SUCCESS | DT_NAV_BUFFER_TOO_SMALL;
}

// Visits the candidates in the box and keeps the one whose closest point is nearest to center in
// 3D. Finding nothing is still a success, with a reference of 0 and nearestPt left as it was, so
// callers must check the reference. The point itself may lie outside the box, since only the
// polygon's bounds are tested against it.
dtNavStatus dtNavQuery::findNearestPoly(const float* center, const float* extents, const dtNavFilter* filter, dtNavPolyRef* nearestRef, float* nearestPt) const
{
    *nearestRef = 0;
    if (m_Mesh == nullptr || filter == nullptr)
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    float bmin[3], bmax[3];
    Sub(bmin, center, extents);
    Add(bmax, center, extents);
    // Every polygon the box holds is weighed, however many: a box over a fine mesh may hold
    // thousands, and the nearest may be any of them.
    dtNavPolyRef nearest = 0;
    // Starting from the largest float lets the first polygon measured win; after that the strict
    // comparison keeps the earlier one on a tie.
    float nearestDist = kLargestFloat;
    float nearestPoint[3] = { 0, 0, 0 };
    auto weigh = [&](dtNavPolyRef ref) {
        float closest[3];
        // Returning true passes over a polygon that could not be measured and keeps the walk
        // going.
        if (dtNavStatusFailed(closestPointOnPoly(ref, center, closest)))
            return true;
        const float d = DistSqr(center, closest);
        if (d < nearestDist)
        {
            Copy(nearestPoint, closest);
            nearestDist = d;
            nearest = ref;
        }
        return true;
    };
    visitPolysInBox(bmin, bmax, filter, weigh);
    *nearestRef = nearest;
    if (nearest != 0 && nearestPt != nullptr)
        Copy(nearestPt, nearestPoint);
    return DT_NAV_SUCCESS;
}

// Resolves the reference, which rejects one that the mesh does not accept, and leaves the geometry
// to closestPointOnResolvedPoly. On failure closest is not written.
dtNavStatus dtNavQuery::closestPointOnPoly(dtNavPolyRef ref, const float* pos, float* closest) const
{
    const dtNavTile* tile;
    const dtNavPoly* poly;
    if (m_Mesh == nullptr || dtNavStatusFailed(m_Mesh->resolveRef(ref, &tile, &poly)))
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    closestPointOnResolvedPoly(ref, tile, poly, pos, closest);
    return DT_NAV_SUCCESS;
}

// Works in two steps: ClosestPointOnBoundary fixes x and z, then the height is looked up at that
// new point and not at pos. ref, tile and poly must belong together, as nothing is checked again
// here.
void dtNavQuery::closestPointOnResolvedPoly(dtNavPolyRef ref, const dtNavTile* tile, const dtNavPoly* poly, const float* pos, float* closest) const
{
    // An off-mesh polygon answers with one of its two end points, not with a point between them.
    // At equal distance the second end is taken.
    if (poly->type() == DT_POLYTYPE_OFFMESH)
    {
        const float* v0 = &tile->verts[poly->verts[0] * 3];
        const float* v1 = &tile->verts[poly->verts[1] * 3];
        Copy(closest, DistSqr(pos, v0) < DistSqr(pos, v1) ? v0 : v1);
        return;
    }
    const uint32_t ip = m_Mesh->decodePolyIndex(ref);
    const dtNavPolyBounds& bounds = tile->polyBounds[ip];
    ClosestPointOnBoundary(tile, poly, bounds, pos, closest);
    // A level polygon (every vertex and detail vertex at one height, and detail triangles to hit)
    // answers that height whichever triangle the point falls on: the triangles need not be tried.
    if (m_HeightQuery == nullptr && bounds.level)
    {
        // This shortcut holds only without a height query, since an installed one may answer a
        // height other than the detail mesh's.
        closest[1] = bounds.levelHeight;
        return;
    }
    // An installed height query takes the place of the detail triangles altogether; they are not
    // tried after it fails.
    float h;
    const dtNavStatus status = m_HeightQuery != nullptr ? m_HeightQuery->getHeight(ref, closest, &h) : DetailHeightOf(tile, poly, ip, closest, &h);
    // The comparison is exact, so a success carrying detail bits is not taken. On height mesh
    // tiles the flat fan of the polygon then serves as a fallback. If that fails too, y stays as
    // the first step left it: the caller's own y for a point inside, the edge's y for one outside.
    if (status == DT_NAV_SUCCESS)
        closest[1] = h;
    else if ((tile->header->flags & DT_TILE_FLAG_HEIGHT_MESH) && fanHeight(tile, poly, closest, h))
        closest[1] = h;
}

// Measures from the search's end position to the closest point of the polygon, which for an
// off-mesh polygon is its nearer end. m_EndPos must have been set by the search first.
float dtNavQuery::heuristic(dtNavPolyRef ref, const dtNavTile* tile, const dtNavPoly* poly) const
{
    // Just below the true distance so that it never overestimates.
    const float kHeuristicScale = 0.999f;
    float closest[3];
    closestPointOnResolvedPoly(ref, tile, poly, m_EndPos, closest);
    return Dist(m_EndPos, closest) * kHeuristicScale;
}

// Differs from closestPointOnPoly in that no surface height is looked up: a point inside the
// polygon in xz comes back unchanged, y included, and one outside gets the y of the edge it was
// moved to.
dtNavStatus dtNavQuery::closestPointOnPolyBoundary(dtNavPolyRef ref, const float* pos, float* closest) const
{
    const dtNavTile* tile;
    const dtNavPoly* poly;
    if (m_Mesh == nullptr || dtNavStatusFailed(m_Mesh->resolveRef(ref, &tile, &poly)))
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    ClosestPointOnBoundary(tile, poly, tile->polyBounds[m_Mesh->decodePolyIndex(ref)], pos, closest);
    return DT_NAV_SUCCESS;
}

// Leaves height unset when pos lies over no detail triangle. Unlike closestPointOnPoly it does not
// move pos onto the polygon first, so the caller should pass a point that is over it.
dtNavStatus dtNavQuery::polyHeight(dtNavPolyRef ref, const float* pos, float* height) const
{
    const dtNavTile* tile;
    const dtNavPoly* poly;
    if (m_Mesh == nullptr || dtNavStatusFailed(m_Mesh->resolveRef(ref, &tile, &poly)))
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    if (poly->type() == DT_POLYTYPE_OFFMESH)
    {
        const float* v0 = &tile->verts[poly->verts[0] * 3];
        const float* v1 = &tile->verts[poly->verts[1] * 3];
        const float d0 = Dist(pos, v0);
        const float d1 = Dist(pos, v1);
        // The height is blended by the distances to the two ends. With ends at heights 2 and 6,
        // and pos 1 away from the first and 3 from the second, it is 2 + 4 * 1 / 4 = 3. A sum of
        // zero means that both ends coincide with pos, and the first end's height is used without
        // dividing.
        const float sum = d0 + d1;
        *height = sum > 0.0f ? v0[1] + (v1[1] - v0[1]) * d0 / sum : v0[1];
        return DT_NAV_SUCCESS;
    }
    if (m_HeightQuery != nullptr)
        return m_HeightQuery->getHeight(ref, pos, height);
    return DetailHeightOf(tile, poly, m_Mesh->decodePolyIndex(ref), pos, height);
}

// Reads the mesh's own detail triangles even when a height query is installed, and refuses
// off-mesh polygons, for which polyHeight blends the ends instead.
dtNavStatus dtNavQuery::detailHeight(dtNavPolyRef ref, const float* pos, float* height) const
{
    const dtNavTile* tile;
    const dtNavPoly* poly;
    if (m_Mesh == nullptr || dtNavStatusFailed(m_Mesh->resolveRef(ref, &tile, &poly)) || poly->type() == DT_POLYTYPE_OFFMESH)
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    return DetailHeightOf(tile, poly, m_Mesh->decodePolyIndex(ref), pos, height);
}

// Splits the polygon into triangles around vertex 0 and takes the first one under pos. Five
// vertices give (0,1,2), (0,2,3) and (0,3,4), which cover a convex polygon completely.
bool dtNavQuery::fanHeight(const dtNavTile* tile, const dtNavPoly* poly, const float* pos, float& height) const
{
    const float* v0 = &tile->verts[poly->verts[0] * 3];
    for (int i = 2; i < poly->vertCount; ++i)
    {
        const float* va = &tile->verts[poly->verts[i - 1] * 3];
        const float* vb = &tile->verts[poly->verts[i] * 3];
        if (HeightOnTriangle(pos, v0, va, vb, height))
            return true;
    }
    return false;
}

// Walks from polygon to polygon: the whole ray is clipped against the current one, and the edge it
// leaves by is searched for a passable neighbour. On reaching the end, t is the largest float; at
// a wall it is the fraction of the ray covered, with hitNormal and, if asked for, hitPos set.
// hitPos is not written otherwise, so check t first. The filter is applied to the polygons
// entered, not to startRef. path, pathCount and hitPos may be null.
dtNavStatus dtNavQuery::raycast(dtNavPolyRef startRef, const float* startPos, const float* endPos, const dtNavFilter* filter, float* t, float* hitNormal, float* hitPos, dtNavPolyRef* path, int* pathCount, int maxPath) const
{
    *t = 0.0f;
    if (pathCount != nullptr)
        *pathCount = 0;
    Set(hitNormal, 0, 0, 0);
    if (m_Mesh == nullptr || !m_Mesh->isValidRef(startRef))
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;

    dtNavStatus details = 0;
    int n = 0;
    dtNavPolyRef curRef = startRef;
    float verts[DT_NAV_VERTS_PER_POLY * 3];
    // Every step leaves through an edge further along the ray; the bound only guards against a
    // degenerate mesh sending the walk around in a circle.
    for (int guard = 0; curRef != 0 && guard < 65536; ++guard)
    {
        const dtNavTile* tile;
        const dtNavPoly* poly;
        m_Mesh->resolveRefUnchecked(curRef, &tile, &poly);
        const int nv = PolyVerts(tile, poly, verts);

        float tmin, tmax;
        int segMin, segMax;
        // Clipping the full ray each time, and not just the part left over, keeps the parameters
        // of all polygons on the same 0..1 scale.
        const bool clipped = ClipSegmentByPolygon2D(startPos, endPos, verts, nv, tmin, tmax, segMin, segMax);
        if (!clipped && segMax != -1)
            break;
        // t only ever grows, so a slightly smaller exit caused by rounding at a shared edge cannot
        // pull it back.
        if (tmax > *t)
            *t = tmax;
        if (path != nullptr)
        {
            // A full path array does not stop the ray: the first maxPath polygons are kept, and t
            // and the hit are still worked out.
            if (n < maxPath)
                path[n++] = curRef;
            else
                details |= DT_NAV_BUFFER_TOO_SMALL;
        }

        // The ray has no exit edge here, so it ends without meeting a wall. The huge t marks this
        // and must not be used as a fraction.
        if (segMax == -1)
        {
            *t = kLargestFloat;
            break;
        }

        dtNavPolyRef nextRef = 0;
        for (uint32_t i = poly->firstLink; i != DT_NAV_NULL_LINK; i = tile->links[i].next)
        {
            const dtNavLink* link = &tile->links[i];
            // Only links on the edge the ray leaves by matter. An edge may have several, each
            // covering a part of it.
            if (link->edge != segMax)
                continue;
            const dtNavTile* nextTile;
            const dtNavPoly* nextPoly;
            m_Mesh->resolveRefUnchecked(link->ref, &nextTile, &nextPoly);
            if (nextPoly->type() == DT_POLYTYPE_OFFMESH || !filter->passesMasks(nextPoly))
                continue;
            // Such a link covers the whole edge, so the position of the crossing need not be
            // checked.
            if (link->side == 0xFF || (link->bmin == 0 && link->bmax == 255))
            {
                nextRef = link->ref;
                break;
            }
            const float* left = &verts[link->edge * 3];
            const float* right = &verts[((link->edge + 1) % nv) * 3];
            const float s = 1.0f / 255.0f;
            int axis;
            // The side tells which axis the shared border runs along: z for sides 0 and 4, x for 2
            // and 6. The span is compared on that axis alone.
            if (link->side == 0 || link->side == 4)
                axis = 2;
            else if (link->side == 2 || link->side == 6)
                axis = 0;
            else
                continue;
            // Turns the link's span from 255ths of the edge into world coordinates. On an edge
            // from z = 0 to z = 10, bmin 51 and bmax 102 give 2 to 4, so a ray leaving at z = 3
            // goes through this link and one leaving at z = 5 does not.
            float lmin = left[axis] + (right[axis] - left[axis]) * (link->bmin * s);
            float lmax = left[axis] + (right[axis] - left[axis]) * (link->bmax * s);
            // The edge may run towards smaller coordinates, which turns the span round; the test
            // below needs it in order.
            if (lmin > lmax)
            {
                const float tmp = lmin;
                lmin = lmax;
                lmax = tmp;
            }
            // Uses this polygon's own exit parameter, since t may hold a slightly larger one from
            // an earlier polygon.
            const float c = startPos[axis] + (endPos[axis] - startPos[axis]) * tmax;
            if (c >= lmin && c <= lmax)
            {
                nextRef = link->ref;
                break;
            }
        }

        // Nothing passable lies behind the exit edge at this point, so that edge is the wall.
        if (nextRef == 0)
        {
            const float* va = &verts[segMax * 3];
            const float* vb = &verts[((segMax + 1) % nv) * 3];
            const float dx = vb[0] - va[0];
            const float dz = vb[2] - va[2];
            // The normal is the edge turned by a quarter in xz: an edge running along +z gives +x.
            // It has no y part, however steep the edge is.
            hitNormal[0] = dz;
            hitNormal[1] = 0.0f;
            hitNormal[2] = -dx;
            Normalize(hitNormal);
            if (hitPos != nullptr)
            {
                float dir[3];
                Sub(dir, endPos, startPos);
                // The ray gives x and z, while y is taken from the wall edge, as the ray's own
                // height need not follow the surface.
                Mad(hitPos, startPos, dir, *t);
                const float edgeLen = std::sqrt(dx * dx + dz * dz);
                if (edgeLen > 0.0f)
                {
                    // proj is the distance along the edge in xz. On an edge 4 long that rises from
                    // 1 to 3, a hit 1 along it gets the height 1 + 2 * 1 / 4 = 1.5.
                    const float proj = ((hitPos[0] - va[0]) * dx + (hitPos[2] - va[2]) * dz) / edgeLen;
                    hitPos[1] = va[1] + (vb[1] - va[1]) * proj / edgeLen;
                }
                else
                    hitPos[1] = va[1];
            }
            break;
        }
        curRef = nextRef;
    }
    if (pathCount != nullptr)
        *pathCount = n;
    return DT_NAV_SUCCESS | details;
}

// A raycast that also adds up the travel cost and names what stopped it. It differs from raycast:
// t is 1 when the end is reached, and the filter is applied to startRef as well. blockingFlags
// holds the flags of a polygon the filter refused, and is 0 both at an edge without a neighbour
// and at the end. When the call fails, none of the outputs are written.
dtNavStatus dtNavQuery::raycastWithCost(dtNavPolyRef startRef, const float* startPos, const float* endPos, const dtNavFilter* filter, float* t, float* hitNormal, uint32_t* blockingFlags, float* cost) const
{
    if (m_Mesh == nullptr || !m_Mesh->isValidRef(startRef))
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    *t = 0.0f;
    *cost = 0.0f;
    *blockingFlags = 0;
    Set(hitNormal, 0, 0, 0);
    const float dx = endPos[0] - startPos[0];
    const float dz = endPos[2] - startPos[2];
    const float lenSqr = dx * dx + dz * dz;
    const float len = std::sqrt(lenSqr);

    dtNavPolyRef curRef = startRef;
    // Every step enters a new polygon further along the ray; the bound only guards against a
    // degenerate mesh sending the walk around in a circle.
    for (int guard = 0; curRef != 0 && guard < 65536; ++guard)
    {
        const dtNavTile* tile;
        const dtNavPoly* poly;
        m_Mesh->resolveRefUnchecked(curRef, &tile, &poly);
        // The check comes on entering a polygon, after t and hitNormal were set for the edge
        // leading into it, so they already describe the hit.
        if (!filter->passes(poly))
        {
            *blockingFlags = poly->flags;
            break;
        }
        float verts[DT_NAV_VERTS_PER_POLY * 3];
        const int nv = poly->vertCount;
        // With the vertices relative to the start, the ray begins at the origin, and the cross and
        // dot products below need no further offsets.
        for (int k = 0; k < nv; ++k)
            Sub(&verts[k * 3], &tile->verts[poly->verts[k] * 3], startPos);

        float best = 1.0f;
        int bestEdge = -1;
        dtNavPolyRef bestNei = 0;
        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            const float* vj = &verts[j * 3];
            const float* vi = &verts[i * 3];
            // sj and si tell on which side of the ray's line the edge's two ends lie, scaled by
            // the ray's length in xz.
            const float sj = dx * vj[2] - dz * vj[0];
            const float si = dx * vi[2] - dz * vi[0];
            // Takes only edges that cross the line in the leaving direction, from the positive to
            // the negative side. One end may lie on the line, but the other must be clear of it by
            // more than 0.0001, which skips edges running along the ray and keeps sj - si above
            // zero for the division below. A ray with no length in xz has zeros everywhere, finds
            // no edge and so never divides by lenSqr.
            if (!((sj > 0.0001f && si <= 0.0f) || (sj >= 0.0f && si < -0.0001f)))
                continue;
            const float dotI = vi[0] * dx + vi[2] * dz;
            const float dotJ = vj[0] * dx + vj[2] * dz;
            // Interpolates the distance along the ray to the point where the edge crosses its
            // line. With sj = 2, si = -2, dotJ = 6, dotI = 10 and lenSqr = 16 it is (20 + 12) / 4
            // / 16 = 0.5.
            const float param = (sj * dotI - si * dotJ) / (sj - si) / lenSqr;
            // A ray through a vertex leaves by two edges at the same parameter. On such a tie an
            // edge with no neighbour gives way to the other one, so the ray is not stopped by a
            // corner it could pass.
            if (param < best || (param == best && bestNei == 0))
            {
                dtNavPolyRef nei = 0;
                for (uint32_t l = poly->firstLink; l != DT_NAV_NULL_LINK; l = tile->links[l].next)
                {
                    if (tile->links[l].edge == j)
                    {
                        nei = tile->links[l].ref;
                        break;
                    }
                }
                best = param;
                bestEdge = j;
                bestNei = nei;
                // The same quarter turn as in raycast, still as long as the edge; it is normalised
                // once, after the walk.
                hitNormal[0] = vi[2] - vj[2];
                hitNormal[1] = 0.0f;
                hitNormal[2] = vj[0] - vi[0];
            }
        }
        // Without a leaving edge before the end, the rest of the ray lies in this polygon. The
        // cost grows by the xz length covered times the area's cost: from 0.2 to 0.5 of a ray 10
        // long at area cost 2 it is 6.
        const float exitParam = bestEdge == -1 ? 1.0f : best;
        *cost += (exitParam - *t) * len * filter->areaCost(poly->area());
        // An exit this close to the end counts as arrival, so a wall or a refused polygon right at
        // the target is not reported.
        if (exitParam > 0.9999f)
        {
            *t = 1.0f;
            Set(hitNormal, 0, 0, 0);
            return DT_NAV_SUCCESS;
        }
        *t = Max(0.0f, exitParam);
        // Is 0 when the edge has no neighbour, which ends the loop with blockingFlags still 0.
        curRef = bestNei;
    }
    Normalize(hitNormal);
    return DT_NAV_SUCCESS;
}

// Moves from startPos towards endPos without leaving the passable surface. Polygons are explored
// breadth first from startRef, until one contains endPos or none are left; then the edge point
// closest to endPos in xz is the result. visited gets the chain of polygons from the start to the
// one holding the result. The call clears the small pool, so nodes taken from it earlier no longer
// count.
dtNavStatus dtNavQuery::slideAlongSurface(dtNavPolyRef startRef, const float* startPos, const float* endPos, const dtNavFilter* filter, float* resultPos, dtNavPolyRef* visited, int* visitedCount, int maxVisited)
{
    *visitedCount = 0;
    if (m_Mesh == nullptr || m_SmallPool == nullptr || !m_Mesh->isValidRef(startRef))
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;

    dtSearchNode* stack[kLocalStackSize];
    int nstack = 0;
    m_SmallPool->clear();
    dtSearchNode* startNode = m_SmallPool->acquire(startRef);
    // Plain assignment also leaves the parent index at 0, which ends the walk back along the
    // parents later on.
    startNode->flagsAndParent = DT_NODE_CLOSED;
    stack[nstack++] = startNode;

    float bestPos[3];
    float bestDist = kLargestFloat;
    dtSearchNode* bestNode = startNode;
    Copy(bestPos, startPos);

    float searchPos[3];
    // Only edges touching a circle around the middle of the move are crossed. For a move of 4 its
    // radius is 2.001; the small addition keeps the circle from shrinking to nothing when start
    // and end coincide.
    Lerp(searchPos, startPos, endPos, 0.5f);
    const float searchRadSqr = (Dist(startPos, endPos) / 2.0f + 0.001f) * (Dist(startPos, endPos) / 2.0f + 0.001f);

    float verts[DT_NAV_VERTS_PER_POLY * 3];
    while (nstack > 0)
    {
        // Despite its name the array is a queue: the oldest entry is taken and the rest shift
        // down, which makes the search breadth first.
        dtSearchNode* cur = stack[0];
        for (int i = 0; i < nstack - 1; ++i)
            stack[i] = stack[i + 1];
        nstack--;

        const dtNavTile* tile;
        const dtNavPoly* poly;
        m_Mesh->resolveRefUnchecked(cur->id, &tile, &poly);
        const int nv = PolyVerts(tile, poly, verts);
        // The test is in xz only, and the result takes endPos as it is, height included; the
        // caller has to put it on the surface if that matters.
        if (PointInPolygon2D(endPos, verts, nv))
        {
            bestNode = cur;
            Copy(bestPos, endPos);
            break;
        }

        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            dtNavPolyRef neis[kMaxSlideNeighbours];
            int nneis = 0;
            // An edge on the tile's border may face several polygons, found through its links.
            // Inside the tile, neis holds the neighbour's index plus one, with 0 for a wall: a
            // value of 8 means polygon 7.
            if (poly->neis[j] & DT_NAV_EXT_LINK)
            {
                for (uint32_t k = poly->firstLink; k != DT_NAV_NULL_LINK; k = tile->links[k].next)
                {
                    const dtNavLink* link = &tile->links[k];
                    if (link->edge != j || link->ref == 0)
                        continue;
                    const dtNavTile* neiTile;
                    const dtNavPoly* neiPoly;
                    m_Mesh->resolveRefUnchecked(link->ref, &neiTile, &neiPoly);
                    if (filter->passes(neiPoly) && nneis < kMaxSlideNeighbours)
                        neis[nneis++] = link->ref;
                }
            }
            else if (poly->neis[j] != 0)
            {
                const dtNavPolyRef ref = m_Mesh->getPolyRefBase(tile) | static_cast<dtNavPolyRef>(poly->neis[j] - 1);
                if (filter->passes(&tile->polys[poly->neis[j] - 1]))
                    neis[nneis++] = ref;
            }

            const float* vj = &verts[j * 3];
            const float* vi = &verts[i * 3];
            float tseg;
            const float distSqr = DistPtSegSqr2D(endPos, vj, vi, tseg);
            // All edges compete, passable ones too, so if a neighbour cannot be explored the
            // result still rests on the shared edge. The strict test keeps the polygon found first
            // when the neighbour measures the same edge again.
            if (distSqr < bestDist)
            {
                Lerp(bestPos, vj, vi, tseg);
                bestDist = distSqr;
                bestNode = cur;
            }
            for (int k = 0; k < nneis; ++k)
            {
                dtSearchNode* neighbourNode = m_SmallPool->acquire(neis[k]);
                // Null means that the pool has no node left. Closed means that the polygon was
                // queued before, as nodes are closed when queued and not when taken out.
                if (neighbourNode == nullptr || neighbourNode->isClosed())
                    continue;
                float tc;
                if (DistPtSegSqr2D(searchPos, vj, vi, tc) > searchRadSqr)
                    continue;
                // The node is not yet closed at this point, so another polygon may still queue it
                // once there is room.
                if (nstack >= kLocalStackSize)
                    continue;
                // The flags must be set before the parent: both share one word, and this
                // assignment would wipe out a parent set earlier.
                neighbourNode->flagsAndParent = DT_NODE_CLOSED;
                neighbourNode->setParent(m_SmallPool->indexOf(cur));
                stack[nstack++] = neighbourNode;
            }
        }
    }

    dtNavStatus details = 0;
    int length = 0;
    // The chain leads from the result back to the start, so its length must be known before it can
    // be written out in forward order.
    for (dtSearchNode* node = bestNode; node != nullptr; node = m_SmallPool->nodeAt(node->parent()))
        length++;
    if (length > maxVisited)
        details |= DT_NAV_BUFFER_TOO_SMALL;
    // Filling from the back puts the start first. If the array is too short, the far end is cut
    // off: with a length of 5 and room for 3, the polygons at 4 and 3 are skipped and the first
    // three are kept.
    int k = length - 1;
    for (dtSearchNode* node = bestNode; node != nullptr; node = m_SmallPool->nodeAt(node->parent()), --k)
    {
        if (k < maxVisited)
            visited[k] = node->id;
    }
    *visitedCount = Min(length, maxVisited);
    Copy(resultPos, bestPos);
    return DT_NAV_SUCCESS | details;
}

// Collects polygons linked to startRef whose entry portal lies within radius of center in xz,
// leaving out those that would overlap collected ones when seen from above. The result therefore
// lies flat without stacked layers. startRef comes first with parent 0 and is tested neither
// against the filter nor the radius. resultParents may be null. Like slideAlongSurface, it clears
// the small pool.
dtNavStatus dtNavQuery::localNeighbourhood(dtNavPolyRef startRef, const float* center, float radius, const dtNavFilter* filter, dtNavPolyRef* resultRefs, dtNavPolyRef* resultParents, int* resultCount, int maxResult)
{
    *resultCount = 0;
    if (m_Mesh == nullptr || m_SmallPool == nullptr || !m_Mesh->isValidRef(startRef))
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;

    dtSearchNode* stack[kLocalStackSize];
    int nstack = 0;
    m_SmallPool->clear();
    dtSearchNode* startNode = m_SmallPool->acquire(startRef);
    startNode->flagsAndParent = DT_NODE_CLOSED;
    stack[nstack++] = startNode;

    const float radiusSqr = radius * radius;
    float pa[DT_NAV_VERTS_PER_POLY * 3];
    float pb[DT_NAV_VERTS_PER_POLY * 3];
    dtNavStatus details = 0;
    int n = 0;
    // With no room even for the start polygon the call still succeeds, with a count of 0 and the
    // detail flag set.
    if (n < maxResult)
    {
        resultRefs[n] = startNode->id;
        if (resultParents != nullptr)
            resultParents[n] = 0;
        ++n;
    }
    else
        details |= DT_NAV_BUFFER_TOO_SMALL;

    while (nstack > 0)
    {
        dtSearchNode* cur = stack[0];
        for (int i = 0; i < nstack - 1; ++i)
            stack[i] = stack[i + 1];
        nstack--;

        const dtNavTile* curTile;
        const dtNavPoly* curPoly;
        m_Mesh->resolveRefUnchecked(cur->id, &curTile, &curPoly);
        for (uint32_t i = curPoly->firstLink; i != DT_NAV_NULL_LINK; i = curTile->links[i].next)
        {
            const dtNavPolyRef neighbourRef = curTile->links[i].ref;
            if (neighbourRef == 0)
                continue;
            // The node is taken before the filter and the radius are tested. A neighbour refused
            // by either uses up pool room but stays unclosed, so it may be tried again from
            // another polygon or through another portal.
            dtSearchNode* neighbourNode = m_SmallPool->acquire(neighbourRef);
            if (neighbourNode == nullptr || neighbourNode->isClosed())
                continue;
            const dtNavTile* neighbourTile;
            const dtNavPoly* neighbourPoly;
            m_Mesh->resolveRefUnchecked(neighbourRef, &neighbourTile, &neighbourPoly);
            if (neighbourPoly->type() == DT_POLYTYPE_OFFMESH || !filter->passesMasks(neighbourPoly))
                continue;
            float va[3], vb[3];
            if (dtNavStatusFailed(portalPointsOfPolys(cur->id, curPoly, curTile, neighbourRef, neighbourPoly, neighbourTile, va, vb)))
                continue;
            float tseg;
            // The distance is measured to the portal and not to the polygon behind it, so a
            // polygon counts only if the way into it is within reach.
            if (DistPtSegSqr2D(center, va, vb, tseg) > radiusSqr)
                continue;
            // Closed before the overlap test, so a polygon turned down for overlapping is not
            // tried again from elsewhere.
            neighbourNode->flagsAndParent = DT_NODE_CLOSED;
            neighbourNode->setParent(m_SmallPool->indexOf(cur));

            const int npa = PolyVerts(neighbourTile, neighbourPoly, pa);
            bool overlap = false;
            // Only polygons in the result array are compared, so a small maxResult also weakens
            // this test.
            for (int j = 0; j < n; ++j)
            {
                const dtNavPolyRef pastRef = resultRefs[j];
                bool connected = false;
                // Collected polygons that the current one links to are not tested for overlap
                // against the neighbour. The links followed here are the current polygon's, not
                // the neighbour's.
                for (uint32_t k = curPoly->firstLink; k != DT_NAV_NULL_LINK; k = curTile->links[k].next)
                {
                    if (curTile->links[k].ref == pastRef)
                    {
                        connected = true;
                        break;
                    }
                }
                if (connected)
                    continue;
                const dtNavTile* pastTile;
                const dtNavPoly* pastPoly;
                m_Mesh->resolveRefUnchecked(pastRef, &pastTile, &pastPoly);
                const int npb = PolyVerts(pastTile, pastPoly, pb);
                if (ConvexPolygonsOverlap2D(pa, npa, pb, npb))
                {
                    overlap = true;
                    break;
                }
            }
            // An overlapping polygon is neither reported nor expanded, so the search does not
            // continue through it.
            if (overlap)
                continue;
            // A full result array does not end the search; it only sets the flag, and polygons are
            // still queued.
            if (n < maxResult)
            {
                resultRefs[n] = neighbourRef;
                if (resultParents != nullptr)
                    resultParents[n] = cur->id;
                ++n;
            }
            else
                details |= DT_NAV_BUFFER_TOO_SMALL;
            // When the queue is full the polygon stays in the results, but nothing is explored
            // from it.
            if (nstack < kLocalStackSize)
                stack[nstack++] = neighbourNode;
        }
    }
    *resultCount = n;
    return DT_NAV_SUCCESS | details;
}

// With segmentRefs null only walls are written, and an edge to a neighbour the filter refuses
// counts as a wall. With segmentRefs given, portals are written too, each with its neighbour's
// reference, and pieces with nothing behind them get 0. The filter must not be null.
dtNavStatus dtNavQuery::polyWallSegments(dtNavPolyRef ref, const dtNavFilter* filter, float* segmentVerts, dtNavPolyRef* segmentRefs, int* segmentCount, int maxSegments) const
{
    *segmentCount = 0;
    const dtNavTile* tile;
    const dtNavPoly* poly;
    if (m_Mesh == nullptr || dtNavStatusFailed(m_Mesh->resolveRef(ref, &tile, &poly)))
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;

    int n = 0;
    dtNavStatus details = 0;
    const bool storePortals = segmentRefs != nullptr;
    // Writes one segment as six floats, start then end, so segmentVerts needs room for maxSegments
    // * 6. Once full, further segments only set the detail flag.
    auto output = [&](const float* vj, const float* vi, float tmin, float tmax, dtNavPolyRef segRef) {
        if (n >= maxSegments)
        {
            details |= DT_NAV_BUFFER_TOO_SMALL;
            return;
        }
        float* seg = &segmentVerts[n * 6];
        Lerp(seg, vj, vi, tmin);
        Lerp(seg + 3, vj, vi, tmax);
        if (storePortals)
            segmentRefs[n] = segRef;
        n++;
    };

    // Links plus the two sentinels.
    SegInterval ints[kMaxIntervals + 2];
    for (int i = 0, j = poly->vertCount - 1; i < poly->vertCount; j = i++)
    {
        const float* vj = &tile->verts[poly->verts[j] * 3];
        const float* vi = &tile->verts[poly->verts[i] * 3];
        if (poly->neis[j] & DT_NAV_EXT_LINK)
        {
            int nints = 0;
            for (uint32_t k = poly->firstLink; k != DT_NAV_NULL_LINK; k = tile->links[k].next)
            {
                const dtNavLink* link = &tile->links[k];
                if (link->edge != j || link->ref == 0)
                    continue;
                const dtNavTile* neiTile;
                const dtNavPoly* neiPoly;
                m_Mesh->resolveRefUnchecked(link->ref, &neiTile, &neiPoly);
                // A refused neighbour adds no interval, so its part of the edge shows up below as
                // a gap and becomes wall.
                if (filter->passes(neiPoly))
                    InsertInterval(ints, nints, kMaxIntervals, link->bmin, link->bmax, link->ref);
            }
            // The sentinels stand just outside the edge's two ends, so the gaps before the first
            // link and after the last one are found like the gaps in between. The larger limit
            // guarantees them room even when the links took all kMaxIntervals places.
            InsertInterval(ints, nints, kMaxIntervals + 2, -1, 0, 0);
            InsertInterval(ints, nints, kMaxIntervals + 2, 255, 256, 0);
            // Each step writes the portal at k and then the wall gap before it, so segments do not
            // come in order along the edge. A single link from 51 to 102 gives the portal 0.2 to
            // 0.4, then the walls 0 to 0.2 and 0.4 to 1. With no links the two sentinels leave one
            // wall over the whole edge.
            for (int k = 1; k < nints; ++k)
            {
                if (storePortals && ints[k].ref != 0)
                    output(vj, vi, ints[k].tmin / 255.0f, ints[k].tmax / 255.0f, ints[k].ref);
                const int imin = ints[k - 1].tmax;
                const int imax = ints[k].tmin;
                // Intervals that touch or overlap leave no gap and hence no wall between them.
                if (imin < imax)
                    output(vj, vi, imin / 255.0f, imax / 255.0f, 0);
            }
            continue;
        }
        dtNavPolyRef neiRef = 0;
        if (poly->neis[j] != 0)
        {
            const int idx = poly->neis[j] - 1;
            neiRef = m_Mesh->getPolyRefBase(tile) | static_cast<dtNavPolyRef>(idx);
            // A passable neighbour inside the tile makes the edge no wall, so there is nothing to
            // write unless portals were asked for.
            if (!storePortals && filter->passes(&tile->polys[idx]))
                continue;
        }
        output(vj, vi, 0.0f, 1.0f, neiRef);
    }
    *segmentCount = n;
    return DT_NAV_SUCCESS | details;
}

// Edge e runs from vertex e to the next and the last one wraps round, so edge 3 of a quad goes
// from vertex 3 to vertex 0. Links use the same numbering. On false, start and end are not
// written.
bool dtNavQuery::polyEdge(dtNavPolyRef ref, int edge, float* start, float* end) const
{
    const dtNavTile* tile;
    const dtNavPoly* poly;
    if (m_Mesh == nullptr || dtNavStatusFailed(m_Mesh->resolveRef(ref, &tile, &poly)))
        return false;
    if (edge < 0 || edge >= poly->vertCount)
        return false;
    Copy(start, &tile->verts[poly->verts[edge] * 3]);
    Copy(end, &tile->verts[poly->verts[(edge + 1) % poly->vertCount] * 3]);
    return true;
}

// Finds a blocking edge close to center by expanding polygons in order of the distance from center
// to the edge they were reached through. The search ends when the entry taken out stands for a
// wall or for a polygon the filter refuses, and the answer is the edge leading to it.
// blockingFlags gets the refused polygon's flags, or 0 for a wall.
dtNavStatus dtNavQuery::closestEdge(dtNavPolyRef startRef, const float* center, const dtNavFilter* filter, uint32_t* blockingFlags, float* hitNormal, float* hitPos)
{
    if (m_Mesh == nullptr || m_NodePool == nullptr || !m_Mesh->isValidRef(startRef))
        return DT_NAV_FAILURE;
    // This search takes the main pool: a sliced search running on it is lost.
    clearSearchState();
    m_NodePool->clear();
    m_OpenList->clear();
    dtSearchNode* startNode = m_NodePool->acquire(startRef);
    // The position of a node is not needed in this search, so its first component stores an edge
    // number. The start was reached through none.
    startNode->pos[0] = -1.0f; // the edge it was reached through
    startNode->pos[1] = startNode->pos[2] = 0.0f;
    startNode->cost = 0.0f;
    startNode->total = 0.0f;
    startNode->flagsAndParent = DT_NODE_OPEN;
    m_OpenList->push(startNode);

    dtSearchNode* answer = nullptr;
    uint32_t answerFlags = 0;
    while (!m_OpenList->empty())
    {
        dtSearchNode* best = m_OpenList->pop();
        best->flagsAndParent = (best->flagsAndParent & ~DT_NODE_OPEN) | DT_NODE_CLOSED;
        // Edges with nothing behind them all share the node with reference 0, which keeps the
        // closest such edge found so far. Taking it out means that no open polygon is nearer.
        if (best->id == 0)
        {
            answer = best;
            answerFlags = 0;
            break;
        }
        const dtNavTile* tile;
        const dtNavPoly* poly;
        m_Mesh->resolveRefUnchecked(best->id, &tile, &poly);
        // If the filter refuses the start polygon itself, there is no edge leading to it, and the
        // missing parent turns the result into a failure below.
        if (!filter->passes(poly))
        {
            answer = best;
            answerFlags = poly->flags;
            break;
        }
        const int nv = poly->vertCount;
        // Starts as all zeros, so an edge without a link is treated as a wall.
        dtNavPolyRef edgeRefs[DT_NAV_VERTS_PER_POLY] = {};
        for (uint32_t k = poly->firstLink; k != DT_NAV_NULL_LINK; k = tile->links[k].next)
        {
            const dtNavLink* link = &tile->links[k];
            // A link's edge number may lie past the last vertex; such a link belongs to no side of
            // the polygon and would write outside the array.
            if (link->edge < nv)
                edgeRefs[link->edge] = link->ref;
        }
        for (int e = 0; e < nv; ++e)
        {
            const dtNavPolyRef neiRef = edgeRefs[e];
            dtSearchNode* existing = m_NodePool->find(neiRef);
            // A closed node has been expanded already and is not reopened, even when a nearer edge
            // leads to it.
            if (existing != nullptr && !existing->isOpen())
                continue;
            const float* va = &tile->verts[poly->verts[e] * 3];
            const float* vb = &tile->verts[poly->verts[(e + 1) % nv] * 3];
            float tseg;
            // Only the parameter is used here: the nearest point is picked in xz, but the distance
            // that orders the search is measured to it in 3D.
            DistPtSegSqr2D(center, va, vb, tseg);
            float pt[3];
            Lerp(pt, va, vb, tseg);
            const float d = Dist(center, pt);
            dtSearchNode* node = existing != nullptr ? existing : m_NodePool->acquire(neiRef);
            if (node == nullptr)
                continue;
            // No flags means that the node was just taken from the pool. Its key is this edge's
            // own distance, not a sum along the way as in a path search.
            if (node->nodeFlags() == 0)
            {
                node->total = d;
                node->cost = d;
                node->setParent(m_NodePool->indexOf(best));
                node->pos[0] = static_cast<float>(e);
                // Or-ing keeps the parent set just above, which shares the word with the flags.
                node->flagsAndParent |= DT_NODE_OPEN;
                m_OpenList->push(node);
            }
            else if (node->isOpen() && node->total > d)
            {
                // A nearer edge to the same target replaces distance, parent and edge number
                // together, since the last two name the edge reported in the end. If the shared
                // wall node was found at 3.0 and another wall edge lies at 1.5, the latter takes
                // over. modify must follow, because the heap's order depends on the changed total.
                node->total = d;
                node->cost = d;
                node->setParent(m_NodePool->indexOf(best));
                node->pos[0] = static_cast<float>(e);
                m_OpenList->modify(node);
            }
        }
    }
    // The search ran out without meeting anything that blocks. This is a success with none of the
    // outputs written, so callers should set them beforehand to recognise it.
    if (answer == nullptr)
        return DT_NAV_SUCCESS;

    dtSearchNode* parent = m_NodePool->nodeAt(answer->parent());
    float start[3], end[3];
    // The answer's edge number counts in its parent's polygon, so the edge is read from there. The
    // start node's -1 would be rejected by polyEdge as well.
    if (parent == nullptr || !polyEdge(parent->id, static_cast<int>(answer->pos[0]), start, end))
        return DT_NAV_FAILURE;
    float tseg;
    DistPtSegSqr2D(center, start, end, tseg);
    Lerp(hitPos, start, end, tseg);
    // The same quarter turn of the edge in xz as the normals of the raycasts.
    hitNormal[0] = end[2] - start[2];
    hitNormal[1] = 0.0f;
    hitNormal[2] = start[0] - end[0];
    Normalize(hitNormal);
    *blockingFlags = answerFlags;
    return DT_NAV_SUCCESS;
}

// A reference that does not resolve answers 0xFFFF, with all the low 16 bits set, so a mask test
// on the result alone cannot tell it from a real polygon.
uint32_t dtNavQuery::polyFlags(dtNavPolyRef ref) const
{
    const dtNavTile* tile;
    const dtNavPoly* poly;
    if (m_Mesh == nullptr || dtNavStatusFailed(m_Mesh->resolveRef(ref, &tile, &poly)))
        return 0xFFFF;
    return poly->flags;
}

// A reference that no longer resolves counts as impassable. The filter is used unchecked and must
// not be null.
bool dtNavQuery::isPassable(dtNavPolyRef ref, const dtNavFilter* filter) const
{
    const dtNavTile* tile;
    const dtNavPoly* poly;
    if (m_Mesh == nullptr || dtNavStatusFailed(m_Mesh->resolveRef(ref, &tile, &poly)))
        return false;
    return filter->passes(poly);
}
