/*
 * Keeps a short list of nearby wall segments sorted by distance. update collects the polygons
 * around a position, asks the query for the wall segments of each and passes those in range to
 * addSegment, which does the sorting and dropping. After a reset the centre is the largest float
 * on each axis and the list is empty.
 */
#include "Runtime/NavMesh/Tiles/WallBoundary.h"

#include "Runtime/NavMesh/Tiles/NavMeshMath.h"

#include <cstring>

using namespace dtnav;

namespace
{
const int kMaxLocalPolys = 16;
const int kMaxPolySegments = 18;
}

dtWallBoundary::dtWallBoundary()
{
    memset(m_Segments, 0, sizeof(m_Segments));
    reset();
}

void dtWallBoundary::reset()
{
    Set(m_Center, kLargestFloat, kLargestFloat, kLargestFloat);
    m_SegmentCount = 0;
}

// With keys 1, 4 and 9 stored, a new key 4 goes in at index 2, behind its equal, and 9 moves to
// index 3.
void dtWallBoundary::addSegment(float key, const float* s)
{
    // Ascending keys; a full list drops whichever is farthest.
    int i = 0;
    while (i < m_SegmentCount && m_Segments[i].key <= key)
        i++;
    if (i >= kMaxSegments)
        return;
    // In a full list the shift starts at index 7, so the last segment is overwritten and nothing
    // is written past the array.
    const int last = Min(m_SegmentCount, kMaxSegments - 1);
    for (int k = last; k > i; --k)
        m_Segments[k] = m_Segments[k - 1];
    m_Segments[i].key = key;
    memcpy(m_Segments[i].s, s, sizeof(float) * 6);
    if (m_SegmentCount < kMaxSegments)
        m_SegmentCount++;
}

void dtWallBoundary::update(dtNavPolyRef ref, const float* pos, float range, dtNavQuery* query, const dtNavFilter* filter)
{
    if (ref == 0)
    {
        reset();
        return;
    }
    Copy(m_Center, pos);
    dtNavPolyRef polys[kMaxLocalPolys];
    int npolys = 0;
    query->localNeighbourhood(ref, pos, range, filter, polys, nullptr, &npolys, kMaxLocalPolys);
    m_SegmentCount = 0;
    const float rangeSqr = range * range;
    float segs[kMaxPolySegments * 6];
    dtNavPolyRef segRefs[kMaxPolySegments];
    for (int j = 0; j < npolys; ++j)
    {
        int nsegs = 0;
        query->polyWallSegments(polys[j], filter, segs, segRefs, &nsegs, kMaxPolySegments);
        for (int k = 0; k < nsegs; ++k)
        {
            // A neighbour the filter lets through makes this segment an opening, not a wall.
            if (segRefs[k] != 0 && query->isPassable(segRefs[k], filter))
                continue;
            const float* s = &segs[k * 6];
            float tseg;
            const float distSqr = DistPtSegSqr2D(pos, s, s + 3, tseg);
            if (distSqr > rangeSqr)
                continue;
            addSegment(distSqr, s);
        }
    }
}
