#pragma once
// The wall segments nearest an agent, cached for avoidance: at most 8, nearest first.

#include "Runtime/NavMesh/Tiles/NavMeshQuery.h"

class dtWallBoundary
{
public:
    static const int kMaxSegments = 8;

    struct Segment
    {
        float s[6];  // start, end
        float key;   // squared xz distance from the centre
    };

    dtWallBoundary();
    void reset();
    void update(dtNavPolyRef ref, const float* pos, float range, dtNavQuery* query, const dtNavFilter* filter);

    const float* center() const { return m_Center; }
    int segmentCount() const { return m_SegmentCount; }
    const Segment& segment(int i) const { return m_Segments[i]; }

private:
    void addSegment(float key, const float* s);

    float m_Center[3];
    Segment m_Segments[kMaxSegments];
    int m_SegmentCount;
};
