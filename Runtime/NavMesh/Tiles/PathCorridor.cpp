/*
 * Keeps a polygon path joined to a position and a target as either moves, without a full new
 * search. movePosition and moveTarget slide a point over the mesh and splice the polygons crossed
 * onto the front or back of m_Path, while the two shortcuts put a more direct run at the front.
 * Each splice goes through a merge function that looks for a polygon common to both lists and
 * leaves the path alone if there is none. corners only reads the path.
 */
#include "Runtime/NavMesh/Tiles/PathCorridor.h"

#include "Runtime/NavMesh/Tiles/NavMeshAlloc.h"
#include "Runtime/NavMesh/Tiles/NavMeshMath.h"

#include <cstring>

using namespace dtnav;

namespace
{
const int kMaxSlideVisited = 16;
const int kMaxShortcutVisited = 32;
const int kTopologyIterations = 8;
const int kTopologyResults = 8;

int FirstOccurrence(const dtNavPolyRef* visited, int visitedCount, dtNavPolyRef ref)
{
    for (int j = 0; j < visitedCount; ++j)
        if (visited[j] == ref)
            return j;
    return -1;
}
}

// Searches the path from its end, so that everything the slide has already passed is dropped. Path
// A, B, C, D with visited A, B, E matches B: req is 3 - 1 = 2, the tail C, D stays at index 2, and
// the front is written backwards, giving E, B, C, D.
int mergeCorridorStartMoved(dtNavPolyRef* path, int count, int capacity, const dtNavPolyRef* visited, int visitedCount)
{
    int furthestPath = -1, furthestVisited = -1;
    for (int i = count - 1; i >= 0; --i)
    {
        const int j = FirstOccurrence(visited, visitedCount, path[i]);
        if (j >= 0)
        {
            furthestPath = i;
            furthestVisited = j;
            break;
        }
    }
    if (furthestPath == -1)
        return count;
    // The visited polygons from the last back to the match, then the path after the match.
    int req = visitedCount - furthestVisited;
    if (req > capacity)
        req = capacity;
    const int orig = furthestPath + 1;
    int size = Max(0, count - orig);
    // A result that is too long loses the far end of the path and keeps the polygons nearest the
    // agent.
    if (req + size > capacity)
        size = capacity - req;
    // The tail moves before the front is written, which could otherwise overwrite it; the two
    // ranges may overlap, hence memmove.
    if (size > 0)
        memmove(path + req, path + orig, sizeof(dtNavPolyRef) * static_cast<size_t>(size));
    for (int j = 0; j < req; ++j)
        path[j] = visited[visitedCount - 1 - j];
    return req + size;
}

// Searches from the front, so a target that moves back shortens the path. Path A, B, C with
// visited C, D becomes A, B, C, D; with visited C, B it matches B first and becomes A, B.
int mergeCorridorEndMoved(dtNavPolyRef* path, int count, int capacity, const dtNavPolyRef* visited, int visitedCount)
{
    int furthestPath = -1, furthestVisited = -1;
    for (int i = 0; i < count; ++i)
    {
        const int j = FirstOccurrence(visited, visitedCount, path[i]);
        if (j >= 0)
        {
            furthestPath = i;
            furthestVisited = j;
            break;
        }
    }
    if (furthestPath == -1)
        return count;
    // The path up to and including the match, then the visited polygons after it.
    const int ppos = Min(furthestPath + 1, capacity);
    const int vpos = furthestVisited + 1;
    const int n = Max(0, Min(visitedCount - vpos, capacity - ppos));
    if (n > 0)
        memcpy(path + ppos, visited + vpos, sizeof(dtNavPolyRef) * static_cast<size_t>(n));
    return ppos + n;
}

// Here visited runs forward from the agent and is copied in order, unlike in
// mergeCorridorStartMoved. Path A, B, C, D, E with visited A, X, D matches D at visited index 2,
// so A, X go before D, E and the result is A, X, D, E.
int mergeCorridorStartShortcut(dtNavPolyRef* path, int count, int capacity, const dtNavPolyRef* visited, int visitedCount)
{
    int furthestPath = -1, furthestVisited = -1;
    for (int i = count - 1; i >= 0; --i)
    {
        const int j = FirstOccurrence(visited, visitedCount, path[i]);
        if (j >= 0)
        {
            furthestPath = i;
            furthestVisited = j;
            break;
        }
    }
    // A match at visited index 0 has nothing before it to put in, so the path stays.
    if (furthestPath == -1 || furthestVisited <= 0)
        return count;
    // The visited polygons before the match, then the path from the match on.
    int req = Min(furthestVisited, capacity);
    const int orig = furthestPath;
    int size = Max(0, count - orig);
    if (req + size > capacity)
        size = capacity - req;
    if (size > 0)
        memmove(path + req, path + orig, sizeof(dtNavPolyRef) * static_cast<size_t>(size));
    for (int j = 0; j < req; ++j)
        path[j] = visited[j];
    return req + size;
}

dtCorridor::dtCorridor()
    : m_Mesh(nullptr)
    , m_Path(nullptr)
    , m_PathCount(0)
    , m_Capacity(0)
    , m_Flags(DT_CORRIDOR_VALID)
    , m_Stamp(0)
{
    memset(m_Pos, 0, sizeof(m_Pos));
    memset(m_Target, 0, sizeof(m_Target));
}

dtCorridor::~dtCorridor()
{
    dtNavFree(m_Path);
}

bool dtCorridor::init(const dtTiledNavMesh* mesh, int capacity)
{
    // The corridor is emptied first and the capacity set only once the allocation succeeds, so
    // after a failed init the other methods see an empty path.
    dtNavFree(m_Path);
    m_Path = nullptr;
    m_Capacity = 0;
    m_PathCount = 0;
    m_Mesh = mesh;
    m_Flags = DT_CORRIDOR_VALID;
    m_Stamp = mesh != nullptr ? mesh->changeStamp() : 0;
    if (capacity <= 0)
        return false;
    m_Path = static_cast<dtNavPolyRef*>(dtNavAlloc(sizeof(dtNavPolyRef) * static_cast<size_t>(capacity)));
    if (m_Path == nullptr)
        return false;
    m_Capacity = capacity;
    return true;
}

void dtCorridor::reset(dtNavPolyRef ref, const float* pos)
{
    Copy(m_Pos, pos);
    Copy(m_Target, pos);
    if (m_Capacity > 0)
    {
        m_Path[0] = ref;
        m_PathCount = 1;
    }
    m_Flags = DT_CORRIDOR_VALID;
    m_Stamp = m_Mesh != nullptr ? m_Mesh->changeStamp() : 0;
}

// Position and stamp stay as they were; the stamp of the new path has to be set separately.
void dtCorridor::setPath(const float* target, const dtNavPolyRef* path, int count, bool partial)
{
    Copy(m_Target, target);
    const int n = Max(0, Min(count, m_Capacity));
    if (n > 0)
        memmove(m_Path, path, sizeof(dtNavPolyRef) * static_cast<size_t>(n));
    m_PathCount = n;
    m_Flags = partial ? (DT_CORRIDOR_VALID | DT_CORRIDOR_PARTIAL) : DT_CORRIDOR_VALID;
}

void dtCorridor::collapseToTarget()
{
    Copy(m_Pos, m_Target);
    if (m_PathCount > 0)
    {
        m_Path[0] = m_Path[m_PathCount - 1];
        m_PathCount = 1;
    }
}

void dtCorridor::setValid(bool on)
{
    if (on)
        m_Flags |= DT_CORRIDOR_VALID;
    else
        m_Flags &= ~DT_CORRIDOR_VALID;
}

void dtCorridor::setStale(bool on)
{
    // Stamp 0 marks the path stale; clearing the mark takes the mesh's current stamp, as reset
    // does.
    m_Stamp = on ? 0 : (m_Mesh != nullptr ? m_Mesh->changeStamp() : 0);
}

int dtCorridor::corners(float* cornerVerts, uint8_t* cornerFlags, dtNavPolyRef* cornerRefs, int maxCorners, const dtNavQuery* query) const
{
    int n = 0;
    if (m_PathCount <= 0 || maxCorners <= 0)
        return 0;
    query->straightPath(m_Pos, m_Target, m_Path, m_PathCount, cornerVerts, cornerFlags, cornerRefs, &n, maxCorners);

    // Corners the agent already stands on are passed, unless they start an off-mesh link.
    static const float minTargetDistSqr = 0.0001f;
    // The limit is a squared distance, so it stands for 0.01 units. The three arrays shift
    // together to keep their indices matching, and an agent standing on its target can end with no
    // corners.
    while (n > 0)
    {
        if ((cornerFlags[0] & DT_PATH_OFFMESH) || Dist2DSqr(&cornerVerts[0], m_Pos) > minTargetDistSqr)
            break;
        n--;
        if (n > 0)
        {
            memmove(cornerFlags, cornerFlags + 1, sizeof(uint8_t) * static_cast<size_t>(n));
            memmove(cornerRefs, cornerRefs + 1, sizeof(dtNavPolyRef) * static_cast<size_t>(n));
            memmove(cornerVerts, cornerVerts + 3, sizeof(float) * 3 * static_cast<size_t>(n));
        }
    }
    // Nothing past an off-mesh link's start: the link is crossed first.
    for (int i = 0; i < n; ++i)
    {
        // With a link at index 2 of five corners, three are returned and the link's start is the
        // last.
        if (cornerFlags[i] & DT_PATH_OFFMESH)
        {
            n = i + 1;
            break;
        }
    }
    return n;
}

void dtCorridor::shortcutVisible(const float* next, float range, const dtNavQuery* query, const dtNavFilter* filter)
{
    if (m_PathCount <= 0)
        return;
    const float dist = Dist2D(m_Pos, next);
    if (dist < 0.01f)
        return;
    float delta[3], goal[3];
    Sub(delta, next, m_Pos);
    // Stretches the ray to about range: with next 4 away and a range of 10, the factor is 10 /
    // 4.01 and the ray about 9.98 long. When next is farther than range, the factor is 1 and the
    // ray ends at next.
    Mad(goal, m_Pos, delta, range / Min(dist + 0.01f, range));

    dtNavPolyRef res[kMaxShortcutVisited];
    int nres = 0;
    float t, norm[3];
    query->raycast(m_Path[0], m_Pos, goal, filter, &t, norm, nullptr, res, &nres, kMaxShortcutVisited);
    // The path changes only if the ray got practically the whole way and crossed into another
    // polygon.
    if (nres > 1 && t > 0.99f)
        m_PathCount = mergeCorridorStartShortcut(m_Path, m_PathCount, m_Capacity, res, nres);
}

// Searches again from the first to the last polygon for a few iterations and merges whatever
// partial result that gives into the front. The search state stays in the query between these
// calls, so the query must not be in the middle of another path search.
bool dtCorridor::shortcutTopology(dtNavQuery* query, const dtNavFilter* filter)
{
    if (m_PathCount <= 2)
        return false;
    dtNavPolyRef res[kTopologyResults];
    int nres = 0;
    dtNavStatus status = query->beginPathSearch(m_Path[0], m_Path[m_PathCount - 1], m_Pos, m_Target, filter);
    if (dtNavStatusFailed(status))
        return false;
    status = query->stepPathSearch(kTopologyIterations, nullptr);
    if (dtNavStatusFailed(status))
        return false;
    status = query->finishPathSearchPartial(m_Path, m_PathCount, res, &nres, kTopologyResults);
    if (dtNavStatusSucceeded(status) && nres > 0)
    {
        m_PathCount = mergeCorridorStartShortcut(m_Path, m_PathCount, m_Capacity, res, nres);
        return true;
    }
    return false;
}

bool dtCorridor::crossOffMeshLink(dtNavPolyRef offMeshRef, float* startPos, float* endPos, const dtNavQuery* query)
{
    int index = -1;
    for (int i = 0; i < m_PathCount; ++i)
    {
        if (m_Path[i] == offMeshRef)
        {
            index = i;
            break;
        }
    }
    if (index < 0)
        return false;
    // Read before the shift below, which overwrites the polygons ahead of the link; 0 when the
    // link already leads the path.
    const dtNavPolyRef prevRef = index > 0 ? m_Path[index - 1] : 0;
    if (index > 0)
    {
        m_PathCount -= index;
        memmove(m_Path, m_Path + index, sizeof(dtNavPolyRef) * static_cast<size_t>(m_PathCount));
    }
    if (dtNavStatusFailed(query->mesh()->offMeshEndPoints(prevRef, offMeshRef, startPos, endPos)))
        return false;
    Copy(m_Pos, endPos);
    return true;
}

void dtCorridor::movePosition(const float* newPos, dtNavQuery* query, const dtNavFilter* filter)
{
    if (m_PathCount <= 0)
        return;
    // A change of height alone is no move, since the height is taken from the mesh further down.
    if (newPos[0] == m_Pos[0] && newPos[2] == m_Pos[2])
        return;
    float result[3];
    dtNavPolyRef visited[kMaxSlideVisited];
    int nvisited = 0;
    if (dtNavStatusFailed(query->slideAlongSurface(m_Path[0], m_Pos, newPos, filter, result, visited, &nvisited, kMaxSlideVisited)))
        return;
    m_PathCount = mergeCorridorStartMoved(m_Path, m_PathCount, m_Capacity, visited, nvisited);
    // Asked after the merge, which puts the polygon the slide ended in at the front. The old
    // height stands if polyHeight leaves h untouched.
    float h = m_Pos[1];
    query->polyHeight(m_Path[0], result, &h);
    result[1] = h;
    Copy(m_Pos, result);
}

// Works on the last polygon as movePosition does on the first, but keeps the height
// slideAlongSurface gives.
void dtCorridor::moveTarget(const float* newTarget, dtNavQuery* query, const dtNavFilter* filter)
{
    if (m_PathCount <= 0)
        return;
    float result[3];
    dtNavPolyRef visited[kMaxSlideVisited];
    int nvisited = 0;
    if (dtNavStatusFailed(query->slideAlongSurface(m_Path[m_PathCount - 1], m_Target, newTarget, filter, result, visited, &nvisited, kMaxSlideVisited)))
        return;
    m_PathCount = mergeCorridorEndMoved(m_Path, m_PathCount, m_Capacity, visited, nvisited);
    Copy(m_Target, result);
}
