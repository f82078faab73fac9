#pragma once
// Writes navigation tiles ("DNAV") and tile sets ("MSET") from hand-listed polygons: the fixtures
// of the navigation tests and the bytes of NavMesh assets the data builder makes. It is not a
// mesh baker: polygons, their areas and flags, off-mesh connections and detail meshes are given;
// it finds neighbours across shared edges and tile borders, sizes the link pool and builds the
// polygon tree.

#include "Runtime/NavMesh/Tiles/NavMeshTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace navtiles
{
struct Polygon
{
    std::vector<int> verts; // 3 to 6 indices into the tile's vertices, clockwise seen from above
    uint32_t flags = 1;
    int area = 0;
    // Explicit neighbour codes, one per edge; empty: found from shared edges and the tile border.
    std::vector<int> neis;
};

struct OffMeshConnection
{
    float start[3] = { 0, 0, 0 };
    float end[3] = { 0, 0, 0 };
    float radius = 0.5f;
    bool bidirectional = true;
    int side = 0xFF; // where the end lands: 0xFF this tile, 0..7 the neighbour on that side
    uint32_t flags = 1;
    int area = 0;
    uint16_t linkType = 0;
    uint32_t userId = 0;
};

// Triangles of one polygon; an index below the polygon's vertex count names its own vertex,
// a larger index k names verts[k - vertex count].
struct DetailMesh
{
    std::vector<float> verts;
    std::vector<int> tris; // 3 per triangle
};

struct TileDescription
{
    int x = 0;
    int y = 0;
    int layer = 0;
    std::vector<float> verts; // 3 per vertex
    std::vector<Polygon> polys;
    std::vector<OffMeshConnection> offMesh;
    // One per polygon, or empty: every polygon gets its own triangle fan.
    std::vector<DetailMesh> details;
    bool noDetailTriangles = false; // detail sub-meshes without triangles
    bool tree = true;
    bool heightMesh = false;
    float walkableHeight = 2.0f;
    float walkableRadius = 0.5f;
    float walkableClimb = 0.5f;
    int extraLinks = 0;
    uint32_t userId = 0;
};

struct TileSetDescription
{
    dtNavMeshParams params = { { 0, 0, 0 }, 10.0f, 10.0f, 1, 64 };
    std::vector<TileDescription> tiles;
};

// False with a message naming the tile, polygon or connection when the description cannot be
// written.
bool WriteTile(const dtNavMeshParams& params, const TileDescription& tile, std::vector<uint8_t>& out, std::string& error);
// Tile i is saved with the reference of slot i (salt 1).
bool WriteTileSet(const TileSetDescription& set, std::vector<uint8_t>& out, std::string& error);
// Pairs of polygon edges of the tile that overlap on one line without being the same edge (a
// T-junction), one description each: the writer links only identical edges, so agents stop there.
std::vector<std::string> FindTJunctions(const TileDescription& tile);
// The reference slot i gets with salt 1 under these parameters.
dtNavTileRef SavedTileRef(const dtNavMeshParams& params, int slot);
}
