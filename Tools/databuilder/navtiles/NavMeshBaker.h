#pragma once
// Bakes a navigation mesh from triangles with Recast (Debian's librecast): the triangles are
// voxelised, the walkable spans filtered for the agent's height, climb and radius, split into
// regions, traced into contours and made into polygons of up to six vertices with detail meshes.
// The result is one tile description in the tile writer's terms, so that the writer makes the
// bytes the engine loads; the polygon mesh Recast made is also handed out as it is, for a peer
// built from the same polygons (the benchmark's).

#include "Tools/databuilder/navtiles/NavTileWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace navtiles
{
struct BakeGeometry
{
    std::vector<float> verts; // 3 per vertex, world space
    std::vector<int> tris;    // 3 per triangle
    // Adds the 12 triangles of a box: centre, half extents and rotation (a unit quaternion x, y,
    // z, w) in world space.
    void AddBox(const float* centre, const float* halfExtents, const float* rotation);
    // The same from the 8 corners of a box (corner i at -/+ x for bit 0, y for bit 1, z for bit 2).
    void AddBoxCorners(const float (*corners)[3]);
};

struct BakeSettings
{
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentClimb = 0.4f;
    float agentSlope = 45.0f; // degrees
    // Voxel size along x and z and along y; 0 chooses radius / 3 and climb / 2 (at most 0.1).
    float cellSize = 0.0f;
    float cellHeight = 0.0f;
    float maxEdgeLength = 12.0f;   // world units; 0 leaves edges unsplit
    float maxSimplificationError = 1.3f; // cells
    float minRegionArea = 8.0f;    // cells (squared): smaller islands are dropped
    float mergeRegionArea = 20.0f; // cells (squared)
    float detailSampleDistance = 6.0f;  // cells
    float detailSampleMaxError = 1.0f;  // cell heights
    std::vector<OffMeshConnection> offMesh;
};

// Recast's own polygon mesh and detail mesh, copied out.
struct BakedPolyMesh
{
    std::vector<uint16_t> verts; // 3 per vertex, in cells from bmin
    std::vector<uint16_t> polys; // 2 * nvp per polygon: vertices, then neighbours
    std::vector<uint16_t> flags;
    std::vector<uint8_t> areas;
    int nvp = 6;
    float bmin[3] = { 0, 0, 0 };
    float bmax[3] = { 0, 0, 0 };
    float cs = 0.0f;
    float ch = 0.0f;
    std::vector<uint32_t> detailMeshes; // 4 per polygon: vertex base, count, triangle base, count
    std::vector<float> detailVerts;
    std::vector<uint8_t> detailTris; // 4 per triangle
};

// One tile covering the geometry's bounds: set.params (origin at the bounds' minimum, tile width
// and height the bounds' size) and set.tiles[0]. False with a reason when there is nothing to
// bake, the settings are out of range or Recast fails.
bool BakeNavMesh(const BakeGeometry& geometry, const BakeSettings& settings, TileSetDescription& set, std::string& error,
                 BakedPolyMesh* baked = nullptr);
}
