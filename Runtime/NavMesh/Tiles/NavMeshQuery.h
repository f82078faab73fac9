#pragma once
// Queries on a dtTiledNavMesh: the polygon filter, the sliced A* path search with its straight
// path, and the spatial questions (nearest polygon, heights, raycasts, slides, neighbourhoods,
// walls, closest edge). Results go to caller-owned arrays with an explicit maximum; the pools are
// sized by init and nothing allocates afterwards. One query object per thread.

#include "Runtime/NavMesh/Tiles/SearchNodePool.h"
#include "Runtime/NavMesh/Tiles/TiledNavMesh.h"

class dtNavFilter
{
public:
    dtNavFilter();
    explicit dtNavFilter(uint32_t includeMask);

    bool passes(const dtNavPoly* poly) const;
    // Only the two masks (for steps that skip off-mesh polygons altogether).
    bool passesMasks(const dtNavPoly* poly) const { return (poly->flags & m_IncludeMask) != 0 && (poly->flags & m_ExcludeMask) == 0; }
    float cost(const float* a, const float* b, const dtNavPoly* poly) const;

    float areaCost(int area) const { return m_AreaCost[area]; }
    void setAreaCost(int area, float cost) { m_AreaCost[area] = cost; }
    uint32_t includeMask() const { return m_IncludeMask; }
    uint32_t excludeMask() const { return m_ExcludeMask; }
    void setIncludeMask(uint32_t mask) { m_IncludeMask = mask; }
    void setExcludeMask(uint32_t mask) { m_ExcludeMask = mask; }

private:
    float m_AreaCost[DT_NAV_MAX_AREAS];
    uint32_t m_IncludeMask;
    uint32_t m_ExcludeMask;
};

// Refines the heights of ground polygons (the engine's height mesh and terrains).
class dtHeightQuery
{
public:
    virtual ~dtHeightQuery() {}
    virtual dtNavStatus getHeight(dtNavPolyRef ref, const float* pos, float* height) const = 0;
};

class dtNavQuery
{
public:
    dtNavQuery();
    ~dtNavQuery();
    dtNavQuery(const dtNavQuery&) = delete;
    dtNavQuery& operator=(const dtNavQuery&) = delete;

    // maxNodes 1..65535.
    dtNavStatus init(const dtTiledNavMesh* mesh, int maxNodes);
    const dtTiledNavMesh* mesh() const { return m_Mesh; }
    void setHeightQuery(const dtHeightQuery* query) { m_HeightQuery = query; }
    const dtHeightQuery* heightQuery() const { return m_HeightQuery; }

    // Path search, sliced: begin, step (any number of times), finish.
    dtNavStatus beginPathSearch(dtNavPolyRef startRef, dtNavPolyRef endRef, const float* startPos, const float* endPos, const dtNavFilter* filter);
    dtNavStatus stepPathSearch(int maxIter, int* doneIters);
    dtNavStatus finishPathSearch(dtNavPolyRef* path, int* pathCount, int maxPath);
    dtNavStatus finishPathSearchPartial(const dtNavPolyRef* existing, int existingCount, dtNavPolyRef* path, int* pathCount, int maxPath);
    dtNavStatus straightPath(const float* startPos, const float* endPos, const dtNavPolyRef* path, int pathCount, float* straight, uint8_t* straightFlags, dtNavPolyRef* straightRefs, int* straightCount, int maxStraight) const;
    dtNavStatus portalPoints(dtNavPolyRef from, dtNavPolyRef to, float* left, float* right, uint8_t& fromType, uint8_t& toType) const;
    dtNavStatus portalPointsOfPolys(dtNavPolyRef from, const dtNavPoly* fromPoly, const dtNavTile* fromTile, dtNavPolyRef to, const dtNavPoly* toPoly, const dtNavTile* toTile, float* left, float* right) const;

    // Spatial queries.
    dtNavStatus queryPolygons(const float* center, const float* extents, const dtNavFilter* filter, dtNavPolyRef* polys, int* polyCount, int maxPolys) const;
    dtNavStatus findNearestPoly(const float* center, const float* extents, const dtNavFilter* filter, dtNavPolyRef* nearestRef, float* nearestPt) const;
    dtNavStatus closestPointOnPoly(dtNavPolyRef ref, const float* pos, float* closest) const;
    dtNavStatus closestPointOnPolyBoundary(dtNavPolyRef ref, const float* pos, float* closest) const;
    dtNavStatus polyHeight(dtNavPolyRef ref, const float* pos, float* height) const;
    dtNavStatus detailHeight(dtNavPolyRef ref, const float* pos, float* height) const;
    dtNavStatus raycast(dtNavPolyRef startRef, const float* startPos, const float* endPos, const dtNavFilter* filter, float* t, float* hitNormal, float* hitPos, dtNavPolyRef* path, int* pathCount, int maxPath) const;
    dtNavStatus raycastWithCost(dtNavPolyRef startRef, const float* startPos, const float* endPos, const dtNavFilter* filter, float* t, float* hitNormal, uint32_t* blockingFlags, float* cost) const;
    dtNavStatus slideAlongSurface(dtNavPolyRef startRef, const float* startPos, const float* endPos, const dtNavFilter* filter, float* resultPos, dtNavPolyRef* visited, int* visitedCount, int maxVisited);
    dtNavStatus localNeighbourhood(dtNavPolyRef startRef, const float* center, float radius, const dtNavFilter* filter, dtNavPolyRef* resultRefs, dtNavPolyRef* resultParents, int* resultCount, int maxResult);
    dtNavStatus polyWallSegments(dtNavPolyRef ref, const dtNavFilter* filter, float* segmentVerts, dtNavPolyRef* segmentRefs, int* segmentCount, int maxSegments) const;
    dtNavStatus closestEdge(dtNavPolyRef startRef, const float* center, const dtNavFilter* filter, uint32_t* blockingFlags, float* hitNormal, float* hitPos);
    bool polyEdge(dtNavPolyRef ref, int edge, float* start, float* end) const;
    uint32_t polyFlags(dtNavPolyRef ref) const;
    bool isPassable(dtNavPolyRef ref, const dtNavFilter* filter) const;

    // The pools, for tests of their use.
    const dtSearchNodePool* nodePool() const { return m_NodePool; }

private:
    // Calls visit(ref) for every passable polygon of the tile overlapping the box (in 3D: a box
    // wholly above or below the tile's bounds meets nothing there); visit returns false to stop,
    // and so does this.
    template<class Visit>
    bool visitPolysInTileBox(const dtNavTile* tile, const float* qmin, const float* qmax, const dtNavFilter* filter, Visit& visit) const;
    // The same over every tile the box reaches.
    template<class Visit>
    bool visitPolysInBox(const float* qmin, const float* qmax, const dtNavFilter* filter, Visit& visit) const;
    float heuristic(dtNavPolyRef ref, const dtNavTile* tile, const dtNavPoly* poly) const;
    // closestPointOnPoly for a reference already resolved.
    void closestPointOnResolvedPoly(dtNavPolyRef ref, const dtNavTile* tile, const dtNavPoly* poly, const float* pos, float* closest) const;
    bool fanHeight(const dtNavTile* tile, const dtNavPoly* poly, const float* pos, float& height) const;
    // portalPointsOfPolys with the link from the first polygon to the second already found.
    dtNavStatus portalPointsOfLink(const dtNavLink& link, dtNavPolyRef from, const dtNavPoly* fromPoly, const dtNavTile* fromTile, const dtNavPoly* toPoly, const dtNavTile* toTile, float* left, float* right) const;
    void clearSearchState();
    dtNavStatus appendPathFrom(dtSearchNode* last, dtNavPolyRef* path, int* pathCount, int maxPath);

    // Declaration order as the record keeps it.
    const dtTiledNavMesh* m_Mesh;
    const dtHeightQuery* m_HeightQuery;
    dtNavStatus m_SearchStatus;
    dtSearchNode* m_LastBestNode;
    float m_LastBestCost;
    dtNavPolyRef m_StartRef;
    dtNavPolyRef m_EndRef;
    float m_StartPos[3];
    float m_EndPos[3];
    const dtNavFilter* m_Filter;
    dtSearchNodePool* m_SmallPool;
    dtSearchNodePool* m_NodePool;
    dtSearchHeap* m_OpenList;
};

// A query with everything but the mesh zeroed, or null.
dtNavQuery* allocNavQuery();
// Null is ignored.
void freeNavQuery(dtNavQuery* query);
