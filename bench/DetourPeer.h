#pragma once
// Detour's mesh and query as the navigation benchmark's peer, behind plain types: Detour's headers
// and the navigation library's name the same records, so they never meet in one source.

#include <cstdint>

struct DetourPeerInput
{
    const uint16_t* verts;  // 3 per vertex, in cells
    int vertCount;
    const uint16_t* polys;  // 2 * nvp per polygon
    const uint8_t* areas;
    const uint16_t* flags;
    int polyCount;
    int nvp;
    const uint32_t* detailMeshes;
    const float* detailVerts;
    int detailVertCount;
    const uint8_t* detailTris;
    int detailTriCount;
    const float* linkVerts; // 6 per link
    const float* linkRadii;
    const uint8_t* linkBidirectional;
    int linkCount;
    float walkableHeight, walkableRadius, walkableClimb;
    float bmin[3], bmax[3];
    float cs, ch;
    int nodes;
};

struct DetourPeer;
// Null when Detour refuses the data.
DetourPeer* MakeDetourPeer(const DetourPeerInput& input);
void FreeDetourPeer(DetourPeer* peer);
// The nearest polygon's reference (0 for none).
uint32_t DetourNearest(DetourPeer* peer, const float* point, const float* extents, float* nearest);
// Path search and corners from point i to point i + 1 for i < count (refs from DetourNearest);
// returns the sum of corner counts.
int DetourPaths(DetourPeer* peer, const float* points, const uint32_t* refs, int count);
// Nearest-polygon queries of count points; returns how many found one.
int DetourNearestAll(DetourPeer* peer, const float* points, int count, const float* extents);
