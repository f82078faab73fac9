#pragma once
// The tiled navigation mesh: baked tile blocks threaded together by links and addressed by
// polygon references. Geometry is never rebuilt; the only mutable state after loading is the
// off-mesh link state, the off-mesh vertices moved when attached (their polygons' bounds records
// measured again), and the change stamp.

#include "Runtime/NavMesh/Tiles/NavMeshTypes.h"

// Edges measured side by side (8 lanes, at least DT_NAV_VERTS_PER_POLY).
static const int DT_NAV_POLY_EDGE_LANES = 8;

// What the queries ask of a ground polygon again and again, worked out once when its tile is
// added: its bounds in xz and, for a level polygon, its one height.
struct dtNavPolyBounds
{
    float minX, minZ, maxX, maxZ;
    float levelHeight;
    bool level; // every vertex and detail vertex at levelHeight, with detail triangles to hit
    // The vertices' x and z in order, each followed by vertex 0's up to the end: element j and
    // j + 1 are the ends of edge j for every j below 8, vertex 0 standing in past the last edge.
    float x[DT_NAV_POLY_EDGE_LANES + 1];
    float z[DT_NAV_POLY_EDGE_LANES + 1];
};

struct dtNavTile
{
    uint32_t salt;
    uint32_t linksFreeList;
    dtNavTileHeader* header;
    dtNavPoly* polys;
    float* verts;
    dtNavLink* links;
    dtNavPolyDetail* detailMeshes;
    float* detailVerts;
    dtNavDetailTri* detailTris;
    dtNavBVNode* bvTree; // null without tree nodes
    dtNavOffMeshCon* offMeshCons;
    unsigned char* data;
    int32_t dataSize;
    int32_t flags;
    dtNavTile* next; // free-list link while free, lookup chain while in use
    dtNavPolyBounds* polyBounds; // one per polygon, owned by the mesh (not part of the block)
};

class dtTiledNavMesh
{
public:
    dtTiledNavMesh();
    ~dtTiledNavMesh();
    dtTiledNavMesh(const dtTiledNavMesh&) = delete;
    dtTiledNavMesh& operator=(const dtTiledNavMesh&) = delete;

    dtNavStatus init(const dtNavMeshParams& params, int tileCapacity);
    // The bytes of a tile set of `size` bytes; the tiles' blocks are copied.
    dtNavStatus loadTileSet(const unsigned char* data, int size);
    // The block stays the caller's unless flags hold DT_TILE_FREE_DATA.
    dtNavStatus addTile(unsigned char* data, int dataSize, int flags, dtNavTileRef lastRef, dtNavTileRef* result);

    int tileCapacity() const { return m_TileCapacity; }
    int tileCount() const { return m_TileCount; }
    int changeStamp() const { return m_ChangeStamp; }
    const dtNavMeshParams& params() const { return m_Params; }

    dtNavTile* getTile(int i) { return &m_Tiles[i]; }
    const dtNavTile* getTile(int i) const { return &m_Tiles[i]; }
    dtNavTileRef getTileRef(const dtNavTile* tile) const;
    dtNavPolyRef getPolyRefBase(const dtNavTile* tile) const;

    dtNavTile* tileAt(int x, int y, int layer) const;
    int tilesAt(int x, int y, dtNavTile** tiles, int maxTiles) const;
    int neighbourTilesAt(int x, int y, int side, dtNavTile** tiles, int maxTiles) const;
    void tileCoordOf(const float* pos, int& tx, int& ty) const;

    // Inline: the path search resolves every polygon it expands.
    dtNavStatus resolveRef(dtNavPolyRef ref, const dtNavTile** tile, const dtNavPoly** poly) const
    {
        if (ref == 0)
            return DT_NAV_FAILURE;
        uint32_t salt, it, ip;
        decodeRef(ref, salt, it, ip);
        if (it >= static_cast<uint32_t>(m_TileCapacity))
            return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
        const dtNavTile& t = m_Tiles[it];
        if (t.salt != salt || t.header == nullptr)
            return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
        if (ip >= static_cast<uint32_t>(t.header->polyCount))
            return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
        *tile = &t;
        *poly = &t.polys[ip];
        return DT_NAV_SUCCESS;
    }
    // For references the library made itself.
    void resolveRefUnchecked(dtNavPolyRef ref, const dtNavTile** tile, const dtNavPoly** poly) const
    {
        uint32_t salt, it, ip;
        decodeRef(ref, salt, it, ip);
        *tile = &m_Tiles[it];
        *poly = &m_Tiles[it].polys[ip];
    }
    bool isValidRef(dtNavPolyRef ref) const
    {
        const dtNavTile* tile;
        const dtNavPoly* poly;
        return !dtNavStatusFailed(resolveRef(ref, &tile, &poly));
    }

    dtNavPolyRef encodeRef(uint32_t salt, uint32_t tile, uint32_t poly) const;
    void decodeRef(dtNavPolyRef ref, uint32_t& salt, uint32_t& tile, uint32_t& poly) const
    {
        const uint32_t saltMask = (1u << m_SaltBits) - 1;
        const uint32_t tileMask = (1u << m_TileBits) - 1;
        const uint32_t polyMask = (1u << m_PolyBits) - 1;
        salt = (ref >> (m_PolyBits + m_TileBits)) & saltMask;
        tile = (ref >> m_PolyBits) & tileMask;
        poly = ref & polyMask;
    }
    uint32_t decodePolyIndex(dtNavPolyRef ref) const { return ref & ((1u << m_PolyBits) - 1); }

    // Off-mesh connections; all fail with DT_NAV_FAILURE when the reference does not resolve or
    // is not an off-mesh polygon.
    dtNavStatus offMeshEndPoints(dtNavPolyRef prevRef, dtNavPolyRef ref, float* startPos, float* endPos) const;
    const dtNavOffMeshCon* offMeshConByRef(dtNavPolyRef ref, const dtNavPoly** poly = nullptr) const;
    dtNavStatus setOffMeshUserId(dtNavPolyRef ref, uint32_t id);
    dtNavStatus getOffMeshUserId(dtNavPolyRef ref, uint32_t* id) const;
    dtNavStatus setOffMeshCostOverride(dtNavPolyRef ref, float cost);
    dtNavStatus getOffMeshLinkState(dtNavPolyRef ref, uint16_t* state) const;
    dtNavStatus getOffMeshLinkType(dtNavPolyRef ref, uint16_t* type) const;
    dtNavStatus setOffMeshActive(dtNavPolyRef ref, bool on);
    dtNavStatus setOffMeshOccupied(dtNavPolyRef ref, bool on);

    // Used by the queries: polygons of one tile overlapping a box, the nearest one.
    int polysInTileBox(const dtNavTile* tile, const float* qmin, const float* qmax, dtNavPolyRef* polys, int maxPolys) const;
    dtNavPolyRef nearestPolyInTile(const dtNavTile* tile, const float* center, const float* extents, float* nearestPt) const;
    void closestPointInTilePoly(const dtNavTile* tile, int polyIndex, const float* pos, float* closest) const;

private:
    void bumpChangeStamp();
    dtNavPoly* offMeshPoly(dtNavPolyRef ref, dtNavTile** tile) const;
    void freeAll();

    void connectInternalLinks(dtNavTile* tile);
    void linkOffMeshStarts(dtNavTile* tile);
    void linkTileBorders(dtNavTile* tile, dtNavTile* target, int side);
    void linkOffMeshLandings(dtNavTile* tile, dtNavTile* target, int side);
    int findPortalPolys(const float* va, const float* vb, const dtNavTile* tile, int side, dtNavPolyRef* refs, float* areas, int maxPolys) const;

public:
    // Declaration order as the record keeps it.
    float m_Orig[3];
    float m_TileWidth;
    float m_TileHeight;
    int32_t m_TileCapacity;
    int32_t m_LookupSize;
    int32_t m_LookupMask;
    int32_t m_TileCount;
    dtNavTile** m_PosLookup;
    dtNavTile* m_NextFree;
    dtNavTile* m_Tiles;
    int32_t m_SaltBits;
    int32_t m_TileBits;
    int32_t m_PolyBits;
    int32_t m_ChangeStamp;

private:
    dtNavMeshParams m_Params;
};

// A zeroed mesh with change stamp 1, or null.
dtTiledNavMesh* allocTiledNavMesh();
// Null is ignored.
void freeTiledNavMesh(dtTiledNavMesh* mesh);

// Checks a tile block before it is linked: every count against the bytes there are, every index
// against what it indexes. Baked tiles pass; anything else is DT_NAV_FAILURE | DT_NAV_INVALID_PARAM.
dtNavStatus dtValidateTileData(const unsigned char* data, int dataSize, int polyBits);
