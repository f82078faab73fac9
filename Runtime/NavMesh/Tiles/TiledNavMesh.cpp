/*
 * Holds a navigation mesh as a grid of tiles whose polygons are joined by links. A tile arrives as
 * one byte block: it is checked in full, given a slot from the free list, hashed by its grid cell,
 * and its arrays are set as pointers into the block. Links are then built inside the tile, next to
 * other tiles of its cell and across the eight sides, drawing on the tile's fixed pool. References
 * pack salt, tile index and polygon index into 32 bits, so init must fix the bit widths before
 * tiles are added. Off-mesh connections are two-point polygons whose spare vertex slots carry
 * their state.
 */
#include "Runtime/NavMesh/Tiles/TiledNavMesh.h"

#include <cmath>

#include "Runtime/NavMesh/Tiles/NavMeshAlloc.h"
#include "Runtime/NavMesh/Tiles/NavMeshMath.h"

#include <cstring>
#include <new>

using namespace dtnav;

namespace
{
// Caps the stack arrays in addTile. Tiles of a cell beyond this number are left out of the search
// and so get no links.
const int kMaxTilesInCell = 32;
const int kMaxPolysInBox = 128;

// Sides run 0 to 7 around the tile, so half a turn is 4: side 2 gives 6, and side 5 gives 9 & 7 =
// 1. The value -1, used for tiles of the same cell, must be handled before calling this.
int OppositeSide(int side)
{
    return (side + 4) & 7;
}

// The sum is taken in unsigned arithmetic, where wrapping is defined, so negative coordinates hash
// as well. The callers mask the result down to a bucket, so different cells can share one.
uint32_t HashTilePos(int x, int y)
{
    const uint32_t h1 = 0x8DA6B343u; // large multiplicative constants, arbitrary primes
    const uint32_t h2 = 0xD8163841u;
    return h1 * static_cast<uint32_t>(x) + h2 * static_cast<uint32_t>(y);
}

// Caches a polygon's horizontal bounds, its outline and whether it is flat. It reads the tile's
// header and arrays, so these must be set first, and it must run again whenever a vertex moves, as
// the off-mesh linking does after it snaps an end.
void MeasurePoly(const dtNavTile* tile, int ip, dtNavPolyBounds& b)
{
    const dtNavPoly& poly = tile->polys[ip];
    const float* v0 = &tile->verts[poly.verts[0] * 3];
    b.minX = b.maxX = v0[0];
    b.minZ = b.maxZ = v0[2];
    b.levelHeight = v0[1];
    static_assert(DT_NAV_POLY_EDGE_LANES >= DT_NAV_VERTS_PER_POLY, "a lane for every edge");
    // One entry more than there are lanes is written, so edge i runs from entry i to entry i + 1.
    // Past the last vertex the entries repeat vertex 0: for a quad, edge 3 closes from vertex 3 to
    // vertex 0 and later lanes have zero length.
    for (int i = 0; i <= DT_NAV_POLY_EDGE_LANES; ++i)
    {
        const float* v = &tile->verts[poly.verts[i < poly.vertCount ? i : 0] * 3];
        b.x[i] = v[0];
        b.z[i] = v[2];
    }
    // Level means exactly equal heights, with no tolerance, for the outline first and then for the
    // detail vertices. Off-mesh polygons do not count as level.
    bool level = poly.type() != DT_POLYTYPE_OFFMESH;
    for (int i = 1; i < poly.vertCount; ++i)
    {
        const float* v = &tile->verts[poly.verts[i] * 3];
        b.minX = Min(b.minX, v[0]);
        b.maxX = Max(b.maxX, v[0]);
        b.minZ = Min(b.minZ, v[2]);
        b.maxZ = Max(b.maxZ, v[2]);
        level = level && v[1] == b.levelHeight;
    }
    if (level)
    {
        // The detail vertex count is not checked when the tile is validated (the triangles'
        // indices are): a count past the detail vertices makes the polygon uneven.
        const dtNavPolyDetail& pd = tile->detailMeshes[ip];
        // The sum is widened to 64 bits so that a large base cannot wrap past the test. A polygon
        // with no detail triangles is treated as uneven too.
        level = pd.triCount != 0 && static_cast<int64_t>(pd.vertBase) + pd.vertCount <= tile->header->detailVertCount;
        for (int i = 0; i < pd.vertCount && level; ++i)
            level = tile->detailVerts[(pd.vertBase + i) * 3 + 1] == b.levelHeight;
    }
    b.level = level;
}

// Floor of a float as a grid coordinate; out-of-range and NaN inputs stay inside int.
int FloorToCell(float v)
{
    const float f = std::floor(v);
    // Written as a negated comparison so that NaN, which fails every ordered comparison, lands
    // here and gives the lower limit. Casting NaN or an out-of-range float to int would be
    // undefined.
    if (!(f > -1073741824.0f))
        return -1073741824;
    if (f > 1073741824.0f)
        return 1073741824;
    return static_cast<int>(f);
}

// Rounds down to an even number, while QuantizeUp adds one and rounds to an odd number, so a
// quantised query box grows outwards. For 7.4 on both ends the results are 6 and 9.
uint16_t QuantizeDown(float v)
{
    const float c = Clamp(v, 0.0f, 65535.0f);
    return static_cast<uint16_t>(static_cast<uint32_t>(c) & 0xFFFEu);
}
uint16_t QuantizeUp(float v)
{
    const float c = Clamp(v + 1.0f, 0.0f, 65535.0f);
    return static_cast<uint16_t>(static_cast<uint32_t>(c) | 1u);
}

// Pops the head of the tile's free list, which is threaded through the next fields of the unused
// links. The pool has the fixed size given by the tile header and does not grow.
uint32_t AllocLink(dtNavTile* tile)
{
    if (tile->linksFreeList == DT_NAV_NULL_LINK)
        return DT_NAV_NULL_LINK;
    const uint32_t link = tile->linksFreeList;
    tile->linksFreeList = tile->links[link].next;
    return link;
}

// Puts the new link at the head of the polygon's chain, so chains read newest first. When the pool
// is empty the link is dropped without a report, and the polygon simply lacks that connection. The
// polygon's firstLink must already be a valid chain or the null link.
void PushLink(dtNavTile* tile, dtNavPoly* poly, dtNavPolyRef ref, uint8_t edge, uint8_t side, uint8_t bmin, uint8_t bmax)
{
    const uint32_t idx = AllocLink(tile);
    if (idx == DT_NAV_NULL_LINK)
        return;
    dtNavLink& link = tile->links[idx];
    link.ref = ref;
    link.edge = edge;
    link.side = side;
    link.bmin = bmin;
    link.bmax = bmax;
    link.next = poly->firstLink;
    poly->firstLink = idx;
}

// Heights of two slabs (span along the border, heights at both ends) overlap within the climb.
bool OverlapSlabs(const float* amin, const float* amax, const float* bmin, const float* bmax, float px, float py)
{
    // Both spans are shortened by px at each end, so edges that merely touch at a corner do not
    // connect. With px = 0.01, spans 0 to 1 and 1 to 2 give minx = 1.01 and maxx = 0.99, which is
    // rejected.
    const float minx = Max(amin[0] + px, bmin[0] + px);
    const float maxx = Min(amax[0] - px, bmax[0] - px);
    if (minx > maxx)
        return false;
    // Each slab is turned into a line, height = slope * position + offset, so that both heights
    // can be compared at the two ends of the shared span rather than at the edges' own ends.
    const float ad = (amax[1] - amin[1]) / (amax[0] - amin[0]);
    const float ak = amin[1] - ad * amin[0];
    const float bd = (bmax[1] - bmin[1]) / (bmax[0] - bmin[0]);
    const float bk = bmin[1] - bd * bmin[0];
    const float aminy = ad * minx + ak;
    const float amaxy = ad * maxx + ak;
    const float bminy = bd * minx + bk;
    const float bmaxy = bd * maxx + bk;
    const float dmin = bminy - aminy;
    const float dmax = bmaxy - amaxy;
    // Opposite signs mean that one edge is above the other at one end and below it at the other,
    // so they cross within the span and the height gap no longer matters.
    if (dmin * dmax < 0)
        return true;
    // The threshold is twice py, squared to avoid needing absolute values. With py = 0.5 it is 1,
    // so a gap of up to 1 at either end is enough.
    const float thr = (py * 2) * (py * 2);
    return dmin * dmin <= thr || dmax * dmax <= thr;
}

// The edge's coordinate on the border axis and its slab along the other horizontal axis.
bool BorderSlab(const float* va, const float* vb, int side, float& coord, float* bmin, float* bmax)
{
    // Sides 0 and 4 are borders at a fixed x that run along z, and sides 2 and 6 are borders at a
    // fixed z that run along x. The diagonal sides share just a corner and have no slab, so they
    // return false.
    int along;
    if (side == 0 || side == 4)
    {
        coord = va[0];
        along = 2;
    }
    else if (side == 2 || side == 6)
    {
        coord = va[2];
        along = 0;
    }
    else
        return false;
    // The lower end goes first whatever the winding of the edge. OverlapSlabs relies on this
    // order, and each height travels with its own end.
    if (va[along] < vb[along])
    {
        bmin[0] = va[along];
        bmin[1] = va[1];
        bmax[0] = vb[along];
        bmax[1] = vb[1];
    }
    else
    {
        bmin[0] = vb[along];
        bmin[1] = vb[1];
        bmax[0] = va[along];
        bmax[1] = va[1];
    }
    return true;
}

// Stores a fraction along an edge in one byte, truncating: 0 gives 0, 0.5 gives 127 and 1 gives
// 255. Values a little outside the edge are clamped before the cast.
uint8_t PortalByte(float t)
{
    return static_cast<uint8_t>(Clamp(t, 0.0f, 1.0f) * 255.0f);
}

// Number of bits needed to hold indices 0 to count - 1: 1000 rounds up to 1024 and gives 10. A
// count of one or less needs no bits, since the sole index is 0.
int BitsFor(int32_t count)
{
    if (count <= 1)
        return 0;
    // Counts above 2^30 need 31 bits, which leaves too few salt bits anyway.
    if (count > (1 << 30))
        return 31;
    return static_cast<int>(Ilog2(NextPow2(static_cast<uint32_t>(count))));
}
}

// The null pointers and zero capacity let freeAll and the position lookups run on a mesh that was
// not set up. The change stamp starts at 1 because 0 is kept for stale.
dtTiledNavMesh::dtTiledNavMesh()
{
    memset(m_Orig, 0, sizeof(m_Orig));
    m_TileWidth = m_TileHeight = 0.0f;
    m_TileCapacity = m_LookupSize = m_LookupMask = m_TileCount = 0;
    m_PosLookup = nullptr;
    m_NextFree = nullptr;
    m_Tiles = nullptr;
    m_SaltBits = m_TileBits = m_PolyBits = 0;
    m_ChangeStamp = 1;
    memset(&m_Params, 0, sizeof(m_Params));
}

dtTiledNavMesh::~dtTiledNavMesh()
{
    freeAll();
}

// Returns the mesh to its empty state; both init and the destructor go through here. The null
// lookup pointer left behind is what makes tileAt and tilesAt report nothing afterwards.
void dtTiledNavMesh::freeAll()
{
    for (int i = 0; i < m_TileCapacity && m_Tiles != nullptr; ++i)
    {
        // The bounds were allocated by addTile and belong to the mesh whatever the tile's flags
        // say.
        dtNavFree(m_Tiles[i].polyBounds);
        m_Tiles[i].polyBounds = nullptr;
        // Tile data is released just when the flag handed it to the mesh. Without the flag the
        // block stays the caller's, and it must outlive the tile because the tile's arrays point
        // into it.
        if (m_Tiles[i].flags & DT_TILE_FREE_DATA)
        {
            dtNavFree(m_Tiles[i].data);
            m_Tiles[i].data = nullptr;
            m_Tiles[i].dataSize = 0;
        }
    }
    dtNavFree(m_PosLookup);
    dtNavFree(m_Tiles);
    m_PosLookup = nullptr;
    m_Tiles = nullptr;
    m_NextFree = nullptr;
    m_TileCapacity = 0;
    m_TileCount = 0;
}

// The object is built in place in memory from dtNavAlloc, so it has to be released with
// freeTiledNavMesh and not with delete. Returns null when the allocation fails.
dtTiledNavMesh* allocTiledNavMesh()
{
    void* mem = dtNavAlloc(sizeof(dtTiledNavMesh));
    if (mem == nullptr)
        return nullptr;
    return new (mem) dtTiledNavMesh();
}

// Runs the destructor by hand, which frees the tiles, before handing back the memory of the object
// itself. Null is accepted.
void freeTiledNavMesh(dtTiledNavMesh* mesh)
{
    if (mesh == nullptr)
        return;
    mesh->~dtTiledNavMesh();
    dtNavFree(mesh);
}

// Sets up the empty slots, the position lookup and the reference layout. Capacity comes from
// tileCapacity, whereas the bit widths come from the params, so the two are separate inputs.
dtNavStatus dtTiledNavMesh::init(const dtNavMeshParams& params, int tileCapacity)
{
    // A mesh set up twice drops what it had.
    freeAll();
    m_Params = params;
    Copy(m_Orig, params.orig);
    m_TileWidth = params.tileWidth;
    m_TileHeight = params.tileHeight;
    // A tile cell of no width (or NaN, or infinite) maps every position to no cell: nothing could
    // ever be found on such a mesh.
    if (tileCapacity < 0 || !(params.tileWidth > 0.0f) || !(params.tileHeight > 0.0f) || !std::isfinite(params.tileWidth) ||
        !std::isfinite(params.tileHeight) || !std::isfinite(params.orig[0]) || !std::isfinite(params.orig[1]) || !std::isfinite(params.orig[2]))
    {
        m_TileWidth = m_TileHeight = 0.0f;
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    }
    m_TileCapacity = tileCapacity;

    // One bucket for about four slots, rounded up to a power of two so that a mask can replace a
    // division: a capacity of 100 gives 25, then 32 buckets and mask 31. At least one bucket is
    // kept, even for a capacity of zero.
    const int quarter = tileCapacity / 4;
    m_LookupSize = quarter == 0 ? 1 : static_cast<int32_t>(NextPow2(static_cast<uint32_t>(quarter)));
    m_LookupMask = m_LookupSize - 1;

    const size_t tileBytes = sizeof(dtNavTile) * static_cast<size_t>(tileCapacity);
    // At least one byte is requested so that a null result still means out of memory when the
    // capacity is zero.
    m_Tiles = static_cast<dtNavTile*>(dtNavAlloc(tileBytes > 0 ? tileBytes : 1));
    m_PosLookup = static_cast<dtNavTile**>(dtNavAlloc(sizeof(dtNavTile*) * static_cast<size_t>(m_LookupSize)));
    if (m_Tiles == nullptr || m_PosLookup == nullptr)
    {
        dtNavFree(m_Tiles);
        dtNavFree(m_PosLookup);
        m_Tiles = nullptr;
        m_PosLookup = nullptr;
        m_TileCapacity = 0;
        return DT_NAV_FAILURE | DT_NAV_OUT_OF_MEMORY;
    }
    memset(m_Tiles, 0, tileBytes);
    memset(m_PosLookup, 0, sizeof(dtNavTile*) * static_cast<size_t>(m_LookupSize));
    m_NextFree = nullptr;
    // Built from the back so that slot 0 ends up at the head and slots are handed out in rising
    // order. The salt starts at 1, not 0, because slot 0 with salt 0 would encode as 0, the value
    // that stands for no tile.
    for (int i = tileCapacity - 1; i >= 0; --i)
    {
        m_Tiles[i].salt = 1;
        m_Tiles[i].next = m_NextFree;
        m_NextFree = &m_Tiles[i];
    }

    m_TileBits = BitsFor(params.maxTiles);
    m_PolyBits = BitsFor(params.maxPolys);
    // The salt takes the bits that tiles and polygons leave over. It is capped at 31 because
    // encodeRef shifts 1u by this count, and a shift by 32 is undefined.
    m_SaltBits = Min(31, 32 - m_TileBits - m_PolyBits);
    // With 1024 tiles and 4096 polygons the split is 10 + 12, leaving exactly 10 bits for the
    // salt, which passes. Doubling either count is refused.
    if (m_SaltBits < 10)
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    return DT_NAV_SUCCESS;
}

// Reads a header followed by entries of a 4-byte reference, a 4-byte size and that many bytes of
// tile data. One pass checks that the entries fit and a second one adds the tiles. If a tile fails
// in the second pass, the call stops and the tiles added before it stay in the mesh.
dtNavStatus dtTiledNavMesh::loadTileSet(const unsigned char* data, int size)
{
    if (data == nullptr || size < static_cast<int>(sizeof(dtNavTileSetHeader)))
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    dtNavTileSetHeader header;
    // Copied out because the buffer comes with no promise of alignment; the sizes and references
    // below are read with memcpy for the same reason.
    memcpy(&header, data, sizeof(header));
    if (header.magic != DT_NAV_SET_MAGIC)
        return DT_NAV_FAILURE | DT_NAV_WRONG_MAGIC;
    if (header.version != DT_NAV_SET_VERSION)
        return DT_NAV_FAILURE | DT_NAV_WRONG_VERSION;
    if (header.tileCount == 0)
    {
        m_TileCount = 0;
        return DT_NAV_SUCCESS;
    }
    // Every entry takes at least its 8-byte reference and size; check the framing of all entries
    // before anything is allocated for them.
    const int64_t entryBytes = static_cast<int64_t>(size) - static_cast<int64_t>(sizeof(header));
    // The count is multiplied in 64 bits so that a huge value cannot wrap and pass. This bounds
    // the capacity given to init by the bytes actually supplied.
    if (header.tileCount < 0 || static_cast<int64_t>(header.tileCount) * 8 > entryBytes)
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    {
        int64_t offset = sizeof(header);
        for (int i = 0; i < header.tileCount; ++i)
        {
            if (offset + 8 > size)
                return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
            int32_t dataSize;
            memcpy(&dataSize, data + offset + 4, 4);
            // A negative size would move the offset backwards, so it is refused before being
            // added. The second pass trusts the sizes checked here and does not test them again.
            if (dataSize < 0 || offset + 8 + dataSize > size)
                return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
            offset += 8 + static_cast<int64_t>(dataSize);
        }
    }

    const dtNavStatus initStatus = init(header.params, header.tileCount);
    if (dtNavStatusFailed(initStatus))
        return initStatus;

    size_t offset = sizeof(header);
    for (int i = 0; i < header.tileCount; ++i)
    {
        dtNavTileRef ref;
        int32_t dataSize;
        memcpy(&ref, data + offset, 4);
        memcpy(&dataSize, data + offset + 4, 4);
        offset += 8;
        const unsigned char* tileBytes = data + offset;
        offset += static_cast<size_t>(dataSize);
        // An entry with no reference or no data is an empty one: it takes up framing but no slot.
        if (ref == 0 || dataSize == 0)
            continue;
        // The tile needs a block of its own, because addTile keeps pointers into it and writes
        // links and snapped vertices there, while the input is const.
        unsigned char* copy = static_cast<unsigned char*>(dtNavAlloc(static_cast<size_t>(dataSize)));
        if (copy == nullptr)
            return DT_NAV_FAILURE | DT_NAV_OUT_OF_MEMORY;
        memcpy(copy, tileBytes, static_cast<size_t>(dataSize));
        // Passing the stored reference puts the tile back in its old slot with its old salt, so
        // polygon references saved along with this set resolve to the same polygons.
        const dtNavStatus status = addTile(copy, dataSize, DT_TILE_FREE_DATA, ref, nullptr);
        if (dtNavStatusFailed(status))
        {
            // Every failure return of addTile comes before it stores the data pointer, so the copy
            // still belongs to this function.
            dtNavFree(copy);
            return status;
        }
    }
    return DT_NAV_SUCCESS;
}

// Checks the counts, the indices and the tree offsets of a tile block before addTile follows them.
// The magic and version are left to the caller. polyBits is the width of the polygon field in
// references of the mesh that will hold the tile.
dtNavStatus dtValidateTileData(const unsigned char* data, int dataSize, int polyBits)
{
    const dtNavStatus bad = DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    if (data == nullptr || dataSize < static_cast<int>(sizeof(dtNavTileHeader)))
        return bad;
    const dtNavTileHeader* h = reinterpret_cast<const dtNavTileHeader*>(data);
    if (h->polyCount < 0 || h->vertCount < 0 || h->maxLinkCount < 0 || h->detailMeshCount < 0 || h->detailVertCount < 0 || h->detailTriCount < 0 || h->bvNodeCount < 0 || h->offMeshConCount < 0)
        return bad;
    // Summed in 64 bits, since each count can be close to the int limit. The figure 12 is three
    // 4-byte floats per vertex. A block longer than needed is accepted.
    const int64_t need = static_cast<int64_t>(sizeof(dtNavTileHeader)) + static_cast<int64_t>(h->vertCount) * 12 + static_cast<int64_t>(h->polyCount) * sizeof(dtNavPoly) + static_cast<int64_t>(h->maxLinkCount) * sizeof(dtNavLink) + static_cast<int64_t>(h->detailMeshCount) * sizeof(dtNavPolyDetail) + static_cast<int64_t>(h->detailVertCount) * 12 + static_cast<int64_t>(h->detailTriCount) * sizeof(dtNavDetailTri) + static_cast<int64_t>(h->bvNodeCount) * sizeof(dtNavBVNode) + static_cast<int64_t>(h->offMeshConCount) * sizeof(dtNavOffMeshCon);
    if (need > dataSize)
        return bad;
    // Polygon indices must fit the reference layout, and links hold one past the last index.
    if (static_cast<int64_t>(h->polyCount) > (static_cast<int64_t>(1) << polyBits) || h->polyCount > 0x7FFF || h->maxLinkCount >= 0x7FFFFFFF)
        return bad;

    // The sections follow one another in a fixed order without padding being added. The walk in
    // addTile has to match this one step for step, or the checks here would cover different bytes
    // from those used later.
    const unsigned char* p = data + sizeof(dtNavTileHeader);
    p += static_cast<size_t>(h->vertCount) * 12;
    const dtNavPoly* polys = reinterpret_cast<const dtNavPoly*>(p);
    p += static_cast<size_t>(h->polyCount) * sizeof(dtNavPoly);
    p += static_cast<size_t>(h->maxLinkCount) * sizeof(dtNavLink);
    const dtNavPolyDetail* details = reinterpret_cast<const dtNavPolyDetail*>(p);
    p += static_cast<size_t>(h->detailMeshCount) * sizeof(dtNavPolyDetail);
    p += static_cast<size_t>(h->detailVertCount) * 12;
    const dtNavDetailTri* tris = reinterpret_cast<const dtNavDetailTri*>(p);
    p += static_cast<size_t>(h->detailTriCount) * sizeof(dtNavDetailTri);
    const dtNavBVNode* nodes = reinterpret_cast<const dtNavBVNode*>(p);
    p += static_cast<size_t>(h->bvNodeCount) * sizeof(dtNavBVNode);
    const dtNavOffMeshCon* cons = reinterpret_cast<const dtNavOffMeshCon*>(p);

    for (int i = 0; i < h->polyCount; ++i)
    {
        const dtNavPoly& poly = polys[i];
        if (poly.vertCount > DT_NAV_VERTS_PER_POLY || (poly.areaAndType & 0x3F) >= DT_NAV_MAX_AREAS)
            return bad;
        const uint8_t type = poly.type();
        if (type == DT_POLYTYPE_OFFMESH)
        {
            // Start and end point.
            if (poly.vertCount != 2)
                return bad;
        }
        else if (type != DT_POLYTYPE_GROUND || poly.vertCount < 3)
            return bad;
        // Just the first vertCount entries are vertex indices. An off-mesh polygon has two of
        // them, and its later entries hold state and type bits, so they must not be tested as
        // indices.
        for (int j = 0; j < poly.vertCount; ++j)
        {
            if (poly.verts[j] >= h->vertCount)
                return bad;
            if (type == DT_POLYTYPE_OFFMESH)
                continue;
            // Three kinds of code: 0 is a wall, a plain value k means polygon k - 1, and the
            // external bit plus a side from 0 to 7 marks an edge on the tile border. That is why a
            // plain code equal to polyCount is still valid.
            const uint16_t nei = poly.neis[j];
            if (nei & DT_NAV_EXT_LINK)
            {
                if (nei > (DT_NAV_EXT_LINK | 7))
                    return bad;
            }
            else if (nei > h->polyCount)
                return bad;
        }
        if (type == DT_POLYTYPE_GROUND)
        {
            // Detail heights are looked up by polygon index.
            if (i >= h->detailMeshCount)
                return bad;
            const dtNavPolyDetail& pd = details[i];
            if (static_cast<int64_t>(pd.triBase) + pd.triCount > h->detailTriCount)
                return bad;
            for (int t = 0; t < pd.triCount; ++t)
            {
                const dtNavDetailTri& tri = tris[pd.triBase + t];
                for (int k = 0; k < 3; ++k)
                {
                    // A triangle corner below vertCount names one of the polygon's own vertices,
                    // and a higher one counts into its detail vertices. In a quad, corner 6 is
                    // detail vertex vertBase + 2.
                    if (tri.v[k] < poly.vertCount)
                        continue;
                    if (static_cast<int64_t>(pd.vertBase) + tri.v[k] - poly.vertCount >= h->detailVertCount)
                        return bad;
                }
            }
        }
    }
    // A node with i at or above zero is a leaf holding a polygon index, and a negative i is the
    // distance to jump when the node's box is missed. A jump may land exactly at the end of the
    // array, which ends the walk in polysInTileBox, but not beyond it.
    for (int i = 0; i < h->bvNodeCount; ++i)
    {
        const int32_t idx = nodes[i].i;
        if (idx >= 0)
        {
            if (idx >= h->polyCount)
                return bad;
        }
        else if (static_cast<int64_t>(i) - static_cast<int64_t>(idx) > h->bvNodeCount)
            return bad;
    }
    for (int i = 0; i < h->offMeshConCount; ++i)
    {
        const dtNavOffMeshCon& con = cons[i];
        // The polygon must be an off-mesh one because linking writes snapped positions through its
        // vertices 0 and 1, and the two-vertex rule above has already checked those.
        if (con.poly >= h->polyCount || polys[con.poly].type() != DT_POLYTYPE_OFFMESH)
            return bad;
    }
    // The connections' own polygons, reached through the first of them, are all among the tile's.
    if (h->offMeshConCount > 0 && (h->offMeshBase < 0 || static_cast<int64_t>(h->offMeshBase) + h->offMeshConCount > h->polyCount))
        return bad;
    for (int i = 0; i < h->offMeshConCount; ++i)
    {
        if (polys[h->offMeshBase + i].type() != DT_POLYTYPE_OFFMESH)
            return bad;
    }
    return DT_NAV_SUCCESS;
}

// Puts a tile into a slot and links it in both directions with what is already loaded, so tiles
// can arrive in any order. On failure the data still belongs to the caller and the mesh is
// unchanged. On success the block must stay in place, and the mesh frees it later if flags say so.
dtNavStatus dtTiledNavMesh::addTile(unsigned char* data, int dataSize, int flags, dtNavTileRef lastRef, dtNavTileRef* result)
{
    if (data == nullptr || dataSize < static_cast<int>(sizeof(dtNavTileHeader)))
        return DT_NAV_FAILURE | DT_NAV_INVALID_PARAM;
    dtNavTileHeader* header = reinterpret_cast<dtNavTileHeader*>(data);
    if (header->magic != DT_NAV_TILE_MAGIC)
        return DT_NAV_FAILURE | DT_NAV_WRONG_MAGIC;
    if (header->version != DT_NAV_TILE_VERSION)
        return DT_NAV_FAILURE | DT_NAV_WRONG_VERSION;
    const dtNavStatus valid = dtValidateTileData(data, dataSize, m_PolyBits);
    if (dtNavStatusFailed(valid))
        return valid;
    // A cell can hold several tiles as long as their layers differ. A second tile with the same x,
    // y and layer is refused.
    if (tileAt(header->x, header->y, header->layer) != nullptr)
        return DT_NAV_FAILURE;
    // Allocated before a slot is taken, so running out of memory here leaves the free list as it
    // was. The later failure paths have to free it again.
    dtNavPolyBounds* bounds = static_cast<dtNavPolyBounds*>(dtNavAlloc(sizeof(dtNavPolyBounds) * static_cast<size_t>(Max(1, header->polyCount))));
    if (bounds == nullptr)
        return DT_NAV_FAILURE | DT_NAV_OUT_OF_MEMORY;

    dtNavTile* tile = nullptr;
    if (lastRef == 0)
    {
        if (m_NextFree == nullptr)
        {
            dtNavFree(bounds);
            return DT_NAV_FAILURE | DT_NAV_OUT_OF_MEMORY;
        }
        // The slot keeps the salt it already has, and that salt becomes part of the tile's new
        // reference.
        tile = m_NextFree;
        m_NextFree = tile->next;
        tile->next = nullptr;
    }
    else
    {
        uint32_t salt, tileIndex, polyIndex;
        decodeRef(lastRef, salt, tileIndex, polyIndex);
        if (tileIndex >= static_cast<uint32_t>(m_TileCapacity))
        {
            dtNavFree(bounds);
            return DT_NAV_FAILURE | DT_NAV_OUT_OF_MEMORY;
        }
        dtNavTile* target = &m_Tiles[tileIndex];
        dtNavTile* prev = nullptr;
        // The free list is singly linked, so the wanted slot is found by walking it while
        // remembering the node before. Reaching the end means that the slot is in use, and the
        // call fails rather than replacing its tile.
        dtNavTile* cur = m_NextFree;
        while (cur != nullptr && cur != target)
        {
            prev = cur;
            cur = cur->next;
        }
        if (cur == nullptr)
        {
            dtNavFree(bounds);
            return DT_NAV_FAILURE | DT_NAV_OUT_OF_MEMORY;
        }
        if (prev == nullptr)
            m_NextFree = cur->next;
        else
            prev->next = cur->next;
        tile = target;
        // Restoring the salt makes getTileRef give back the same value as lastRef when that was a
        // tile reference from a mesh with the same bit widths.
        tile->salt = salt;
        tile->next = nullptr;
    }

    const uint32_t bucket = HashTilePos(header->x, header->y) & static_cast<uint32_t>(m_LookupMask);
    // The next field changes its role here: in a free slot it threads the free list, and in a used
    // slot it threads the bucket chain. The slot must therefore be off the free list by now.
    tile->next = m_PosLookup[bucket];
    m_PosLookup[bucket] = tile;

    unsigned char* p = data + sizeof(dtNavTileHeader);
    tile->verts = reinterpret_cast<float*>(p);
    p += static_cast<size_t>(header->vertCount) * 12;
    tile->polys = reinterpret_cast<dtNavPoly*>(p);
    p += static_cast<size_t>(header->polyCount) * sizeof(dtNavPoly);
    tile->links = reinterpret_cast<dtNavLink*>(p);
    p += static_cast<size_t>(header->maxLinkCount) * sizeof(dtNavLink);
    tile->detailMeshes = reinterpret_cast<dtNavPolyDetail*>(p);
    p += static_cast<size_t>(header->detailMeshCount) * sizeof(dtNavPolyDetail);
    tile->detailVerts = reinterpret_cast<float*>(p);
    p += static_cast<size_t>(header->detailVertCount) * 12;
    tile->detailTris = reinterpret_cast<dtNavDetailTri*>(p);
    p += static_cast<size_t>(header->detailTriCount) * sizeof(dtNavDetailTri);
    tile->bvTree = header->bvNodeCount > 0 ? reinterpret_cast<dtNavBVNode*>(p) : nullptr;
    p += static_cast<size_t>(header->bvNodeCount) * sizeof(dtNavBVNode);
    tile->offMeshCons = reinterpret_cast<dtNavOffMeshCon*>(p);

    // Whatever the link section held is discarded. The links are chained 0, 1, 2 and so on up to
    // the null link, giving AllocLink its pool.
    tile->linksFreeList = header->maxLinkCount > 0 ? 0 : DT_NAV_NULL_LINK;
    for (int i = 0; i < header->maxLinkCount; ++i)
        tile->links[i].next = static_cast<uint32_t>(i + 1);
    if (header->maxLinkCount > 0)
        tile->links[header->maxLinkCount - 1].next = DT_NAV_NULL_LINK;

    // The header and the bounds pointer must be set before the steps below: MeasurePoly reads the
    // detail vertex count from the header, and linking writes to the bounds again.
    tile->header = header;
    tile->data = data;
    tile->dataSize = dataSize;
    tile->flags = flags;
    tile->polyBounds = bounds;
    for (int i = 0; i < header->polyCount; ++i)
        MeasurePoly(tile, i, bounds[i]);

    // This goes first because it resets the link chain of every polygon, off-mesh ones included.
    // Links made before it would be lost from their chains.
    connectInternalLinks(tile);
    linkOffMeshStarts(tile);

    dtNavTile* neis[kMaxTilesInCell];
    // The tile is already in its bucket, so the search returns it as well and the loop has to skip
    // it.
    int nneis = tilesAt(header->x, header->y, neis, kMaxTilesInCell);
    for (int j = 0; j < nneis; ++j)
    {
        if (neis[j] == tile)
            continue;
        // A side of -1 stands for the same cell. Both directions are linked because each tile
        // keeps its own links, and a link leads one way.
        linkTileBorders(tile, neis[j], -1);
        linkTileBorders(neis[j], tile, -1);
        linkOffMeshLandings(tile, neis[j], -1);
        linkOffMeshLandings(neis[j], tile, -1);
    }
    for (int side = 0; side < 8; ++side)
    {
        // The neighbour sees this tile from the opposite side, hence the flipped side in the
        // second call of each pair. The diagonal sides yield no shared edges but can still carry
        // off-mesh landings.
        nneis = neighbourTilesAt(header->x, header->y, side, neis, kMaxTilesInCell);
        for (int j = 0; j < nneis; ++j)
        {
            linkTileBorders(tile, neis[j], side);
            linkTileBorders(neis[j], tile, OppositeSide(side));
            linkOffMeshLandings(tile, neis[j], side);
            linkOffMeshLandings(neis[j], tile, OppositeSide(side));
        }
    }

    if (result != nullptr)
        *result = getTileRef(tile);
    m_TileCount++;
    return DT_NAV_SUCCESS;
}

// The slot index comes from the pointer's distance to the start of the slot array, so the tile
// must be one of this mesh's own slots. Null gives 0, meaning no tile.
dtNavTileRef dtTiledNavMesh::getTileRef(const dtNavTile* tile) const
{
    if (tile == nullptr)
        return 0;
    const uint32_t index = static_cast<uint32_t>(tile - m_Tiles);
    return encodeRef(tile->salt, index, 0);
}

// The polygon field of a tile reference is zero, so a polygon's reference is made by OR-ing its
// index into this base.
dtNavPolyRef dtTiledNavMesh::getPolyRefBase(const dtNavTile* tile) const
{
    return getTileRef(tile);
}

// The salt is in the high bits, then the tile, then the polygon. With 10 salt, 10 tile and 12
// polygon bits, salt 1, tile 3 and polygon 5 give 0x403005. The salt is masked to its width, but
// tile and poly are not, so they must already fit.
dtNavPolyRef dtTiledNavMesh::encodeRef(uint32_t salt, uint32_t tile, uint32_t poly) const
{
    const uint32_t saltMask = (1u << m_SaltBits) - 1;
    return ((salt & saltMask) << (m_PolyBits + m_TileBits)) | (tile << m_PolyBits) | poly;
}

dtNavTile* dtTiledNavMesh::tileAt(int x, int y, int layer) const
{
    if (m_PosLookup == nullptr)
        return nullptr;
    const uint32_t bucket = HashTilePos(x, y) & static_cast<uint32_t>(m_LookupMask);
    for (dtNavTile* tile = m_PosLookup[bucket]; tile != nullptr; tile = tile->next)
    {
        // Cells with the same hash share a chain, so the coordinates must be compared as well as
        // the bucket.
        if (tile->header != nullptr && tile->header->x == x && tile->header->y == y && tile->header->layer == layer)
            return tile;
    }
    return nullptr;
}

// Collects the layers stacked in one cell. Returns the number stored, so a result equal to
// maxTiles may mean that some were left out.
int dtTiledNavMesh::tilesAt(int x, int y, dtNavTile** tiles, int maxTiles) const
{
    if (m_PosLookup == nullptr)
        return 0;
    int n = 0;
    const uint32_t bucket = HashTilePos(x, y) & static_cast<uint32_t>(m_LookupMask);
    for (dtNavTile* tile = m_PosLookup[bucket]; tile != nullptr; tile = tile->next)
    {
        if (tile->header != nullptr && tile->header->x == x && tile->header->y == y)
        {
            if (n < maxTiles)
                tiles[n++] = tile;
        }
    }
    return n;
}

int dtTiledNavMesh::neighbourTilesAt(int x, int y, int side, dtNavTile** tiles, int maxTiles) const
{
    // Even sides are straight neighbours and odd ones are diagonal: side 0 is +x, side 2 is +y,
    // and side 3 is one step to -x and +y. linkTileBorders and BorderSlab depend on this
    // numbering.
    static const int dx[8] = { 1, 1, 0, -1, -1, -1, 0, 1 };
    static const int dy[8] = { 0, 1, 1, 1, 0, -1, -1, -1 };
    if (side < 0 || side > 7)
        return 0;
    // Tile coordinates come from the data: a neighbour beyond the int range does not exist.
    const int64_t nx = static_cast<int64_t>(x) + dx[side];
    const int64_t ny = static_cast<int64_t>(y) + dy[side];
    if (nx < INT32_MIN || nx > INT32_MAX || ny < INT32_MIN || ny > INT32_MAX)
        return 0;
    return tilesAt(static_cast<int>(nx), static_cast<int>(ny), tiles, maxTiles);
}

// The grid's y follows the world's z axis. Flooring matters left of the origin: with a width of
// 32, an offset of -1 belongs to cell -1, where truncation would put it in cell 0.
void dtTiledNavMesh::tileCoordOf(const float* pos, int& tx, int& ty) const
{
    tx = FloorToCell((pos[0] - m_Orig[0]) / m_TileWidth);
    ty = FloorToCell((pos[2] - m_Orig[2]) / m_TileHeight);
}

// Common entry for the off-mesh functions: returns null if the reference does not resolve or names
// a ground polygon, and then leaves tile unwritten. The const is removed so that the setters can
// use it too.
dtNavPoly* dtTiledNavMesh::offMeshPoly(dtNavPolyRef ref, dtNavTile** tile) const
{
    const dtNavTile* t;
    const dtNavPoly* p;
    if (dtNavStatusFailed(resolveRef(ref, &t, &p)) || p->type() != DT_POLYTYPE_OFFMESH)
        return nullptr;
    if (tile != nullptr)
        *tile = const_cast<dtNavTile*>(t);
    return const_cast<dtNavPoly*>(p);
}

// Gives the two ends in the order of travel for someone arriving from prevRef. The positions come
// from the polygon's vertices, which linking has snapped to the mesh, and not from the positions
// stored in the connection.
dtNavStatus dtTiledNavMesh::offMeshEndPoints(dtNavPolyRef prevRef, dtNavPolyRef ref, float* startPos, float* endPos) const
{
    dtNavTile* tile;
    const dtNavPoly* poly = offMeshPoly(ref, &tile);
    if (poly == nullptr)
        return DT_NAV_FAILURE;
    int idx0 = 0, idx1 = 1;
    for (uint32_t i = poly->firstLink; i != DT_NAV_NULL_LINK; i = tile->links[i].next)
    {
        // Edge 0 marks the link from the start point to the ground. If it leads to prevRef, travel
        // goes from start to end; otherwise the traveller entered at the far end and the two are
        // swapped. With no such link the order stays start to end.
        if (tile->links[i].edge == 0)
        {
            if (tile->links[i].ref != prevRef)
            {
                idx0 = 1;
                idx1 = 0;
            }
            break;
        }
    }
    Copy(startPos, &tile->verts[poly->verts[idx0] * 3]);
    Copy(endPos, &tile->verts[poly->verts[idx1] * 3]);
    return DT_NAV_SUCCESS;
}

const dtNavOffMeshCon* dtTiledNavMesh::offMeshConByRef(dtNavPolyRef ref, const dtNavPoly** poly) const
{
    dtNavTile* tile;
    const dtNavPoly* p = offMeshPoly(ref, &tile);
    if (p == nullptr)
        return nullptr;
    // Connections lie in the same order as their polygons, so the difference is the index: with a
    // base of 40, polygon 42 is connection 2. The subtraction is done in 64 bits because the base
    // comes from the tile data.
    const int64_t index = static_cast<int64_t>(decodePolyIndex(ref)) - tile->header->offMeshBase;
    if (index < 0 || index >= tile->header->offMeshConCount)
        return nullptr;
    if (poly != nullptr)
        *poly = p;
    return &tile->offMeshCons[index];
}

dtNavStatus dtTiledNavMesh::setOffMeshUserId(dtNavPolyRef ref, uint32_t id)
{
    const dtNavOffMeshCon* con = offMeshConByRef(ref);
    dtNavPoly* poly = offMeshPoly(ref, nullptr);
    if (con == nullptr || poly == nullptr)
        return DT_NAV_FAILURE;
    // The id is stored in the tile data itself, with a flag beside it so that an id of 0 can be
    // told apart from one that was not set. The change stamp is left alone.
    const_cast<dtNavOffMeshCon*>(con)->userId = id;
    poly->verts[4] |= DT_LINK_HAS_USER_ID;
    return DT_NAV_SUCCESS;
}

dtNavStatus dtTiledNavMesh::getOffMeshUserId(dtNavPolyRef ref, uint32_t* id) const
{
    const dtNavPoly* poly;
    const dtNavOffMeshCon* con = offMeshConByRef(ref, &poly);
    if (con == nullptr)
        return DT_NAV_FAILURE;
    // The extra status bit separates a connection without an id from a reference that does not
    // name a connection. In both cases id is left unwritten.
    if (!(poly->verts[4] & DT_LINK_HAS_USER_ID))
        return DT_NAV_FAILURE | DT_NAV_NOT_SET;
    *id = con->userId;
    return DT_NAV_SUCCESS;
}

void dtTiledNavMesh::bumpChangeStamp()
{
    // Holders of paths compare stamps; 0 means stale, so the count skips it.
    m_ChangeStamp++;
    if (m_ChangeStamp == 0)
        m_ChangeStamp = 1;
}

dtNavStatus dtTiledNavMesh::setOffMeshCostOverride(dtNavPolyRef ref, float cost)
{
    const dtNavOffMeshCon* con = offMeshConByRef(ref);
    dtNavPoly* poly = offMeshPoly(ref, nullptr);
    if (con == nullptr || poly == nullptr)
        return DT_NAV_FAILURE;
    dtNavOffMeshCon* c = const_cast<dtNavOffMeshCon*>(con);
    // Zero is a valid override. A negative cost removes the override, and so does NaN, because it
    // fails this comparison.
    if (cost >= 0.0f)
    {
        c->costOverride = cost;
        poly->verts[4] |= DT_LINK_HAS_COST;
    }
    else
    {
        c->costOverride = -1.0f;
        poly->verts[4] &= static_cast<uint16_t>(~DT_LINK_HAS_COST);
    }
    // Bumped even when the same cost is set again, so holders of paths see a change after each
    // successful call.
    bumpChangeStamp();
    return DT_NAV_SUCCESS;
}

dtNavStatus dtTiledNavMesh::getOffMeshLinkState(dtNavPolyRef ref, uint16_t* state) const
{
    const dtNavPoly* poly = offMeshPoly(ref, nullptr);
    if (poly == nullptr)
        return DT_NAV_FAILURE;
    *state = poly->verts[4];
    return DT_NAV_SUCCESS;
}

dtNavStatus dtTiledNavMesh::getOffMeshLinkType(dtNavPolyRef ref, uint16_t* type) const
{
    const dtNavPoly* poly = offMeshPoly(ref, nullptr);
    if (poly == nullptr)
        return DT_NAV_FAILURE;
    *type = poly->verts[5];
    return DT_NAV_SUCCESS;
}

// Turning a connection to the state it already has returns failure and leaves the stamp unchanged,
// so a caller must not read a failure as a bad reference alone.
dtNavStatus dtTiledNavMesh::setOffMeshActive(dtNavPolyRef ref, bool on)
{
    dtNavPoly* poly = offMeshPoly(ref, nullptr);
    if (poly == nullptr)
        return DT_NAV_FAILURE;
    const bool active = (poly->verts[4] & DT_LINK_ACTIVE) != 0;
    if (active == on)
        return DT_NAV_FAILURE;
    if (on)
        poly->verts[4] |= DT_LINK_ACTIVE;
    else
        poly->verts[4] &= static_cast<uint16_t>(~DT_LINK_ACTIVE);
    bumpChangeStamp();
    return DT_NAV_SUCCESS;
}

// Unlike setOffMeshActive, repeating a state succeeds, and the stamp is not bumped, so occupying a
// connection does not mark held paths as stale.
dtNavStatus dtTiledNavMesh::setOffMeshOccupied(dtNavPolyRef ref, bool on)
{
    dtNavPoly* poly = offMeshPoly(ref, nullptr);
    if (poly == nullptr)
        return DT_NAV_FAILURE;
    if (on)
        poly->verts[4] |= DT_LINK_OCCUPIED;
    else
        poly->verts[4] &= static_cast<uint16_t>(~DT_LINK_OCCUPIED);
    return DT_NAV_SUCCESS;
}

void dtTiledNavMesh::connectInternalLinks(dtNavTile* tile)
{
    const dtNavPolyRef base = getPolyRefBase(tile);
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        dtNavPoly* poly = &tile->polys[i];
        poly->firstLink = DT_NAV_NULL_LINK;
        if (poly->type() == DT_POLYTYPE_OFFMESH)
            continue;
        // Edges are visited from last to first because PushLink adds at the head, so the finished
        // chain lists them in rising order.
        for (int j = poly->vertCount - 1; j >= 0; --j)
        {
            const int16_t code = static_cast<int16_t>(poly->neis[j]);
            // As a signed value, a code with its top bit set is negative, so border edges fall out
            // here together with walls, which are 0. Border edges are joined later by
            // linkTileBorders.
            if (code <= 0)
                continue;
            // A side of 0xFF marks a link within the same cell, with no portal range to narrow, so
            // both range bytes are 0.
            PushLink(tile, poly, base | static_cast<dtNavPolyRef>(code - 1), static_cast<uint8_t>(j), 0xFF, 0, 0);
        }
    }
}

void dtTiledNavMesh::linkOffMeshStarts(dtNavTile* tile)
{
    const dtNavPolyRef base = getPolyRefBase(tile);
    for (int i = 0; i < tile->header->offMeshConCount; ++i)
    {
        dtNavOffMeshCon* con = &tile->offMeshCons[i];
        dtNavPoly* poly = &tile->polys[con->poly];
        // A side of 0xFF means that both ends lie in this tile's cell, so both are tried here.
        // With another side the far end belongs to a neighbour, and linkOffMeshLandings handles it
        // when both tiles are loaded.
        const int ends = con->side == 0xFF ? 2 : 1;
        for (int k = 0; k < ends; ++k)
        {
            const float* p = &con->pos[k * 3];
            const float ext[3] = { con->rad, tile->header->walkableClimb, con->rad };
            float nearestPt[3];
            const dtNavPolyRef ref = nearestPolyInTile(tile, p, ext, nearestPt);
            if (ref == 0)
                continue;
            // The search used a box, whose corners reach beyond the radius. With a radius of 1, a
            // point off by 0.9 on both axes is inside the box but about 1.27 away, so it is
            // refused here.
            if (Dist2DSqr(p, nearestPt) > con->rad * con->rad)
                continue;
            // Moving the vertex onto the mesh makes the cached bounds outdated, so they are
            // measured again right after.
            Copy(&tile->verts[poly->verts[k] * 3], nearestPt);
            MeasurePoly(tile, con->poly, tile->polyBounds[con->poly]);
            PushLink(tile, poly, ref, static_cast<uint8_t>(k), 0xFF, 0, 0);
            // The ground gets a link into the connection at its start in any case, but at its end
            // just when the connection can be used both ways. Edge 0xFF tells these links from
            // those across a real polygon edge.
            if (k == 0 || (con->flags & DT_OFFMESH_BIDIR))
            {
                dtNavPoly* landPoly = &tile->polys[decodePolyIndex(ref)];
                PushLink(tile, landPoly, base | con->poly, 0xFF, 0xFF, 0, 0);
            }
        }
    }
}

// Finds the polygons of tile whose border edges on the given side meet the edge va to vb. The side
// is seen from the tile being searched. For result n, areas holds the start and end of the shared
// span at 2n and 2n + 1, in world units along the border.
int dtTiledNavMesh::findPortalPolys(const float* va, const float* vb, const dtNavTile* tile, int side, dtNavPolyRef* refs, float* areas, int maxPolys) const
{
    float amin[2], amax[2], acoord;
    if (!BorderSlab(va, vb, side, acoord, amin, amax))
        return 0;
    const uint16_t code = static_cast<uint16_t>(DT_NAV_EXT_LINK | side);
    const dtNavPolyRef base = getPolyRefBase(tile);
    int n = 0;
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        const dtNavPoly* poly = &tile->polys[i];
        const int nv = poly->vertCount;
        for (int j = 0; j < nv; ++j)
        {
            if (poly->neis[j] != code)
                continue;
            const float* vc = &tile->verts[poly->verts[j] * 3];
            const float* vd = &tile->verts[poly->verts[(j + 1) % nv] * 3];
            float bmin[2], bmax[2], bcoord;
            // The result needs no test, since the call above has already accepted this side.
            BorderSlab(vc, vd, side, bcoord, bmin, bmax);
            // Edges with a matching side code can still lie on different lines, so their border
            // coordinates must agree to within 0.01 before the spans are compared.
            if (std::fabs(acoord - bcoord) > 0.01f)
                continue;
            if (!OverlapSlabs(amin, amax, bmin, bmax, 0.01f, tile->header->walkableClimb))
                continue;
            if (n < maxPolys)
            {
                areas[n * 2 + 0] = Max(amin[0], bmin[0]);
                areas[n * 2 + 1] = Min(amax[0], bmax[0]);
                refs[n] = base | static_cast<dtNavPolyRef>(i);
                n++;
            }
            // A polygon is reported once at the most, through the first of its edges that fits, so
            // the same reference does not turn up twice for one edge.
            break;
        }
    }
    return n;
}

// Adds links from tile to target only; the caller swaps the arguments for the way back. With side
// -1, for two tiles of one cell, border edges facing any direction are tried, and the links store
// that side as 0xFF.
void dtTiledNavMesh::linkTileBorders(dtNavTile* tile, dtNavTile* target, int side)
{
    if (tile == nullptr || target == nullptr)
        return;
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        dtNavPoly* poly = &tile->polys[i];
        if (poly->type() == DT_POLYTYPE_OFFMESH)
            continue;
        const int nv = poly->vertCount;
        for (int j = 0; j < nv; ++j)
        {
            if (!(poly->neis[j] & DT_NAV_EXT_LINK))
                continue;
            const int dir = poly->neis[j] & 7;
            if (side != -1 && dir != side)
                continue;
            const float* va = &tile->verts[poly->verts[j] * 3];
            const float* vb = &tile->verts[poly->verts[(j + 1) % nv] * 3];
            // One border edge can meet several smaller polygons on the other side. Up to four of
            // them are linked, and further ones are left out.
            dtNavPolyRef nei[4];
            float neia[4 * 2];
            const int nnei = findPortalPolys(va, vb, target, OppositeSide(dir), nei, neia, 4);
            for (int k = 0; k < nnei; ++k)
            {
                const int axis = (dir == 0 || dir == 4) ? 2 : 0;
                float tmin = (neia[k * 2 + 0] - va[axis]) / (vb[axis] - va[axis]);
                float tmax = (neia[k * 2 + 1] - va[axis]) / (vb[axis] - va[axis]);
                // The fractions run from va to vb, which may go against the axis. With va at 10,
                // vb at 0 and a shared span of 2 to 6 they come out as 0.8 and 0.4; after the swap
                // the range is 0.4 to 0.8, stored as 102 and 204.
                if (tmin > tmax)
                {
                    const float t = tmin;
                    tmin = tmax;
                    tmax = t;
                }
                PushLink(tile, poly, nei[k], static_cast<uint8_t>(j), static_cast<uint8_t>(side), PortalByte(tmin), PortalByte(tmax));
            }
        }
    }
}

// Here target owns the connections, and tile is where their far ends may come down. For tiles of
// one cell, linkOffMeshStarts must already have run on target, because its links show which ends
// are still open.
void dtTiledNavMesh::linkOffMeshLandings(dtNavTile* tile, dtNavTile* target, int side)
{
    if (tile == nullptr || target == nullptr)
        return;
    // The connection stores the side as seen from its own tile, while side is seen from the
    // landing tile, so it is flipped before comparing.
    const int landSide = side == -1 ? 0xFF : OppositeSide(side);
    for (int i = 0; i < target->header->offMeshConCount; ++i)
    {
        dtNavOffMeshCon* con = &target->offMeshCons[i];
        if (con->side != landSide)
            continue;
        dtNavPoly* poly = &target->polys[con->poly];
        if (side == -1)
        {
            // Tiles of one cell take the ends that found no landing in their own tile.
            bool landed = false;
            for (uint32_t l = poly->firstLink; l != DT_NAV_NULL_LINK; l = target->links[l].next)
                landed = landed || target->links[l].edge == 1;
            if (landed)
                continue;
        }
        const float* p = &con->pos[3];
        const float ext[3] = { con->rad, target->header->walkableClimb, con->rad };
        float nearestPt[3];
        const dtNavPolyRef ref = nearestPolyInTile(tile, p, ext, nearestPt);
        if (ref == 0)
            continue;
        if (Dist2DSqr(p, nearestPt) > con->rad * con->rad)
            continue;
        Copy(&target->verts[poly->verts[1] * 3], nearestPt);
        MeasurePoly(target, con->poly, target->polyBounds[con->poly]);
        PushLink(target, poly, ref, 1, static_cast<uint8_t>(landSide), 0, 0);
        // The way from the start to the landing was linked above in the connection's own tile. A
        // link from the landing polygon back into the connection is added just for two-way
        // connections.
        if (con->flags & DT_OFFMESH_BIDIR)
        {
            dtNavPoly* landPoly = &tile->polys[decodePolyIndex(ref)];
            PushLink(tile, landPoly, getPolyRefBase(target) | con->poly, 0xFF, static_cast<uint8_t>(side), 0, 0);
        }
    }
}

// Splits the convex polygon into a fan of triangles around vertex 0 and keeps the closest point
// over them. It uses the polygon's own vertices, not the detail mesh. With fewer than three
// vertices there is no triangle, and the result is pos itself.
void dtTiledNavMesh::closestPointInTilePoly(const dtNavTile* tile, int polyIndex, const float* pos, float* closest) const
{
    const dtNavPoly* poly = &tile->polys[polyIndex];
    float best = kLargestFloat;
    Copy(closest, pos);
    const float* v0 = &tile->verts[poly->verts[0] * 3];
    for (int i = 1; i + 1 < poly->vertCount; ++i)
    {
        const float* v1 = &tile->verts[poly->verts[i] * 3];
        const float* v2 = &tile->verts[poly->verts[i + 1] * 3];
        float pt[3];
        ClosestPtPointTriangle(pt, pos, v0, v1, v2);
        const float d = DistSqr(pos, pt);
        if (d < best)
        {
            Copy(closest, pt);
            best = d;
        }
    }
}

// Takes candidates from the box query and picks the one whose closest point has the smallest 3D
// distance; on a tie the first stays. Returns 0 when nothing is found, leaving nearestPt
// unwritten, so callers must test the result first.
dtNavPolyRef dtTiledNavMesh::nearestPolyInTile(const dtNavTile* tile, const float* center, const float* extents, float* nearestPt) const
{
    float bmin[3], bmax[3];
    Sub(bmin, center, extents);
    Add(bmax, center, extents);
    dtNavPolyRef polys[kMaxPolysInBox];
    const int n = polysInTileBox(tile, bmin, bmax, polys, kMaxPolysInBox);
    dtNavPolyRef nearest = 0;
    float nearestDist = kLargestFloat;
    for (int i = 0; i < n; ++i)
    {
        const int ip = static_cast<int>(decodePolyIndex(polys[i]));
        // A two-vertex polygon would give back the centre as its own closest point, at distance 0,
        // and would beat every real surface.
        if (tile->polys[ip].type() == DT_POLYTYPE_OFFMESH)
            continue;
        float closest[3];
        closestPointInTilePoly(tile, ip, center, closest);
        const float d = DistSqr(center, closest);
        if (d < nearestDist)
        {
            if (nearestPt != nullptr)
                Copy(nearestPt, closest);
            nearestDist = d;
            nearest = polys[i];
        }
    }
    return nearest;
}

// Collects polygons whose bounds overlap the box, up to maxPolys; further hits are dropped. With a
// tree the test runs on widened integer boxes, so the result is a list of candidates and callers
// still have to measure the distance.
int dtTiledNavMesh::polysInTileBox(const dtNavTile* tile, const float* qmin, const float* qmax, dtNavPolyRef* polys, int maxPolys) const
{
    const dtNavPolyRef base = getPolyRefBase(tile);
    const dtNavTileHeader* h = tile->header;
    int n = 0;
    if (tile->bvTree != nullptr)
    {
        const float* tbmin = h->bmin;
        const float* tbmax = h->bmax;
        const float qfac = h->bvQuantFactor;
        // Tree boxes are stored relative to the tile's minimum corner and scaled by the
        // quantisation factor. The query is clamped to the tile first, so the offsets cannot be
        // negative in a tile with ordered bounds.
        float minx = Clamp(qmin[0], tbmin[0], tbmax[0]) - tbmin[0];
        float miny = Clamp(qmin[1], tbmin[1], tbmax[1]) - tbmin[1];
        float minz = Clamp(qmin[2], tbmin[2], tbmax[2]) - tbmin[2];
        float maxx = Clamp(qmax[0], tbmin[0], tbmax[0]) - tbmin[0];
        float maxy = Clamp(qmax[1], tbmin[1], tbmax[1]) - tbmin[1];
        float maxz = Clamp(qmax[2], tbmin[2], tbmax[2]) - tbmin[2];
        const uint16_t bmin[3] = { QuantizeDown(qfac * minx), QuantizeDown(qfac * miny), QuantizeDown(qfac * minz) };
        const uint16_t bmax[3] = { QuantizeUp(qfac * maxx), QuantizeUp(qfac * maxy), QuantizeUp(qfac * maxz) };
        int i = 0;
        const int end = h->bvNodeCount;
        while (i < end)
        {
            const dtNavBVNode* node = &tile->bvTree[i];
            const bool overlap = OverlapQuantBounds(bmin, bmax, node->bmin, node->bmax);
            const bool isLeaf = node->i >= 0;
            if (isLeaf && overlap && n < maxPolys)
                polys[n++] = base | static_cast<dtNavPolyRef>(node->i);
            // Nodes lie in depth-first order, so moving on by one enters a hit node's children or
            // passes a leaf. A missed inner node jumps over its whole subtree: at index 5 with i =
            // -4 the walk goes on at 9.
            if (overlap || isLeaf)
                i++;
            else
                i += -node->i;
        }
        return n;
    }
    // Without a tree each ground polygon is tested by the exact bounds of its vertices. Off-mesh
    // polygons are skipped here, while the tree walk returns whatever its leaves name.
    for (int i = 0; i < h->polyCount; ++i)
    {
        const dtNavPoly* p = &tile->polys[i];
        if (p->type() == DT_POLYTYPE_OFFMESH)
            continue;
        float bmin[3], bmax[3];
        Copy(bmin, &tile->verts[p->verts[0] * 3]);
        Copy(bmax, bmin);
        for (int j = 1; j < p->vertCount; ++j)
        {
            const float* v = &tile->verts[p->verts[j] * 3];
            for (int k = 0; k < 3; ++k)
            {
                bmin[k] = Min(bmin[k], v[k]);
                bmax[k] = Max(bmax[k], v[k]);
            }
        }
        if (OverlapBounds(qmin, qmax, bmin, bmax) && n < maxPolys)
            polys[n++] = base | static_cast<dtNavPolyRef>(i);
    }
    return n;
}
