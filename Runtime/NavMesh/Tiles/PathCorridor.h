/*
 * Holds a position, a target and the polygons between them in one buffer of fixed capacity, along
 * with merge functions that also work on plain arrays. init has to succeed before a path can be
 * stored; reset or setPath then fills it, and the move and shortcut calls return early while it is
 * empty. The flags and the stamp are only recorded here, and acting on them is left to the caller.
 */
#pragma once
// An agent's polygon path from the polygon under it to its goal, kept valid while it moves.

#include "Runtime/NavMesh/Tiles/NavMeshQuery.h"

static const uint32_t DT_CORRIDOR_VALID = 0x1;
// Set only through setPath's partial argument; init, reset and a setPath without it clear it.
static const uint32_t DT_CORRIDOR_PARTIAL = 0x2;

class dtCorridor
{
public:
    dtCorridor();
    ~dtCorridor();
    dtCorridor(const dtCorridor&) = delete;
    dtCorridor& operator=(const dtCorridor&) = delete;

    bool init(const dtTiledNavMesh* mesh, int capacity);
    void reset(dtNavPolyRef ref, const float* pos);
    // Copies at most the capacity.
    void setPath(const float* target, const dtNavPolyRef* path, int count, bool partial);
    void collapseToTarget();
    void setValid(bool on);
    void setStale(bool on);
    void setStamp(int stamp) { m_Stamp = stamp; }
    // Moves the position alone; the path is not checked against it.
    void setPosition(const float* pos) { m_Pos[0] = pos[0]; m_Pos[1] = pos[1]; m_Pos[2] = pos[2]; }

    int corners(float* cornerVerts, uint8_t* cornerFlags, dtNavPolyRef* cornerRefs, int maxCorners, const dtNavQuery* query) const;
    void shortcutVisible(const float* next, float range, const dtNavQuery* query, const dtNavFilter* filter);
    // False for a path of two polygons or fewer, which has no middle to shorten.
    bool shortcutTopology(dtNavQuery* query, const dtNavFilter* filter);
    // False when the link is not on the path or its end points cannot be had.
    bool crossOffMeshLink(dtNavPolyRef offMeshRef, float* startPos, float* endPos, const dtNavQuery* query);
    void movePosition(const float* newPos, dtNavQuery* query, const dtNavFilter* filter);
    void moveTarget(const float* newTarget, dtNavQuery* query, const dtNavFilter* filter);

    const float* position() const { return m_Pos; }
    const float* target() const { return m_Target; }
    dtNavPolyRef firstPoly() const { return m_PathCount > 0 ? m_Path[0] : 0; }
    dtNavPolyRef lastPoly() const { return m_PathCount > 0 ? m_Path[m_PathCount - 1] : 0; }
    const dtNavPolyRef* path() const { return m_Path; }
    int pathCount() const { return m_PathCount; }
    int capacity() const { return m_Capacity; }
    uint32_t flags() const { return m_Flags; }
    bool isValid() const { return (m_Flags & DT_CORRIDOR_VALID) != 0; }
    bool isPartial() const { return (m_Flags & DT_CORRIDOR_PARTIAL) != 0; }
    int stamp() const { return m_Stamp; }

private:
    float m_Pos[3];
    float m_Target[3];
    const dtTiledNavMesh* m_Mesh;
    // Owned: init allocates m_Capacity entries and the destructor frees them. Copying is deleted
    // so that two corridors cannot free the same buffer.
    dtNavPolyRef* m_Path;
    int m_PathCount;
    int m_Capacity;
    uint32_t m_Flags;
    // The mesh's change stamp the path goes with, or 0 once setStale marked it.
    int m_Stamp;
};

// The merges answer the new count, never above the capacity; path may be overwritten in place.
int mergeCorridorStartMoved(dtNavPolyRef* path, int count, int capacity, const dtNavPolyRef* visited, int visitedCount);
int mergeCorridorEndMoved(dtNavPolyRef* path, int count, int capacity, const dtNavPolyRef* visited, int visitedCount);
int mergeCorridorStartShortcut(dtNavPolyRef* path, int count, int capacity, const dtNavPolyRef* visited, int visitedCount);
