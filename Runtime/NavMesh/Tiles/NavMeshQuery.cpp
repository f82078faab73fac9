/*
 * Finds polygon paths with a resumable A* search over the tiled mesh and turns them into corner
 * points. init comes first, since it makes the node pool and heap; beginPathSearch then seeds the
 * start node, stepPathSearch expands a limited number of nodes per call, and a finish call copies
 * the path out and clears the search. One object holds one search at a time, and the filter given
 * to beginPathSearch is kept by pointer, so it must outlive the search. straightPath leaves that
 * state alone: it reads the mesh and pulls a funnel through the portals between the path's
 * polygons.
 */
#include "Runtime/NavMesh/Tiles/NavMeshQuery.h"

#include "Runtime/NavMesh/Tiles/NavMeshAlloc.h"
#include "Runtime/NavMesh/Tiles/NavMeshMath.h"

#include <cstring>
#include <new>

using namespace dtnav;

namespace
{
const int kSmallPoolNodes = 64;
const int kSmallPoolBuckets = 32;

// The portal between two ground polygons: the link's edge of the first, or the part of it the
// link covers across a tile border. Inline: the path search takes one for every polygon it reaches.
inline dtNavStatus GroundPortal(const dtNavLink& link, const dtNavPoly* fromPoly, const dtNavTile* fromTile, float* left, float* right)
{
    if (link.edge >= fromPoly->vertCount)
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    const int v0 = fromPoly->verts[link.edge];
    // The last edge wraps round: edge 3 of a quad runs from vertex 3 back to vertex 0.
    const int v1 = fromPoly->verts[link.edge + 1 < fromPoly->vertCount ? link.edge + 1 : 0];
    Copy(left, &fromTile->verts[v0 * 3]);
    Copy(right, &fromTile->verts[v1 * 3]);
    // bmin and bmax are 255ths of the edge. On an edge 10 long, 51 and 204 give 0.2 and 0.8, a
    // portal from 2 to 8. Side 0xFF or the full range keeps the whole edge.
    if (link.side != 0xFF && (link.bmin != 0 || link.bmax != 255))
    {
        const float s = 1.0f / 255.0f;
        const float tmin = Max(link.bmin * s, 0.0f);
        const float tmax = Min(link.bmax * s, 1.0f);
        Lerp(left, &fromTile->verts[v0 * 3], &fromTile->verts[v1 * 3], tmin);
        Lerp(right, &fromTile->verts[v0 * 3], &fromTile->verts[v1 * 3], tmax);
    }
    return DT_NAV_SUCCESS;
}

// Constructs in a block from dtNavAlloc, so the object must go back through DeleteOwned and not
// through delete. Returns null when the allocation fails.
template<class T>
T* NewOwned()
{
    void* mem = dtNavAlloc(sizeof(T));
    return mem != nullptr ? new (mem) T() : nullptr;
}

template<class T>
void DeleteOwned(T* p)
{
    if (p == nullptr)
        return;
    p->~T();
    dtNavFree(p);
}
}

// Starts with all include bits set, no exclude bits, and a cost of 1 per area, which makes the
// path cost plain length.
dtNavFilter::dtNavFilter()
    : m_IncludeMask(0xFFFFFFFFu)
    , m_ExcludeMask(0)
{
    for (int i = 0; i < DT_NAV_MAX_AREAS; ++i)
        m_AreaCost[i] = 1.0f;
}

dtNavFilter::dtNavFilter(uint32_t includeMask)
    : dtNavFilter()
{
    m_IncludeMask = includeMask;
}

bool dtNavFilter::passes(const dtNavPoly* poly) const
{
    if (!passesMasks(poly))
        return false;
    // In an off-mesh polygon verts[4] carries link flags instead of a vertex index. A connection
    // without DT_LINK_ACTIVE is closed even when the masks let it through.
    if (poly->type() == DT_POLYTYPE_OFFMESH && !(poly->verts[4] & DT_LINK_ACTIVE))
        return false;
    return true;
}

// Distance times the area's factor: 3 units through an area of cost 2 count as 6.
float dtNavFilter::cost(const float* a, const float* b, const dtNavPoly* poly) const
{
    return Dist(a, b) * m_AreaCost[poly->area()];
}

// Status 0 stands for no search: stepPathSearch returns it unchanged and both finish calls fail on
// it.
dtNavQuery::dtNavQuery()
    : m_Mesh(nullptr)
    , m_HeightQuery(nullptr)
    , m_SearchStatus(0)
    , m_LastBestNode(nullptr)
    , m_LastBestCost(0.0f)
    , m_StartRef(0)
    , m_EndRef(0)
    , m_Filter(nullptr)
    , m_SmallPool(nullptr)
    , m_NodePool(nullptr)
    , m_OpenList(nullptr)
{
    memset(m_StartPos, 0, sizeof(m_StartPos));
    memset(m_EndPos, 0, sizeof(m_EndPos));
}

// The pools and the heap are owned here; the mesh and the filter are borrowed and left alone.
dtNavQuery::~dtNavQuery()
{
    DeleteOwned(m_SmallPool);
    DeleteOwned(m_NodePool);
    DeleteOwned(m_OpenList);
}

dtNavQuery* allocNavQuery()
{
    return NewOwned<dtNavQuery>();
}

void freeNavQuery(dtNavQuery* query)
{
    DeleteOwned(query);
}

// May be called again, which drops any search in progress. A pool or heap that is already large
// enough is only cleared, and a smaller one is replaced, so capacity grows but does not shrink.
dtNavStatus dtNavQuery::init(const dtTiledNavMesh* mesh, int maxNodes)
{
    if (maxNodes <= 0 || maxNodes > 0xFFFF)
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    m_Mesh = mesh;
    clearSearchState();

    // The bucket count is a quarter of the nodes rounded up to a power of two: 1000 nodes give
    // 250, hence 256 buckets.
    if (m_NodePool == nullptr || m_NodePool->capacity() < maxNodes)
    {
        DeleteOwned(m_NodePool);
        m_NodePool = NewOwned<dtSearchNodePool>();
        // A pool below 4 nodes still gets one bucket.
        const int buckets = static_cast<int>(NextPow2(static_cast<uint32_t>(Max(1, maxNodes / 4))));
        // The half-built pool is deleted and the pointer reset, so a later init starts over
        // instead of reusing it.
        if (m_NodePool == nullptr || !m_NodePool->init(maxNodes, buckets))
        {
            DeleteOwned(m_NodePool);
            m_NodePool = nullptr;
            return DT_NAV_FAILURE | DT_NAV_OUT_OF_MEMORY;
        }
    }
    else
        m_NodePool->clear();

    if (m_SmallPool == nullptr)
    {
        m_SmallPool = NewOwned<dtSearchNodePool>();
        if (m_SmallPool == nullptr || !m_SmallPool->init(kSmallPoolNodes, kSmallPoolBuckets))
        {
            DeleteOwned(m_SmallPool);
            m_SmallPool = nullptr;
            return DT_NAV_FAILURE | DT_NAV_OUT_OF_MEMORY;
        }
    }
    else
        m_SmallPool->clear();

    // The heap gets the same limit as the node pool. That suffices because a node is pushed only
    // while it is not open, so it sits in the heap at most once.
    if (m_OpenList == nullptr || m_OpenList->capacity() < maxNodes)
    {
        DeleteOwned(m_OpenList);
        m_OpenList = NewOwned<dtSearchHeap>();
        if (m_OpenList == nullptr || !m_OpenList->init(maxNodes))
        {
            DeleteOwned(m_OpenList);
            m_OpenList = nullptr;
            return DT_NAV_FAILURE | DT_NAV_OUT_OF_MEMORY;
        }
    }
    else
        m_OpenList->clear();
    return DT_NAV_SUCCESS;
}

// Leaves pool and heap contents alone, as beginPathSearch clears those. With the status back at 0,
// a second finish call for the same search fails.
void dtNavQuery::clearSearchState()
{
    m_SearchStatus = 0;
    m_LastBestNode = nullptr;
    m_LastBestCost = 0.0f;
    m_StartRef = m_EndRef = 0;
    memset(m_StartPos, 0, sizeof(m_StartPos));
    memset(m_EndPos, 0, sizeof(m_EndPos));
    m_Filter = nullptr;
}

dtNavStatus dtNavQuery::beginPathSearch(dtNavPolyRef startRef, dtNavPolyRef endRef, const float* startPos, const float* endPos, const dtNavFilter* filter)
{
    m_StartRef = startRef;
    m_EndRef = endRef;
    Copy(m_StartPos, startPos);
    Copy(m_EndPos, endPos);
    m_Filter = filter;
    m_LastBestNode = nullptr;
    m_LastBestCost = 0.0f;
    // Set before the checks, so that an early return leaves a state in which stepping and
    // finishing both report failure.
    m_SearchStatus = DT_NAV_FAILURE;

    if (m_Mesh == nullptr || m_NodePool == nullptr || filter == nullptr || !m_Mesh->isValidRef(startRef) || !m_Mesh->isValidRef(endRef))
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    // No node is made here and m_LastBestNode stays null, which is why the finish calls test for
    // equal start and end before they use nodes.
    if (startRef == endRef)
    {
        m_SearchStatus = DT_NAV_SUCCESS;
        return m_SearchStatus;
    }
    m_NodePool->clear();
    m_OpenList->clear();
    dtSearchNode* start = m_NodePool->acquire(startRef);
    Copy(start->pos, startPos);
    start->cost = 0.0f;
    const dtNavTile* startTile;
    const dtNavPoly* startPoly;
    m_Mesh->resolveRefUnchecked(startRef, &startTile, &startPoly);
    start->heuristic = heuristic(startRef, startTile, startPoly);
    start->total = start->heuristic;
    // Plain assignment also zeroes the parent bits: the start has no parent, and that is where
    // walks along the parent chain end.
    start->flagsAndParent = DT_NODE_OPEN;
    m_OpenList->push(start);
    // With the start as the first best node, a search that gets nowhere still yields a path
    // holding the start polygon.
    m_LastBestNode = start;
    m_LastBestCost = start->total;
    m_SearchStatus = DT_NAV_IN_PROGRESS;
    return m_SearchStatus;
}

// Expands up to maxIter nodes and can be called again while the status is in progress. doneIters
// may be null; otherwise it receives the number of nodes popped in this call.
dtNavStatus dtNavQuery::stepPathSearch(int maxIter, int* doneIters)
{
    int iter = 0;
    if (!dtNavStatusInProgress(m_SearchStatus))
    {
        if (doneIters != nullptr)
            *doneIters = 0;
        return m_SearchStatus;
    }
    // The mesh can change between two steps, so both ends are checked again before any node is
    // expanded.
    if (!m_Mesh->isValidRef(m_StartRef) || !m_Mesh->isValidRef(m_EndRef))
    {
        m_SearchStatus = DT_NAV_FAILURE;
        if (doneIters != nullptr)
            *doneIters = 0;
        return m_SearchStatus;
    }

    // The loop's state in locals: the nodes' floats and words it writes could otherwise alias the
    // members, which would then be read again after every write.
    const dtTiledNavMesh* mesh = m_Mesh;
    const dtNavFilter* filter = m_Filter;
    dtSearchNodePool* pool = m_NodePool;
    dtSearchHeap* open = m_OpenList;
    const dtNavPolyRef endRef = m_EndRef;
    float lastBestCost = m_LastBestCost;
    dtSearchNode* lastBestNode = m_LastBestNode;
    dtNavStatus status = m_SearchStatus;
    // Writes the locals back to the members. Each return below has to pass through here, or the
    // next step would resume from old values.
    const auto finish = [&](dtNavStatus result) {
        m_LastBestCost = lastBestCost;
        m_LastBestNode = lastBestNode;
        m_SearchStatus = status;
        if (doneIters != nullptr)
            *doneIters = iter;
        return result;
    };
    while (iter < maxIter && !open->empty())
    {
        dtSearchNode* best = open->pop();
        best->flagsAndParent = (best->flagsAndParent & ~DT_NODE_OPEN) | DT_NODE_CLOSED;
        iter++;

        // The search ends when the goal is popped, not when it is first reached, so a cheaper way
        // in that turns up meanwhile can still replace the first one.
        if (best->id == endRef)
        {
            lastBestNode = best;
            // Only the state changes to success; detail bits gathered earlier, such as
            // DT_NAV_OUT_OF_NODES, are carried over.
            status = DT_NAV_SUCCESS | (status & DT_NAV_STATUS_DETAIL_MASK);
            return finish(status);
        }

        const dtNavTile* bestTile;
        const dtNavPoly* bestPoly;
        dtSearchNode* parentNode = pool->nodeAt(best->parent());
        const dtNavTile* parentTile = nullptr;
        const dtNavPoly* parentPoly = nullptr;
        dtNavPolyRef parentRef = parentNode != nullptr ? parentNode->id : 0;
        // Refs stored in nodes may date from an earlier step, so they are resolved with checks.
        // The neighbours below come straight from the links of a tile just resolved and skip them.
        if (dtNavStatusFailed(mesh->resolveRef(best->id, &bestTile, &bestPoly)) || (parentRef != 0 && dtNavStatusFailed(mesh->resolveRef(parentRef, &parentTile, &parentPoly))))
        {
            status = DT_NAV_FAILURE;
            return finish(status);
        }

        for (uint32_t i = bestPoly->firstLink; i != DT_NAV_NULL_LINK; i = bestTile->links[i].next)
        {
            const dtNavPolyRef neighbourRef = bestTile->links[i].ref;
            if (neighbourRef == 0 || neighbourRef == parentRef)
                continue;
            const dtNavTile* neighbourTile;
            const dtNavPoly* neighbourPoly;
            mesh->resolveRefUnchecked(neighbourRef, &neighbourTile, &neighbourPoly);
            if (!filter->passes(neighbourPoly))
                continue;
            dtSearchNode* neighbourNode = pool->acquire(neighbourRef);
            // A full pool does not stop the search: this neighbour is skipped, the known nodes are
            // still expanded, and the status records that the result may suffer.
            if (neighbourNode == nullptr)
            {
                status |= DT_NAV_OUT_OF_NODES;
                continue;
            }

            // A polygon's heuristic does not change during a search: worked out when its node is
            // first reached, kept in the node.
            const bool firstSeen = neighbourNode->nodeFlags() == 0;
            // The position is fixed on the first visit too. If a cheaper parent is found later,
            // the node keeps the portal point of the first one.
            if (firstSeen)
            {
                float left[3], right[3];
                const dtNavStatus portal = bestPoly->type() != DT_POLYTYPE_OFFMESH && neighbourPoly->type() != DT_POLYTYPE_OFFMESH
                    ? GroundPortal(bestTile->links[i], bestPoly, bestTile, left, right)
                    : portalPointsOfLink(bestTile->links[i], best->id, bestPoly, bestTile, neighbourPoly, neighbourTile, left, right);
                if (dtNavStatusFailed(portal))
                    return finish(DT_NAV_FAILURE);
                float edge[3], rel[3];
                Sub(edge, right, left);
                const float lenSqr = Dot(edge, edge);
                // Portals shorter than 0.01, including the single points of off-mesh connections,
                // use their left end. On longer ones the current position is projected onto the
                // portal: on one 10 long, a projection at 12 gives t = 1.2, clamped to 0.95, so
                // the node lands at 9.5.
                if (lenSqr > 0.0001f)
                {
                    Sub(rel, best->pos, left);
                    // Kept away from the portal's ends so that paths do not hug corners.
                    const float t = Clamp(Dot(rel, edge) / lenSqr, 0.05f, 0.95f);
                    Mad(neighbourNode->pos, left, edge, t);
                }
                else
                    Copy(neighbourNode->pos, left);
            }

            float stepCost;
            // Leaving a connection flagged with its own cost uses that override as the factor on
            // distance in place of the area's cost.
            if (bestPoly->type() == DT_POLYTYPE_OFFMESH && (bestPoly->verts[4] & DT_LINK_HAS_COST))
            {
                const dtNavOffMeshCon* con = mesh->offMeshConByRef(best->id);
                const float override = con != nullptr ? con->costOverride : 1.0f;
                stepCost = override * Dist(best->pos, neighbourNode->pos);
            }
            else
                stepCost = filter->cost(best->pos, neighbourNode->pos, bestPoly);
            const float cost = best->cost + stepCost;

            float h;
            float newCost = cost;
            // The last leg to the end position is part of the goal's cost, so nothing remains to
            // be estimated and h is 0.
            if (neighbourRef == endRef)
            {
                newCost += filter->cost(neighbourNode->pos, m_EndPos, neighbourPoly);
                h = 0.0f;
            }
            else
            {
                if (firstSeen)
                    neighbourNode->heuristic = heuristic(neighbourRef, neighbourTile, neighbourPoly);
                h = neighbourNode->heuristic;
            }

            // Tracks the node with the smallest estimate to the goal, whatever it cost to reach.
            // Where the goal is unreachable, finishPathSearch returns the path to this node.
            if (h < lastBestCost)
            {
                lastBestCost = h;
                lastBestNode = neighbourNode;
            }

            const float total = newCost + h;
            // Only a strictly cheaper route replaces a known one; a tie keeps the existing parent.
            if ((neighbourNode->isOpen() || neighbourNode->isClosed()) && neighbourNode->total <= total)
                continue;

            neighbourNode->setParent(pool->indexOf(best));
            neighbourNode->cost = newCost;
            neighbourNode->total = total;
            // A cheaper route reopens a node that was already expanded, so that its neighbours get
            // the better cost as well.
            neighbourNode->flagsAndParent &= ~DT_NODE_CLOSED;
            // An open node is already in the heap and only needs to move; its new total has to be
            // stored before this call.
            if (neighbourNode->isOpen())
                open->modify(neighbourNode);
            else
            {
                neighbourNode->flagsAndParent |= DT_NODE_OPEN;
                open->push(neighbourNode);
            }
        }
    }

    // Running out of open nodes without meeting the goal still counts as success. finishPathSearch
    // adds DT_NAV_PARTIAL_RESULT when the best node is not the end polygon.
    if (open->empty())
        status = DT_NAV_SUCCESS | (status & DT_NAV_STATUS_DETAIL_MASK);
    return finish(status);
}

// The parent links lead from the end to the start. Reversing them first lets the copy run forward
// and, if the buffer is short, keep the start of the path: A, B, C with maxPath 2 gives A, B. The
// reversal breaks the search tree, so the search cannot be stepped afterwards.
dtNavStatus dtNavQuery::appendPathFrom(dtSearchNode* last, dtNavPolyRef* path, int* pathCount, int maxPath)
{
    // Reverse the parent chain in place so it runs from the start.
    dtSearchNode* prev = nullptr;
    dtSearchNode* node = last;
    do
    {
        dtSearchNode* next = m_NodePool->nodeAt(node->parent());
        node->setParent(m_NodePool->indexOf(prev));
        prev = node;
        node = next;
    } while (node != nullptr);

    dtNavStatus details = 0;
    int n = 0;
    node = prev;
    do
    {
        if (n >= maxPath)
        {
            details |= DT_NAV_BUFFER_TOO_SMALL;
            break;
        }
        path[n++] = node->id;
        node = m_NodePool->nodeAt(node->parent());
    } while (node != nullptr);
    *pathCount = n;
    return details;
}

// Also accepts a search still in progress, and then returns the path to the best node so far.
// Except for a failed or missing search, the result is a success whose detail bits tell of a
// partial path, a short buffer or exhausted nodes.
dtNavStatus dtNavQuery::finishPathSearch(dtNavPolyRef* path, int* pathCount, int maxPath)
{
    *pathCount = 0;
    if (dtNavStatusFailed(m_SearchStatus) || m_SearchStatus == 0)
    {
        clearSearchState();
        return DT_NAV_FAILURE;
    }
    dtNavStatus details = m_SearchStatus & DT_NAV_STATUS_DETAIL_MASK;
    if (m_StartRef == m_EndRef)
    {
        if (maxPath > 0)
        {
            path[0] = m_StartRef;
            *pathCount = 1;
        }
        else
            details |= DT_NAV_BUFFER_TOO_SMALL;
    }
    else
    {
        if (m_LastBestNode->id != m_EndRef)
            details |= DT_NAV_PARTIAL_RESULT;
        details |= appendPathFrom(m_LastBestNode, path, pathCount, maxPath);
    }
    clearSearchState();
    return DT_NAV_SUCCESS | details;
}

// Ends the path at the furthest polygon of an existing path that the search has reached, instead
// of at the node nearest the goal.
dtNavStatus dtNavQuery::finishPathSearchPartial(const dtNavPolyRef* existing, int existingCount, dtNavPolyRef* path, int* pathCount, int maxPath)
{
    *pathCount = 0;
    if (existingCount == 0)
        return DT_NAV_FAILURE;
    if (dtNavStatusFailed(m_SearchStatus) || m_SearchStatus == 0)
    {
        clearSearchState();
        return DT_NAV_FAILURE;
    }
    dtNavStatus details = m_SearchStatus & DT_NAV_STATUS_DETAIL_MASK;
    if (m_StartRef == m_EndRef)
    {
        if (maxPath > 0)
        {
            path[0] = m_StartRef;
            *pathCount = 1;
        }
        else
            details |= DT_NAV_BUFFER_TOO_SMALL;
    }
    else
    {
        // Walks the existing path backwards until a polygon has a node. With five polygons of
        // which the last two were not reached, the path to the third is returned.
        dtSearchNode* node = nullptr;
        for (int i = existingCount - 1; i >= 0 && node == nullptr; --i)
            node = m_NodePool->find(existing[i]);
        if (node == nullptr)
            return DT_NAV_FAILURE;
        details |= appendPathFrom(node, path, pathCount, maxPath);
    }
    clearSearchState();
    return DT_NAV_SUCCESS | details;
}

// Checked entry for callers that hold only refs. The two types are filled in before the portal is
// looked up, so they are set even if the polygons turn out not to be linked.
dtNavStatus dtNavQuery::portalPoints(dtNavPolyRef from, dtNavPolyRef to, float* left, float* right, uint8_t& fromType, uint8_t& toType) const
{
    const dtNavTile* fromTile;
    const dtNavPoly* fromPoly;
    const dtNavTile* toTile;
    const dtNavPoly* toPoly;
    if (dtNavStatusFailed(m_Mesh->resolveRef(from, &fromTile, &fromPoly)) || dtNavStatusFailed(m_Mesh->resolveRef(to, &toTile, &toPoly)))
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    fromType = fromPoly->type();
    toType = toPoly->type();
    return portalPointsOfPolys(from, fromPoly, fromTile, to, toPoly, toTile, left, right);
}

// Takes the first link of the from polygon that leads to the other, and fails if the two are not
// connected.
dtNavStatus dtNavQuery::portalPointsOfPolys(dtNavPolyRef from, const dtNavPoly* fromPoly, const dtNavTile* fromTile, dtNavPolyRef to, const dtNavPoly* toPoly, const dtNavTile* toTile, float* left, float* right) const
{
    for (uint32_t i = fromPoly->firstLink; i != DT_NAV_NULL_LINK; i = fromTile->links[i].next)
    {
        if (fromTile->links[i].ref == to)
            return portalPointsOfLink(fromTile->links[i], from, fromPoly, fromTile, toPoly, toTile, left, right);
    }
    return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
}

dtNavStatus dtNavQuery::portalPointsOfLink(const dtNavLink& link, dtNavPolyRef from, const dtNavPoly* fromPoly, const dtNavTile* fromTile, const dtNavPoly* toPoly, const dtNavTile* toTile, float* left, float* right) const
{
    // On a link out of an off-mesh connection, edge picks one of the connection's vertices, so the
    // portal is a point and left equals right.
    if (fromPoly->type() == DT_POLYTYPE_OFFMESH)
    {
        if (link.edge >= fromPoly->vertCount)
            return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
        const float* v = &fromTile->verts[fromPoly->verts[link.edge] * 3];
        Copy(left, v);
        Copy(right, v);
        return DT_NAV_SUCCESS;
    }
    // Going onto a connection, the ground polygon's link does not say which end is meant. The
    // connection's own link back to that polygon does, and without one the call fails.
    if (toPoly->type() == DT_POLYTYPE_OFFMESH)
    {
        for (uint32_t i = toPoly->firstLink; i != DT_NAV_NULL_LINK; i = toTile->links[i].next)
        {
            if (toTile->links[i].ref == from)
            {
                const uint8_t edge = toTile->links[i].edge;
                if (edge >= toPoly->vertCount)
                    return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
                const float* v = &toTile->verts[toPoly->verts[edge] * 3];
                Copy(left, v);
                Copy(right, v);
                return DT_NAV_SUCCESS;
            }
        }
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    }

    return GroundPortal(link, fromPoly, fromTile, left, right);
}

// Pulls a funnel through the path's portals and writes a point wherever it has to bend. Points,
// flags and refs share one index; straightFlags and straightRefs may be null. Start and end are
// first moved onto the first and last polygon.
dtNavStatus dtNavQuery::straightPath(const float* startPos, const float* endPos, const dtNavPolyRef* path, int pathCount, float* straight, uint8_t* straightFlags, dtNavPolyRef* straightRefs, int* straightCount, int maxStraight) const
{
    *straightCount = 0;
    if (m_Mesh == nullptr || pathCount <= 0 || path[0] == 0 || maxStraight <= 0)
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;

    float closestStart[3];
    if (dtNavStatusFailed(closestPointOnPoly(path[0], startPos, closestStart)))
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    int n = 0;
    Copy(&straight[0], closestStart);
    if (straightFlags != nullptr)
        straightFlags[0] = DT_PATH_START;
    if (straightRefs != nullptr)
        straightRefs[0] = path[0];
    n = 1;
    if (n >= maxStraight)
    {
        *straightCount = n;
        return DT_NAV_SUCCESS | DT_NAV_BUFFER_TOO_SMALL;
    }

    float closestEnd[3];
    if (dtNavStatusFailed(closestPointOnPoly(path[pathCount - 1], endPos, closestEnd)))
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;

    // The funnel's two sides: 0 right, 1 left. Each holds its end point, the polygon beyond it (0
    // past the path's end), that polygon's type and the portal index it was taken at.
    struct FunnelSide
    {
        float point[3];
        dtNavPolyRef ref;
        uint8_t type;
        int index;
    };
    float portalApex[3];
    Copy(portalApex, closestStart);
    FunnelSide sides[2];
    // Both sides begin on the apex. narrow treats a side that still equals the apex as unset and
    // lets the next portal point replace it.
    for (FunnelSide& side : sides)
    {
        Copy(side.point, portalApex);
        side.ref = path[0];
        side.type = DT_POLYTYPE_GROUND;
        side.index = 0;
    }
    int apexIndex = 0;
    enum FunnelStep
    {
        kFunnelNarrowed,
        kFunnelRestart,
        kFunnelDone,
    };

    // Each restart moves the apex forward, so a pass is at most quadratic in the path length; the
    // bound only stops degenerate (non-finite) geometry from restarting forever.
    const int64_t maxSteps = static_cast<int64_t>(pathCount) * pathCount + 64;
    int64_t steps = 0;
    // The polygon a portal leads to is the next portal's first: resolved once for both.
    dtNavPolyRef resolvedRef = 0;
    const dtNavTile* resolvedTile = nullptr;
    const dtNavPoly* resolvedPoly = nullptr;
    const auto portalOf = [&](dtNavPolyRef from, dtNavPolyRef to, float* left, float* right, uint8_t& fromType, uint8_t& toType) {
        const dtNavTile* fromTile = resolvedTile;
        const dtNavPoly* fromPoly = resolvedPoly;
        // After a restart the walk jumps back, so the cached polygon is used only if it is really
        // this one. Ref 0 is excluded because it is also the cache's empty value.
        if ((from != resolvedRef || from == 0) && dtNavStatusFailed(m_Mesh->resolveRef(from, &fromTile, &fromPoly)))
            return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
        const dtNavTile* toTile;
        const dtNavPoly* toPoly;
        if (dtNavStatusFailed(m_Mesh->resolveRef(to, &toTile, &toPoly)))
            return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
        resolvedRef = to;
        resolvedTile = toTile;
        resolvedPoly = toPoly;
        fromType = fromPoly->type();
        toType = toPoly->type();
        return portalPointsOfPolys(from, fromPoly, fromTile, to, toPoly, toTile, left, right);
    };
    for (int i = 0; i < pathCount && ++steps <= maxSteps; ++i)
    {
        float left[3], right[3];
        uint8_t fromType, toType;
        if (i + 1 < pathCount)
        {
            if (dtNavStatusFailed(portalOf(path[i], path[i + 1], left, right, fromType, toType)))
            {
                // The path does not continue: end on the boundary of the last polygon reached.
                if (dtNavStatusFailed(closestPointOnPolyBoundary(path[i], endPos, closestEnd)))
                    return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
                Copy(&straight[n * 3], closestEnd);
                if (straightFlags != nullptr)
                    straightFlags[n] = 0;
                if (straightRefs != nullptr)
                    straightRefs[n] = path[i];
                n++;
                *straightCount = n;
                return DT_NAV_SUCCESS | (n >= maxStraight ? DT_NAV_BUFFER_TOO_SMALL : 0);
            }
            // A first portal right at the start would make a zero-length first segment.
            if (i == 0 && Dist2DSqr(portalApex, left) < 0.001f * 0.001f)
                continue;
        }
        else
        {
            // The end point acts as a last portal of zero width, which closes the funnel and
            // brings out any corner still pending.
            Copy(left, closestEnd);
            Copy(right, closestEnd);
            fromType = toType = DT_POLYTYPE_GROUND;
        }

        // Narrows side s toward the portal's point c on that side (sign +1 for the right side, -1
        // for the left: the left side is the right one mirrored). When c crosses the other side,
        // that side's point becomes the new apex and a corner, and the walk restarts from it.
        const auto narrow = [&](int s, float sign, const float* c) {
            FunnelSide& own = sides[s];
            const FunnelSide& other = sides[1 - s];
            // In (x, z), take apex (0,0), right (2,4) and left (-1,4). A new right point (3,4)
            // gives area 4 and would widen the funnel, so it is ignored. (1,4) gives -4 and lies
            // right of the left side, so it becomes the new right. (-2,4) lies beyond the left
            // side, so (-1,4) becomes a corner.
            if (!(sign * TriArea2D(portalApex, own.point, c) <= 0.0f))
                return kFunnelNarrowed;
            if (Equal(portalApex, own.point) || sign * TriArea2D(portalApex, other.point, c) > 0.0f)
            {
                Copy(own.point, c);
                // The polygon beyond the portal is kept with the point, so that a corner made from
                // it later can report its ref and off-mesh flag. Ref 0 marks the path's end.
                own.ref = (i + 1 < pathCount) ? path[i + 1] : 0;
                own.type = toType;
                own.index = i;
                return kFunnelNarrowed;
            }
            Copy(portalApex, other.point);
            apexIndex = other.index;
            const dtNavPolyRef apexRef = other.ref;
            uint8_t flags = 0;
            if (apexRef == 0)
                flags = DT_PATH_END;
            else if (other.type == DT_POLYTYPE_OFFMESH)
                flags = DT_PATH_OFFMESH;
            // An apex equal to the last written point adds no duplicate; that point just takes
            // over the newer flags and ref.
            if (!Equal(&straight[(n - 1) * 3], portalApex))
            {
                Copy(&straight[n * 3], portalApex);
                if (straightFlags != nullptr)
                    straightFlags[n] = flags;
                if (straightRefs != nullptr)
                    straightRefs[n] = apexRef;
                n++;
                if (flags == DT_PATH_END || n >= maxStraight)
                    return kFunnelDone;
            }
            else
            {
                if (straightFlags != nullptr)
                    straightFlags[n - 1] = flags;
                if (straightRefs != nullptr)
                    straightRefs[n - 1] = apexRef;
            }
            // The funnel collapses onto the new apex. Setting i to the apex's portal makes the
            // loop continue with the one after it: a corner taken at portal 3 resumes at 4, and
            // portals already seen beyond it are walked again.
            for (FunnelSide& side : sides)
            {
                Copy(side.point, portalApex);
                side.index = apexIndex;
            }
            i = apexIndex;
            return kFunnelRestart;
        };

        FunnelStep step = narrow(0, 1.0f, right);
        // The left side is tried only if the right one did not restart, since a restart has
        // already moved the apex and i.
        if (step == kFunnelNarrowed)
            step = narrow(1, -1.0f, left);
        if (step == kFunnelDone)
        {
            *straightCount = n;
            return DT_NAV_SUCCESS | (n >= maxStraight ? DT_NAV_BUFFER_TOO_SMALL : 0);
        }
    }

    // A last corner lying on the end point is dropped and written again below, so that the final
    // point carries DT_PATH_END and ref 0.
    if (n > 0 && Equal(&straight[(n - 1) * 3], closestEnd))
        n--;
    if (n < maxStraight)
    {
        Copy(&straight[n * 3], closestEnd);
        if (straightFlags != nullptr)
            straightFlags[n] = DT_PATH_END;
        if (straightRefs != nullptr)
            straightRefs[n] = 0;
        n++;
    }
    *straightCount = n;
    // A path that exactly fills the buffer also reports DT_NAV_BUFFER_TOO_SMALL, so that bit alone
    // does not prove points were cut off.
    return DT_NAV_SUCCESS | (n >= maxStraight ? DT_NAV_BUFFER_TOO_SMALL : 0);
}
