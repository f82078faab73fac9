/*
 * Turns baked tile bytes into a live tile mesh with its own query, and answers path, corner, ray,
 * sample, edge and triangulation requests on it. Loading runs Create, which drops the previous
 * mesh, loads the tile set and sizes the search pool from the polygon count; the mesh then goes to
 * the manager if the scene's settings name it. Path, ray and edge requests first snap their points
 * to polygons through NearestPoly. The tile mesh and the query are made and freed together, so a
 * null query means that nothing can be answered.
 */
#include "Runtime/NavMesh/NavMesh.h"

#include "Runtime/NavMesh/NavMeshLayers.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/NavMesh/Tiles/NavMeshQuery.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Written as position and distance when a sample finds nothing, so that a caller comparing
// distances sees it as farther than a real hit.
const float kNavInfinity = std::numeric_limits<float>::infinity();
// The whole search runs in one step call, so this is its full iteration budget. It equals
// kMaxQueryNodes.
const int kPathSearchIterations = 65535;

float Distance(const Vector3f& a, const Vector3f& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
}

NavMesh::NavMesh(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_QueryExtents(1, 1, 1), m_TileMesh(nullptr), m_Query(nullptr)
{
}

NavMesh::~NavMesh()
{
    Destroy();
}

// The manager receives plain pointers to this object's tile mesh and heightmaps, which is why
// Destroy tells it before the mesh goes away.
void NavMesh::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    Create();
    // A scene's settings complete before the other objects of their file: a mesh of the scene's
    // own file (where the data builder bakes it) did not exist yet when they looked for it, and
    // becomes the scene's walking mesh now.
    NavMeshSettings* settings = GetNavMeshSettingsPtr();
    NavMeshManager* manager = GetNavMeshManager();
    if (m_TileMesh != nullptr && settings != nullptr && manager != nullptr && settings->NamesNavMesh(*this))
        manager->SetNavMesh(m_TileMesh, &m_Heightmaps);
}

// May be called repeatedly: every pointer is null afterwards, and a null mesh skips the manager.
void NavMesh::Destroy()
{
    // The manager hears of the mesh while the pointer is still valid.
    if (m_TileMesh != nullptr)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->OnNavMeshDestroyed(m_TileMesh);
    // The query was initialised on the mesh, so it is freed before it.
    freeNavQuery(m_Query);
    m_Query = nullptr;
    freeTiledNavMesh(m_TileMesh);
    m_TileMesh = nullptr;
    m_PolygonCount = 0;
}

// Ends with both mesh and query or with neither, because each failure goes through Destroy. The
// earlier mesh is dropped before the bytes are looked at, so an empty block also removes it.
void NavMesh::Create()
{
    Destroy();
    if (m_MeshData.empty())
        return;
    bool ok = false;
    m_TileMesh = allocTiledNavMesh();
    if (m_TileMesh != nullptr &&
        !dtNavStatusFailed(m_TileMesh->loadTileSet(m_MeshData.data(), static_cast<int>(m_MeshData.size()))))
    {
        m_PolygonCount = 0;
        // Slots without a header hold no tile and add nothing to the count.
        for (int t = 0; t < m_TileMesh->tileCapacity(); ++t)
            if (const dtNavTile* tile = m_TileMesh->getTile(t); tile->header != nullptr)
                m_PolygonCount += tile->header->polyCount;
        m_Query = allocNavQuery();
        // 300 polygons give the minimum of 2048 nodes, 10000 give 10001, and 80000 are cut to
        // 65535.
        const int nodes = std::clamp(m_PolygonCount + 1, int(kQueryNodes), int(kMaxQueryNodes));
        ok = m_Query != nullptr && !dtNavStatusFailed(m_Query->init(m_TileMesh, nodes));
    }
    if (!ok)
    {
        ErrorStringObject("Creating NavMesh failed", GetInstanceID());
        Destroy();
        return;
    }
    // The snapping box of NearestPoly comes from the tile in slot 0 alone: its walkable radius
    // sideways and its walkable height up and down.
    const dtNavTile* tile = m_TileMesh->tileCapacity() > 0 ? m_TileMesh->getTile(0) : nullptr;
    if (tile != nullptr && tile->header != nullptr)
        m_QueryExtents = Vector3f(tile->header->walkableRadius, tile->header->walkableHeight, tile->header->walkableRadius);
    else
        m_QueryExtents = Vector3f(1, 1, 1);
}

// Returns 0 when no polygon passes the filter within m_QueryExtents of pos; nearest is meaningful
// only with a nonzero result. Callers check m_Query first. Passing the address of x relies on
// Vector3f holding x, y and z next to each other.
dtNavPolyRef NavMesh::NearestPoly(const Vector3f& pos, const dtNavFilter& filter, Vector3f& nearest) const
{
    dtNavPolyRef ref = 0;
    const float ext[3] = { m_QueryExtents.x, m_QueryExtents.y, m_QueryExtents.z };
    // The status must be exactly the success value; one with further bits set also counts as no
    // polygon.
    if (m_Query->findNearestPoly(&pos.x, ext, &filter, &ref, &nearest.x) != DT_NAV_SUCCESS)
        return 0;
    return ref;
}

// Snaps both ends, searches, then straightens a complete corridor. When an end does not snap, path
// is left untouched; when the search itself fails, path is overwritten as invalid with no
// polygons. Both cases return 0.
int NavMesh::CalculatePolygonPath(const Vector3f& source, const Vector3f& target, const dtNavFilter& filter, NavMeshPath& path,
                                  bool globalCosts) const
{
    if (m_Query == nullptr)
        return 0;
    Vector3f targetPt, sourcePt;
    const dtNavPolyRef targetRef = NearestPoly(target, filter, targetPt);
    if (targetRef == 0)
        return 0;
    const dtNavPolyRef sourceRef = NearestPoly(source, filter, sourcePt);
    if (sourceRef == 0)
        return 0;

    // A copy, so that the caller's filter keeps its costs. Its other settings, such as the include
    // mask, still apply to the search.
    dtNavFilter costs = filter;
    if (globalCosts)
        if (const NavMeshLayers* layers = GetNavMeshLayersPtr())
            for (int i = 0; i < NavMeshLayers::kLayerCount; ++i)
                costs.setAreaCost(i, layers->GetLayer(i).cost);
    // A path may cross every polygon of the mesh once.
    const size_t capacity = size_t(std::max(m_PolygonCount, 256));
    // The buffer only grows, so a reused path keeps its storage. The valid length is polygonCount,
    // not the size of the vector.
    if (path.polygons.size() < capacity)
        path.polygons.resize(capacity);

    int count = 0;
    dtNavStatus status = m_Query->beginPathSearch(sourceRef, targetRef, &sourcePt.x, &targetPt.x, &costs);
    if (!dtNavStatusFailed(status))
    {
        int done = 0;
        status = m_Query->stepPathSearch(kPathSearchIterations, &done);
        if (!dtNavStatusFailed(status))
            status = m_Query->finishPathSearch(path.polygons.data(), &count, int(path.polygons.size()));
    }
    if (dtNavStatusFailed(status))
        count = 0;
    // The mesh's stamp at search time lets a holder of the path tell later whether the mesh has
    // changed.
    path.stamp = m_TileMesh->changeStamp();
    path.polygonCount = count;
    // The snapped points are stored, not the ones asked for, since they lie on the corridor's end
    // polygons.
    path.targetPosition = targetPt;
    path.sourcePosition = sourcePt;
    if (dtNavStatusFailed(status))
    {
        path.status = kPathInvalid;
        return 0;
    }
    // A search that could not reach the target gives a corridor ending in another polygon, and
    // that makes the path partial.
    path.status = (count >= 1 && path.polygons[count - 1] != targetRef) ? kPathPartial : kPathComplete;
    if (path.status == kPathComplete && count > 2)
        path.polygonCount = count = StraightenCorridor(path, costs);
    return count;
}

// Gives up by returning the old count, and path.polygons is written only at the very end, so a
// path that cannot be straightened stays whole.
int NavMesh::StraightenCorridor(NavMeshPath& path, const dtNavFilter& costs) const
{
    // The search places its nodes on portal midpoints, so over many small polygons its corridor
    // zigzags and the corners pulled through it are longer than the way. From each corner, the
    // corridor up to the farthest later corner in plain sight is replaced by the polygons a ray
    // crosses to it, when none of them costs more than the cheapest it replaces.
    const int count = path.polygonCount;
    std::vector<Vector3f> corners(size_t(count) + 2);
    std::vector<dtNavPolyRef> cornerRefs(corners.size());
    int n = 0;
    // Two corners are just the start and the end: the way is already a straight line.
    if (dtNavStatusFailed(m_Query->straightPath(&path.sourcePosition.x, &path.targetPosition.x, path.polygons.data(), count, &corners[0].x,
                                                nullptr, cornerRefs.data(), &n, int(corners.size()))) ||
        n <= 2)
        return count;
    // Where each corner's polygon sits in the corridor (in order), for the costs a shortcut
    // replaces.
    std::vector<int> at(size_t(n), count - 1);
    at[0] = 0;
    // The search for each corner resumes at the previous match, so the positions never go
    // backwards. For corridor A B C D with corner polygons A, C and the end, at becomes 0, 2, 3. A
    // corner whose polygon is not found takes the previous position.
    for (int k = 1, i = 0; k < n - 1; ++k)
    {
        int j = i;
        while (j < count && path.polygons[size_t(j)] != cornerRefs[size_t(k)])
            ++j;
        if (j < count)
            i = j;
        at[size_t(k)] = i;
    }
    const dtNavPolyRef last = path.polygons[size_t(count - 1)];
    std::vector<dtNavPolyRef> straight;
    straight.reserve(size_t(count));
    // A ray that crosses more polygons than the corridor has overflows this buffer and is refused
    // below.
    std::vector<dtNavPolyRef> ray(static_cast<size_t>(count));
    std::vector<dtNavPolyRef> best;
    // Each ray starts in the polygon the one before it ended in, so that the corridor stays joined
    // edge to edge (a corner is a vertex that several polygons share).
    dtNavPolyRef current = path.polygons[0];
    int from = 0;
    while (from < n - 1)
    {
        int reached = -1;
        best.clear();
        // Targets are tried in order and the first blocked one ends the loop, so best holds the
        // ray to the last corner of an unbroken run.
        for (int to = from + 1; to < n; ++to)
        {
            float t = 0.0f, normal[3];
            int crossed = 0;
            const dtNavStatus status = m_Query->raycast(current, &corners[size_t(from)].x, &corners[size_t(to)].x, &costs, &t, normal, nullptr,
                                                        ray.data(), &crossed, int(ray.size()));
            // A ray to the final corner must also end in the corridor's last polygon, or the path
            // would no longer end at its target.
            bool clear = !dtNavStatusFailed(status) && (status & DT_NAV_BUFFER_TOO_SMALL) == 0 && t >= 1.0f && crossed > 0 &&
                         (to < n - 1 || ray[size_t(crossed - 1)] == last);
            if (clear)
            {
                // If the replaced stretch costs 1, 3, 1 and the ray crosses a polygon of cost 2,
                // the dearest 2 exceeds the cheapest 1 and the shortcut is refused.
                float cheapest = 3.0e38f, dearest = 0.0f;
                for (int i = at[size_t(from)]; i <= at[size_t(to)]; ++i)
                    cheapest = std::min(cheapest, costs.areaCost(PolyArea(path.polygons[size_t(i)])));
                for (int i = 0; i < crossed; ++i)
                    dearest = std::max(dearest, costs.areaCost(PolyArea(ray[size_t(i)])));
                clear = dearest <= cheapest;
            }
            if (!clear)
                break;
            reached = to;
            best.assign(ray.begin(), ray.begin() + crossed);
        }
        // Not even the next corner in sight along the surface (a link between them, or a corner
        // the ray grazes): the corridor stays as the search made it.
        if (reached < 0)
            return count;
        // A ray begins in the polygon where the previous one ended: A B C followed by C D must
        // join as A B C D.
        for (dtNavPolyRef ref : best)
            if (straight.empty() || straight.back() != ref)
                straight.push_back(ref);
        // A longer result is dropped, which also guarantees that the copy below fits.
        if (straight.size() > size_t(count))
            return count;
        current = straight.back();
        from = reached;
    }
    if (straight.empty() || straight.front() != path.polygons[0] || straight.back() != last)
        return count;
    // Entries past the returned count keep old values, so the caller must store that count.
    std::copy(straight.begin(), straight.end(), path.polygons.begin());
    return int(straight.size());
}

// The area is the index for areaCost. A reference that no longer resolves counts as area 0.
int NavMesh::PolyArea(dtNavPolyRef ref) const
{
    const dtNavTile* tile = nullptr;
    const dtNavPoly* poly = nullptr;
    if (dtNavStatusFailed(m_TileMesh->resolveRef(ref, &tile, &poly)))
        return 0;
    return poly->area();
}

// Pulls the corners through the first polygonCount polygons, between the path's snapped end
// points.
int NavMesh::CalculatePathCorners(const NavMeshPath& path, Vector3f* corners, int maxCorners) const
{
    if (m_Query == nullptr || maxCorners <= 0 || path.polygonCount <= 0)
        return 0;
    int n = 0;
    const dtNavStatus status = m_Query->straightPath(&path.sourcePosition.x, &path.targetPosition.x, path.polygons.data(), path.polygonCount,
                                                     &corners[0].x, nullptr, nullptr, &n, maxCorners);
    return dtNavStatusFailed(status) ? 0 : n;
}

// True means blocked. False means either a clear way, with hit filled in, or no polygon near
// source, with hit untouched.
bool NavMesh::Raycast(const Vector3f& source, const Vector3f& target, NavMeshHit& hit, const dtNavFilter& filter) const
{
    if (m_Query == nullptr)
        return false;
    Vector3f nearest;
    const dtNavPolyRef ref = NearestPoly(source, filter, nearest);
    if (ref == 0)
        return false;
    float t = 0.0f, cost = 0.0f;
    float normal[3] = { 0, 0, 0 };
    uint32_t mask = 0;
    m_Query->raycastWithCost(ref, &nearest.x, &target.x, &filter, &t, normal, &mask, &cost);
    bool blocked = t < 1.0f;
    if (blocked)
    {
        hit.mask = static_cast<SInt32>(mask);
        hit.hit = 1;
        // t is the fraction travelled from the snapped start: from x 2 towards x 10 with t 0.25
        // the hit is at x 4. The height follows the same straight line, not the surface.
        hit.position = Vector3f(nearest.x + (target.x - nearest.x) * t, nearest.y + (target.y - nearest.y) * t,
                                nearest.z + (target.z - nearest.z) * t);
    }
    else
    {
        hit.mask = 0;
        hit.hit = 0;
        hit.position = target;
    }
    // Measured from the caller's source, so it includes the step from there to the snapped start.
    hit.distance = Distance(source, hit.position);
    hit.normal = Vector3f(normal[0], normal[1], normal[2]);
    return blocked;
}

bool NavMesh::SamplePosition(const Vector3f& position, NavMeshHit& hit, const dtNavFilter& filter, float maxDistance) const
{
    if (m_Query == nullptr)
        return false;
    // The box reaches a little past maxDistance on every side, so that a polygon at exactly that
    // distance is a candidate whichever side it lies on (the tiles' quantised bounds round the
    // box's two sides differently); the distance test below decides.
    const float reach = maxDistance + std::max(1e-3f, std::fabs(maxDistance) * 1e-3f);
    // With maxDistance 2 the box reaches 2.002. A polygon near a box corner can lie about 3.46
    // away and is turned down by the distance test.
    const float ext[3] = { reach, reach, reach };
    dtNavPolyRef ref = 0;
    Vector3f nearest(0, 0, 0);
    m_Query->findNearestPoly(&position.x, ext, &filter, &ref, &nearest.x);
    hit.normal = Vector3f(0, 0, 0);
    if (ref != 0)
    {
        const float d = Distance(position, nearest);
        // The small relative slack keeps rounding from rejecting a point at exactly maxDistance.
        if (d <= maxDistance + std::fabs(maxDistance) * 1e-6f)
        {
            hit.position = nearest;
            hit.distance = d;
            hit.mask = static_cast<SInt32>(m_Query->polyFlags(ref));
            hit.hit = 1;
            return true;
        }
    }
    hit.position = Vector3f(kNavInfinity, kNavInfinity, kNavInfinity);
    hit.distance = kNavInfinity;
    hit.mask = 0;
    hit.hit = 0;
    return false;
}

// The edge is sought from the snapped point, but the distance is measured from the position given.
// The hit describes an edge only when the result is true.
bool NavMesh::DistanceToEdge(const Vector3f& position, NavMeshHit& hit, const dtNavFilter& filter) const
{
    if (m_Query == nullptr)
        return false;
    Vector3f nearest;
    const dtNavPolyRef ref = NearestPoly(position, filter, nearest);
    if (ref == 0)
        return false;
    hit.distance = kNavInfinity;
    uint32_t mask = 0;
    const dtNavStatus status = m_Query->closestEdge(ref, &nearest.x, &filter, &mask, &hit.normal.x, &hit.position.x);
    hit.mask = static_cast<SInt32>(mask);
    hit.distance = Distance(position, hit.position);
    const bool ok = !dtNavStatusFailed(status);
    hit.hit = ok ? 1 : 0;
    return ok;
}

// Vertices are copied per polygon and not shared, so each polygon's indices run on from first.
void NavMesh::Triangulate(std::vector<Vector3f>& vertices, std::vector<int>& indices) const
{
    vertices.clear();
    indices.clear();
    if (m_TileMesh == nullptr || m_Query == nullptr)
        return;
    for (int t = 0; t < m_TileMesh->tileCapacity(); ++t)
    {
        const dtNavTile* tile = m_TileMesh->getTile(t);
        if (tile->header == nullptr)
            continue;
        // A polygon's reference is its tile's base reference combined with its index in the tile.
        const dtNavPolyRef base = m_TileMesh->getPolyRefBase(tile);
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            const dtNavPoly& poly = tile->polys[p];
            // Fewer than three vertices enclose no area and make no triangle.
            if (poly.vertCount <= 2)
                continue;
            const int first = static_cast<int>(vertices.size());
            for (int v = 0; v < poly.vertCount; ++v)
            {
                const float* src = &tile->verts[poly.verts[v] * 3];
                Vector3f vert(src[0], src[1], src[2]);
                float h = vert.y;
                // The query's height replaces the vertex's own where it can be found; otherwise
                // the stored height stays.
                if (!dtNavStatusFailed(m_Query->polyHeight(base | static_cast<dtNavPolyRef>(p), src, &h)))
                    vert.y = h;
                vertices.push_back(vert);
            }
            // A fan around the first vertex: five vertices from index 10 give 10 11 12, 10 12 13
            // and 10 13 14.
            for (int k = 2; k < poly.vertCount; ++k)
            {
                indices.push_back(first);
                indices.push_back(first + k - 1);
                indices.push_back(first + k);
            }
        }
    }
}

template<class TransferFunction>
void NavMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_MeshData, "m_MeshData");
    // The byte block can have any length, so the stream is aligned before the heightmaps.
    transfer.Align();
    transfer.Transfer(m_Heightmaps, "m_Heightmaps");
}

IMPLEMENT_CLASS(NavMesh)
IMPLEMENT_OBJECT_SERIALIZE(NavMesh)
