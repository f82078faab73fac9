#pragma once
// Status words, polygon references and the records of baked tile data ("DNAV" tiles inside "MSET"
// tile sets). The records are the bytes of the files: little-endian, sizes and offsets fixed below.

#include <cstddef>
#include <cstdint>

typedef uint32_t dtNavStatus;

static const dtNavStatus DT_NAV_FAILURE = 0x80000000u;
static const dtNavStatus DT_NAV_SUCCESS = 0x40000000u;
static const dtNavStatus DT_NAV_IN_PROGRESS = 0x20000000u;
static const dtNavStatus DT_NAV_STATUS_DETAIL_MASK = 0x00FFFFFFu;
static const dtNavStatus DT_NAV_WRONG_MAGIC = 0x1;
static const dtNavStatus DT_NAV_WRONG_VERSION = 0x2;
static const dtNavStatus DT_NAV_OUT_OF_MEMORY = 0x4;
static const dtNavStatus DT_NAV_INVALID_PARAM = 0x8;
static const dtNavStatus DT_NAV_BUFFER_TOO_SMALL = 0x10;
static const dtNavStatus DT_NAV_OUT_OF_NODES = 0x20;
static const dtNavStatus DT_NAV_PARTIAL_RESULT = 0x40;
static const dtNavStatus DT_NAV_NOT_SET = 0x80;

// Failed when negative as a signed 32-bit integer.
inline bool dtNavStatusFailed(dtNavStatus status)
{
    return (status & DT_NAV_FAILURE) != 0;
}
inline bool dtNavStatusSucceeded(dtNavStatus status)
{
    return (status & DT_NAV_SUCCESS) != 0;
}
inline bool dtNavStatusInProgress(dtNavStatus status)
{
    return (status & DT_NAV_IN_PROGRESS) != 0;
}
inline bool dtNavStatusDetail(dtNavStatus status, dtNavStatus detail)
{
    return (status & detail) != 0;
}

// Salt, tile index and polygon index, from the most significant end; 0 is no polygon.
typedef uint32_t dtNavPolyRef;
typedef uint32_t dtNavTileRef;

static const uint32_t DT_NAV_TILE_MAGIC = 0x444E4156u; // "DNAV"
static const int32_t DT_NAV_TILE_VERSION = 13;
static const uint32_t DT_NAV_SET_MAGIC = 0x4D534554u; // "MSET"
static const int32_t DT_NAV_SET_VERSION = 1;

static const int DT_NAV_VERTS_PER_POLY = 6;
static const uint32_t DT_NAV_NULL_LINK = 0xFFFFFFFFu;
static const uint16_t DT_NAV_EXT_LINK = 0x8000;
// Area costs are indexed by the area number; baked areas are 0 to 31.
static const int DT_NAV_MAX_AREAS = 32;

// Tile header flags.
static const uint32_t DT_TILE_FLAG_HEIGHT_MESH = 0x1;
// Tile slot flags: the block is freed with the mesh.
static const int32_t DT_TILE_FREE_DATA = 1;

// Polygon types (high 2 bits of the area byte).
static const uint8_t DT_POLYTYPE_GROUND = 0;
static const uint8_t DT_POLYTYPE_OFFMESH = 1;

// Run-time state of an off-mesh polygon, kept in its vertex slot 4.
static const uint16_t DT_LINK_ACTIVE = 0x1;
static const uint16_t DT_LINK_OCCUPIED = 0x2;
static const uint16_t DT_LINK_HAS_USER_ID = 0x4;
static const uint16_t DT_LINK_HAS_COST = 0x8;

static const uint8_t DT_OFFMESH_BIDIR = 0x1;

// Straight-path corner flags.
static const uint8_t DT_PATH_START = 0x1;
static const uint8_t DT_PATH_END = 0x2;
static const uint8_t DT_PATH_OFFMESH = 0x4;

struct dtNavTileHeader
{
    uint32_t magic;
    int32_t version;
    int32_t x;
    int32_t y; // grid row along z
    int32_t layer;
    uint32_t userId;
    int32_t polyCount;
    int32_t vertCount;
    int32_t maxLinkCount;
    int32_t detailMeshCount;
    int32_t detailVertCount;
    int32_t detailTriCount;
    int32_t bvNodeCount;
    int32_t offMeshConCount;
    int32_t offMeshBase; // index of the first off-mesh polygon
    uint32_t flags;
    float walkableHeight;
    float walkableRadius;
    float walkableClimb;
    float bmin[3];
    float bmax[3];
    float bvQuantFactor;
};
static_assert(sizeof(dtNavTileHeader) == 104, "tile header is 104 bytes");
static_assert(offsetof(dtNavTileHeader, polyCount) == 24 && offsetof(dtNavTileHeader, offMeshBase) == 56, "tile header counts");
static_assert(offsetof(dtNavTileHeader, flags) == 60 && offsetof(dtNavTileHeader, walkableClimb) == 72, "tile header flags");
static_assert(offsetof(dtNavTileHeader, bmin) == 76 && offsetof(dtNavTileHeader, bmax) == 88 && offsetof(dtNavTileHeader, bvQuantFactor) == 100, "tile header bounds");

struct dtNavPoly
{
    uint32_t firstLink;
    uint16_t verts[DT_NAV_VERTS_PER_POLY]; // off-mesh: slot 4 link state, slot 5 link type
    uint16_t neis[DT_NAV_VERTS_PER_POLY];  // 0 wall, 1..0x7FFF polygon + 1, 0x8000 | side border
    uint32_t flags;
    uint8_t vertCount;
    uint8_t areaAndType;
    uint8_t pad[2];

    uint8_t area() const { return areaAndType & 0x3F; }
    uint8_t type() const { return areaAndType >> 6; }
};
static_assert(sizeof(dtNavPoly) == 36, "polygon is 36 bytes");
static_assert(offsetof(dtNavPoly, verts) == 4 && offsetof(dtNavPoly, neis) == 16 && offsetof(dtNavPoly, flags) == 28, "polygon fields");
static_assert(offsetof(dtNavPoly, vertCount) == 32 && offsetof(dtNavPoly, areaAndType) == 33, "polygon counts");

struct dtNavLink
{
    dtNavPolyRef ref;
    uint32_t next;
    uint8_t edge; // 0xFF: back from a landing polygon to an off-mesh polygon
    uint8_t side; // 0..7 across a tile border, 0xFF inside a tile or cell
    uint8_t bmin; // portal fractions of the edge in 1/255 steps
    uint8_t bmax;
};
static_assert(sizeof(dtNavLink) == 12 && offsetof(dtNavLink, edge) == 8 && offsetof(dtNavLink, bmax) == 11, "link is 12 bytes");

struct dtNavPolyDetail
{
    uint32_t vertBase;
    uint32_t triBase;
    uint16_t vertCount; // not read
    uint16_t triCount;
};
static_assert(sizeof(dtNavPolyDetail) == 12 && offsetof(dtNavPolyDetail, triCount) == 10, "detail sub-mesh is 12 bytes");

struct dtNavDetailTri
{
    uint16_t v[3];
    uint16_t unused;
};
static_assert(sizeof(dtNavDetailTri) == 8, "detail triangle is 8 bytes");

struct dtNavBVNode
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    int32_t i; // >= 0 leaf polygon index, < 0 escape offset
};
static_assert(sizeof(dtNavBVNode) == 16 && offsetof(dtNavBVNode, i) == 12, "tree node is 16 bytes");

struct dtNavOffMeshCon
{
    float pos[6]; // start, end
    float rad;
    float costOverride; // -1 while DT_LINK_HAS_COST is clear
    uint16_t poly;
    uint8_t flags;
    uint8_t side; // where the end lands; 0xFF inside this tile
    uint32_t userId;
};
static_assert(sizeof(dtNavOffMeshCon) == 40, "off-mesh connection is 40 bytes");
static_assert(offsetof(dtNavOffMeshCon, rad) == 24 && offsetof(dtNavOffMeshCon, poly) == 32 && offsetof(dtNavOffMeshCon, side) == 35 && offsetof(dtNavOffMeshCon, userId) == 36, "off-mesh connection fields");

struct dtNavMeshParams
{
    float orig[3];
    float tileWidth;  // along x
    float tileHeight; // along z
    int32_t maxTiles; // sizes the tile bits only
    int32_t maxPolys; // per tile; sizes the polygon bits
};
static_assert(sizeof(dtNavMeshParams) == 28, "mesh parameters are 28 bytes");

struct dtNavTileSetHeader
{
    uint32_t magic;
    int32_t version;
    int32_t tileCount;
    dtNavMeshParams params;
};
static_assert(sizeof(dtNavTileSetHeader) == 40 && offsetof(dtNavTileSetHeader, params) == 12, "tile-set header is 40 bytes");
