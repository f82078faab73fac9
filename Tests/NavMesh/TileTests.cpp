// Loading tile sets into the tiled mesh: references, links inside tiles, across borders, between
// layers and through off-mesh connections, the off-mesh run-time state, and refusing bad bytes.

#include "Tests/NavMesh/NavTestSupport.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>

using namespace navtiles;

namespace
{
// Lays the bytes out as the loader reads them: the set header, then for each entry a 4-byte
// reference, a 4-byte size and that many tile bytes. A tileCount of zero or more goes into the
// header as given, so the header can be made to disagree with the entries; the default of -1 takes
// the number of entries.
std::vector<uint8_t> SetBlob(const dtNavMeshParams& params, const std::vector<std::pair<dtNavTileRef, std::vector<uint8_t>>>& entries, int tileCount = -1)
{
    // The order of these members matters to the tests below, which patch the blob by byte offset:
    // magic at 0, version at 4, tile count at 8.
    dtNavTileSetHeader h = { DT_NAV_SET_MAGIC, DT_NAV_SET_VERSION, tileCount >= 0 ? tileCount : static_cast<int32_t>(entries.size()), params };
    std::vector<uint8_t> out(sizeof(h));
    memcpy(out.data(), &h, sizeof(h));
    for (const auto& e : entries)
    {
        const int32_t size = static_cast<int32_t>(e.second.size());
        // An offset is kept rather than a pointer, because the resize and the insert can both move
        // the vector's storage.
        const size_t at = out.size();
        out.resize(at + 8);
        memcpy(out.data() + at, &e.first, 4);
        memcpy(out.data() + at + 4, &size, 4);
        out.insert(out.end(), e.second.begin(), e.second.end());
    }
    return out;
}

// Serialises tile i on its own, without the entry head that SetBlob adds. A failed write is
// recorded as a test failure but doesn't stop the caller, which then goes on with whatever bytes
// were produced.
std::vector<uint8_t> TileBytes(const TileSetDescription& set, int i)
{
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(WriteTile(set.params, set.tiles[i], out, error)) << error;
    return out;
}

// Gives the first link from one polygon to the other, or null both when the source reference
// doesn't resolve and when no link leads there. The pointer goes into the tile's own link array,
// so it must not be used after the mesh is freed.
const dtNavLink* FindLink(const dtTiledNavMesh* mesh, dtNavPolyRef from, dtNavPolyRef to)
{
    const dtNavTile* tile;
    const dtNavPoly* poly;
    if (dtNavStatusFailed(mesh->resolveRef(from, &tile, &poly)))
        return nullptr;
    // A polygon's links form a chain of indices into the tile's shared link array, ended by
    // DT_NAV_NULL_LINK.
    for (uint32_t i = poly->firstLink; i != DT_NAV_NULL_LINK; i = tile->links[i].next)
        if (tile->links[i].ref == to)
            return &tile->links[i];
    return nullptr;
}

// Pointers into one tile block of a blob, for corrupting it.
struct TileView
{
    // The pointers are worked out once, from the counts the header holds at that moment. Spoiling
    // a count afterwards therefore leaves them where they were, but anything that moves the
    // vector's storage makes them dangle.
    explicit TileView(uint8_t* data)
        : h(reinterpret_cast<dtNavTileHeader*>(data))
    {
        // The walk has to follow the order of the sections in a tile: header, vertices at 12 bytes
        // each, polygons, links, detail meshes, detail vertices, detail triangles, tree nodes,
        // connections. A section that is left out or resized shifts every pointer behind it.
        uint8_t* p = data + sizeof(dtNavTileHeader) + h->vertCount * 12;
        polys = reinterpret_cast<dtNavPoly*>(p);
        p += h->polyCount * sizeof(dtNavPoly) + h->maxLinkCount * sizeof(dtNavLink);
        details = reinterpret_cast<dtNavPolyDetail*>(p);
        p += h->detailMeshCount * sizeof(dtNavPolyDetail) + h->detailVertCount * 12;
        tris = reinterpret_cast<dtNavDetailTri*>(p);
        p += h->detailTriCount * sizeof(dtNavDetailTri);
        nodes = reinterpret_cast<dtNavBVNode*>(p);
        p += h->bvNodeCount * sizeof(dtNavBVNode);
        cons = reinterpret_cast<dtNavOffMeshCon*>(p);
    }
    dtNavTileHeader* h;
    dtNavPoly* polys;
    dtNavPolyDetail* details;
    dtNavDetailTri* tris;
    dtNavBVNode* nodes;
    dtNavOffMeshCon* cons;
};
}

using NavTiles = NavMeshTest;

TEST_F(NavTiles, a_tile_set_without_tiles_loads_empty)
{
    dtNavStatus status = 0;
    // With no entries the blob is the set header alone, which must count as a complete set and not
    // as a truncated one.
    dtTiledNavMesh* mesh = LoadBlob(SetBlob(TwoSquares().params, {}), &status);
    EXPECT_EQ(status, DT_NAV_SUCCESS);
    EXPECT_EQ(mesh->tileCount(), 0);
    EXPECT_EQ(mesh->tileCapacity(), 0);
    // A loaded mesh starts with stamp 1; zero is a value the stamp skips even when it wraps.
    EXPECT_EQ(mesh->changeStamp(), 1);
}

// The salt gets what the slot and polygon indices leave of a 32-bit reference. 2048 tiles and 2048
// polygons take 11 bits each and leave 10, which is just enough; one polygon more needs 12 bits
// and leaves 9, which is refused. One tile and one polygon need no index bits, yet the salt stays
// at 31. With 64 polygons and no tiles, 6 bits go and 26 remain.
TEST_F(NavTiles, reference_layout_needs_ten_salt_bits)
{
    const struct
    {
        int maxTiles, maxPolys;
        dtNavStatus expected;
        int saltBits;
    } cases[] = {
        { 1 << 11, 1 << 11, DT_NAV_SUCCESS, 10 },
        { 1 << 11, (1 << 11) + 1, DT_NAV_FAILURE | DT_NAV_INVALID_PARAM, 9 },
        { 1, 1, DT_NAV_SUCCESS, 31 },
        { 0, 64, DT_NAV_SUCCESS, 26 },
    };
    for (const auto& c : cases)
    {
        dtTiledNavMesh* mesh = allocTiledNavMesh();
        const dtNavMeshParams params = { { 0, 0, 0 }, 10, 10, c.maxTiles, c.maxPolys };
        EXPECT_EQ(mesh->init(params, 4), c.expected) << c.maxTiles << " tiles, " << c.maxPolys << " polygons";
        // The width is compared for the refused case as well, so init has to leave the computed 9
        // in place even when it fails.
        EXPECT_EQ(mesh->m_SaltBits, c.saltBits);
        freeTiledNavMesh(mesh);
    }
}

TEST_F(NavTiles, wrong_magic_and_version_give_their_details)
{
    const TileSetDescription set = TwoSquares();
    const std::vector<uint8_t> good = Blob(set);
    // The first tile's block starts behind the set header and the eight bytes of its entry's
    // reference and size.
    const size_t tileAt = sizeof(dtNavTileSetHeader) + 8;
    const struct
    {
        const char* name;
        size_t offset;
        uint32_t value;
        dtNavStatus expected;
    } cases[] = {
        { "set magic", 0, 0x12345678u, DT_NAV_FAILURE | DT_NAV_WRONG_MAGIC },
        { "set version", 4, 2, DT_NAV_FAILURE | DT_NAV_WRONG_VERSION },
        { "tile magic", tileAt, 0x12345678u, DT_NAV_FAILURE | DT_NAV_WRONG_MAGIC },
        { "tile version", tileAt + 4, 12, DT_NAV_FAILURE | DT_NAV_WRONG_VERSION },
    };
    for (const auto& c : cases)
    {
        // Each case spoils a fresh copy, so exactly one field is wrong at a time.
        std::vector<uint8_t> blob = good;
        memcpy(blob.data() + c.offset, &c.value, 4);
        dtNavStatus status = 0;
        LoadBlob(blob, &status);
        // The whole status is compared, so an extra detail bit fails the test just as a missing
        // one does.
        EXPECT_EQ(status, c.expected) << c.name;
    }
}

TEST_F(NavTiles, a_second_tile_at_the_same_place_fails_and_another_layer_links_within_the_cell)
{
    TileSetDescription set = TwoSquares();
    dtTiledNavMesh* mesh = allocTiledNavMesh();
    ASSERT_EQ(mesh->init(set.params, 4), DT_NAV_SUCCESS);
    std::vector<uint8_t> first = TileBytes(set, 0);
    // The duplicate has a buffer of its own, so it is the occupied place that gets refused and not
    // a repeated pointer.
    std::vector<uint8_t> same = first;
    ASSERT_EQ(mesh->addTile(first.data(), static_cast<int>(first.size()), 0, 0, nullptr), DT_NAV_SUCCESS);
    EXPECT_EQ(mesh->addTile(same.data(), static_cast<int>(same.size()), 0, 0, nullptr), DT_NAV_FAILURE);
    EXPECT_EQ(mesh->tileCount(), 1);
    freeTiledNavMesh(mesh);

    // Layer 0's +x border edge faces layer 1's -x edge inside the one cell.
    mesh = Load(TwoLayersInOneCell());
    const dtNavPolyRef lower = PolyRef(mesh, 0, 0);
    const dtNavPolyRef upper = PolyRef(mesh, 1, 0);
    const dtNavLink* there = FindLink(mesh, lower, upper);
    const dtNavLink* back = FindLink(mesh, upper, lower);
    ASSERT_NE(there, nullptr);
    ASSERT_NE(back, nullptr);
    // 0xFF says that the link doesn't cross a cell border. Links to another cell carry a direction
    // here, such as the 0 and 4 expected in the border test.
    EXPECT_EQ(there->side, 0xFF);
    EXPECT_EQ(back->side, 0xFF);
    EXPECT_EQ(there->edge, 2);

    // The connection up to the other layer's floor found no landing in its own tile; the cell's
    // other layer takes it.
    const dtNavPolyRef con = PolyRef(mesh, 0, 1);
    const dtNavPolyRef floor = PolyRef(mesh, 1, 1);
    const dtNavLink* landing = FindLink(mesh, con, floor);
    ASSERT_NE(landing, nullptr);
    // On a connection's own links, edge tells which end they belong to: 0 for the start and 1 for
    // the end. The landing on the other layer is the end.
    EXPECT_EQ(landing->edge, 1);
    EXPECT_NE(FindLink(mesh, floor, con), nullptr);
    EXPECT_NE(FindLink(mesh, con, lower), nullptr);
}

TEST_F(NavTiles, saved_references_are_restored_and_a_used_slot_is_refused)
{
    // Saved references must win over loading order: the first entry asks for slot 1 and the second
    // for slot 0.
    const TileSetDescription set = TwoTilesAcrossBorder();
    // Slot 1 with salt 5 for the first tile, slot 0 with salt 3 for the second.
    dtTiledNavMesh* probe = allocTiledNavMesh();
    ASSERT_EQ(probe->init(set.params, 2), DT_NAV_SUCCESS);
    // The probe exists only to encode references. How many bits each part gets follows from the
    // parameters given to init, so a mesh set up with the same parameters packs salt, slot and
    // polygon index identically.
    const dtNavTileRef refA = probe->encodeRef(5, 1, 0);
    const dtNavTileRef refB = probe->encodeRef(3, 0, 0);
    freeTiledNavMesh(probe);

    dtNavStatus status = 0;
    dtTiledNavMesh* mesh = LoadBlob(SetBlob(set.params, { { refA, TileBytes(set, 0) }, { refB, TileBytes(set, 1) } }), &status);
    ASSERT_EQ(status, DT_NAV_SUCCESS);
    EXPECT_EQ(mesh->getTileRef(mesh->tileAt(0, 0, 0)), refA);
    EXPECT_EQ(mesh->getTileRef(mesh->tileAt(1, 0, 0)), refB);
    // The polygon index occupies the lowest bits and refA has index 0, so setting bit 0 names
    // polygon 1 of the same tile.
    EXPECT_TRUE(mesh->isValidRef(refA | 1));
    // Right slot and polygon but salt 1, whereas the tile in slot 1 was restored with salt 5.
    EXPECT_FALSE(mesh->isValidRef(mesh->encodeRef(1, 1, 1)));

    // The second tile lies in a different cell, so only its slot clashes with the first. A taken
    // slot is reported as out of memory, unlike a taken place, which gives the bare failure.
    LoadBlob(SetBlob(set.params, { { refA, TileBytes(set, 0) }, { refA + 0, TileBytes(set, 1) } }), &status);
    EXPECT_EQ(status, DT_NAV_FAILURE | DT_NAV_OUT_OF_MEMORY);
}

TEST_F(NavTiles, border_portals_carry_byte_fractions_of_the_edge)
{
    dtTiledNavMesh* mesh = Load(TwoTilesAcrossBorder());
    const dtNavPolyRef south = PolyRef(mesh, 0, 0); // z 0..5
    const dtNavPolyRef north = PolyRef(mesh, 0, 1); // z 5..10
    const dtNavPolyRef east = PolyRef(mesh, 1, 0);  // z 0..10
    // bmin and bmax tell which part of the leaving polygon's edge the neighbour covers, scaled to
    // 0..255. The edges of south and north are covered completely, giving 0 to 255. East's edge is
    // 10 long and south covers half of it: 0.5 * 255 = 127.5, cut to 127, which is also where
    // north's part begins. Sides 0 and 4 are the two opposite views of one border.
    const struct
    {
        dtNavPolyRef from, to;
        int side, bmin, bmax;
    } cases[] = {
        { south, east, 0, 0, 255 },
        { north, east, 0, 0, 255 },
        { east, south, 4, 0, 127 }, // the edge runs from z 0 to z 10
        { east, north, 4, 127, 255 },
    };
    for (const auto& c : cases)
    {
        const dtNavLink* link = FindLink(mesh, c.from, c.to);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->side, c.side);
        EXPECT_EQ(link->bmin, c.bmin);
        EXPECT_EQ(link->bmax, c.bmax);
    }
}

TEST_F(NavTiles, resolving_a_reference_checks_salt_slot_and_index)
{
    // Room for four tiles in the references, one slot in the mesh.
    TileSetDescription set = TwoSquares();
    // The spare slot numbers make it possible to encode slot 1, which is in range for a reference
    // but has no tile in the mesh.
    set.params.maxTiles = 4;
    dtTiledNavMesh* mesh = Load(set);
    const dtNavPolyRef good = PolyRef(mesh, 0, 1);
    // Every bad reference aims at one part: the salt, the slot, or index 2 where polygon 1 is the
    // last. Zero is the null reference and fails without the invalid-parameter detail.
    const struct
    {
        const char* name;
        dtNavPolyRef ref;
        dtNavStatus expected;
    } cases[] = {
        { "valid", good, DT_NAV_SUCCESS },
        { "zero", 0, DT_NAV_FAILURE },
        { "salt", mesh->encodeRef(2, 0, 1), DT_NAV_FAILURE | DT_NAV_INVALID_PARAM },
        { "slot", mesh->encodeRef(1, 1, 1), DT_NAV_FAILURE | DT_NAV_INVALID_PARAM },
        { "index", mesh->encodeRef(1, 0, 2), DT_NAV_FAILURE | DT_NAV_INVALID_PARAM },
    };
    for (const auto& c : cases)
    {
        const dtNavTile* tile = nullptr;
        const dtNavPoly* poly = nullptr;
        EXPECT_EQ(mesh->resolveRef(c.ref, &tile, &poly), c.expected) << c.name;
        EXPECT_EQ(mesh->isValidRef(c.ref), c.expected == DT_NAV_SUCCESS) << c.name;
    }
}

TEST_F(NavTiles, an_own_tile_connection_links_at_both_ends_and_one_way_has_no_back_link)
{
    for (bool bidir : { true, false })
    {
        dtTiledNavMesh* mesh = Load(OffMeshLink(bidir));
        const dtNavPolyRef west = PolyRef(mesh, 0, 0);
        const dtNavPolyRef east = PolyRef(mesh, 0, 1);
        // A connection is stored as a polygon of its tile, numbered after the two ground polygons,
        // so the usual references and links reach it.
        const dtNavPolyRef con = PolyRef(mesh, 0, 2);
        const dtNavLink* start = FindLink(mesh, con, west);
        const dtNavLink* end = FindLink(mesh, con, east);
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(start->edge, 0);
        EXPECT_EQ(end->edge, 1);
        const dtNavLink* enter = FindLink(mesh, west, con);
        ASSERT_NE(enter, nullptr);
        // The ground polygon enters the connection from its surface and not through one of its
        // edges, hence 0xFF in place of an edge index.
        EXPECT_EQ(enter->edge, 0xFF);
        // A one-way connection still links to its landing polygon; what it lacks is the link from
        // the landing polygon back into it.
        EXPECT_EQ(FindLink(mesh, east, con) != nullptr, bidir) << (bidir ? "two-way" : "one-way");

        float a[3], b[3];
        // The first argument is the polygon the path comes from, and it decides the order of the
        // two points: from west they run 2 to 8, from east they are swapped. The swap is expected
        // for one-way connections too.
        ASSERT_EQ(mesh->offMeshEndPoints(west, con, a, b), DT_NAV_SUCCESS);
        EXPECT_FLOAT_EQ(a[0], 2.0f);
        EXPECT_FLOAT_EQ(b[0], 8.0f);
        ASSERT_EQ(mesh->offMeshEndPoints(east, con, a, b), DT_NAV_SUCCESS);
        EXPECT_FLOAT_EQ(a[0], 8.0f);
        // West is a ground polygon, so asking for its connection end points fails.
        EXPECT_EQ(mesh->offMeshEndPoints(0, west, a, b), DT_NAV_FAILURE);
    }
}

TEST_F(NavTiles, off_mesh_state_changes_move_the_stamp_which_skips_zero)
{
    dtTiledNavMesh* mesh = Load(OffMeshLink(true));
    const dtNavPolyRef con = PolyRef(mesh, 0, 2);
    // Starts with all bits set, so the zero below can only have been written by the call.
    uint16_t state = 0xFFFF;
    ASSERT_EQ(mesh->getOffMeshLinkState(con, &state), DT_NAV_SUCCESS);
    EXPECT_EQ(state, 0);

    // A connection starts inactive. Setting the state it already has is a failure and must leave
    // the stamp alone, so that users of the stamp see real changes only.
    EXPECT_EQ(mesh->setOffMeshActive(con, false), DT_NAV_FAILURE);
    EXPECT_EQ(mesh->changeStamp(), 1);
    EXPECT_EQ(mesh->setOffMeshActive(con, true), DT_NAV_SUCCESS);
    EXPECT_EQ(mesh->changeStamp(), 2);
    EXPECT_EQ(mesh->setOffMeshActive(con, true), DT_NAV_FAILURE);
    EXPECT_EQ(mesh->changeStamp(), 2);

    // Puts the stamp one step before zero. The next change would make it 0 and has to go on to 1
    // instead.
    mesh->m_ChangeStamp = -1;
    EXPECT_EQ(mesh->setOffMeshActive(con, false), DT_NAV_SUCCESS);
    EXPECT_EQ(mesh->changeStamp(), 1);

    EXPECT_EQ(mesh->setOffMeshCostOverride(con, 2.5f), DT_NAV_SUCCESS);
    EXPECT_FLOAT_EQ(mesh->offMeshConByRef(con)->costOverride, 2.5f);
    mesh->getOffMeshLinkState(con, &state);
    EXPECT_TRUE(state & DT_LINK_HAS_COST);
    EXPECT_EQ(mesh->changeStamp(), 2);
    // Any negative cost means no override: -3 is stored as -1, and the flag is cleared. Removing
    // an override counts as a change, so the stamp moves from 2 to 3.
    EXPECT_EQ(mesh->setOffMeshCostOverride(con, -3.0f), DT_NAV_SUCCESS);
    EXPECT_FLOAT_EQ(mesh->offMeshConByRef(con)->costOverride, -1.0f);
    mesh->getOffMeshLinkState(con, &state);
    EXPECT_FALSE(state & DT_LINK_HAS_COST);
    EXPECT_EQ(mesh->changeStamp(), 3);

    // Occupancy is no change of the mesh's paths.
    EXPECT_EQ(mesh->setOffMeshOccupied(con, true), DT_NAV_SUCCESS);
    EXPECT_EQ(mesh->changeStamp(), 3);

    uint32_t id = 0;
    // An unset id is told apart from a bad reference by the DT_NAV_NOT_SET detail.
    EXPECT_EQ(mesh->getOffMeshUserId(con, &id), DT_NAV_FAILURE | DT_NAV_NOT_SET);
    EXPECT_EQ(mesh->setOffMeshUserId(con, 77), DT_NAV_SUCCESS);
    EXPECT_EQ(mesh->getOffMeshUserId(con, &id), DT_NAV_SUCCESS);
    EXPECT_EQ(id, 77u);
    // A ground polygon is no connection.
    EXPECT_EQ(mesh->setOffMeshActive(PolyRef(mesh, 0, 0), true), DT_NAV_FAILURE);
    EXPECT_EQ(mesh->offMeshConByRef(PolyRef(mesh, 0, 0)), nullptr);
}

TEST_F(NavTiles, bad_bytes_are_refused_and_every_block_freed)
{
    // Two tiles; the second carries a connection so that its record can be spoilt too.
    TileSetDescription set = TwoTilesAcrossBorder();
    OffMeshConnection c;
    c.start[0] = 12;
    c.start[2] = 2;
    c.end[0] = 18;
    c.end[2] = 8;
    set.tiles[1].offMesh.push_back(c);
    const std::vector<uint8_t> good = Blob(set);
    // The entry's size follows its 4-byte reference. It gives the way to the second tile's block:
    // past the set header, the first entry head, the first tile and the second entry head.
    int32_t firstSize;
    memcpy(&firstSize, good.data() + sizeof(dtNavTileSetHeader) + 4, 4);
    const size_t second = sizeof(dtNavTileSetHeader) + 8 + firstSize + 8;

    using Spoil = std::function<void(std::vector<uint8_t>&, TileView&)>;
    // The first three cases break the framing of the set, which is checked as a whole before any
    // tile is added, so the mesh stays empty. The others spoil the contents of the second tile,
    // which come to light only when that tile is added; by then the first is in the mesh and
    // stays. Several values are the first one out of range. Vertex indices end at vertCount - 1.
    // Internal neighbours are stored plus one, so polyCount + 1 is one too many. The connections'
    // base close to INT32_MIN tests differences that could wrap in 32 bits.
    const struct
    {
        const char* name;
        Spoil spoil;
        bool firstTileStays;
    } cases[] = {
        { "header cut short", [](std::vector<uint8_t>& b, TileView&) { b.resize(30); }, false },
        { "entry runs past the end", [](std::vector<uint8_t>& b, TileView&) { b.pop_back(); }, false },
        { "more tiles than entries", [](std::vector<uint8_t>& b, TileView&) { const int32_t n = 3; memcpy(b.data() + 8, &n, 4); }, false },
        { "polygons beyond the bytes", [](std::vector<uint8_t>&, TileView& t) { t.h->polyCount += 100; }, true },
        { "negative count", [](std::vector<uint8_t>&, TileView& t) { t.h->detailTriCount = -1; }, true },
        { "seven vertices", [](std::vector<uint8_t>&, TileView& t) { t.polys[0].vertCount = 7; }, true },
        { "area 32", [](std::vector<uint8_t>&, TileView& t) { t.polys[0].areaAndType = 32; }, true },
        { "vertex index", [](std::vector<uint8_t>&, TileView& t) { t.polys[0].verts[2] = static_cast<uint16_t>(t.h->vertCount); }, true },
        { "internal neighbour", [](std::vector<uint8_t>&, TileView& t) { t.polys[0].neis[1] = static_cast<uint16_t>(t.h->polyCount + 1); }, true },
        { "border code", [](std::vector<uint8_t>&, TileView& t) { t.polys[0].neis[1] = 0x8008; }, true },
        { "tree leaf", [](std::vector<uint8_t>&, TileView& t) { t.nodes[0].i = t.h->polyCount; }, true },
        { "tree escape", [](std::vector<uint8_t>&, TileView& t) { t.nodes[0].i = -(t.h->bvNodeCount + 1); }, true },
        { "detail meshes fewer than polygons", [](std::vector<uint8_t>&, TileView& t) { t.h->detailMeshCount = 0; }, true },
        { "detail triangle range", [](std::vector<uint8_t>&, TileView& t) { t.details[0].triCount = static_cast<uint16_t>(t.h->detailTriCount + 1); }, true },
        { "detail vertex index", [](std::vector<uint8_t>&, TileView& t) { t.tris[0].v[1] = 40; }, true },
        { "connection on a ground polygon", [](std::vector<uint8_t>&, TileView& t) { t.cons[0].poly = 0; }, true },
        { "connections' first polygon far below", [](std::vector<uint8_t>&, TileView& t) { t.h->offMeshBase = INT32_MIN + 2; }, true },
        { "connections' polygons past the last", [](std::vector<uint8_t>&, TileView& t) { t.h->offMeshBase = t.h->polyCount; }, true },
        { "connections' polygons on ground", [](std::vector<uint8_t>&, TileView& t) { t.h->offMeshBase = 0; }, true },
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> blob = good;
        // Built on this round's copy and before the spoiling, while the counts still describe the
        // real layout.
        TileView view(blob.data() + second);
        c.spoil(blob, view);
        dtNavStatus status = 0;
        dtTiledNavMesh* mesh = LoadBlob(blob, &status);
        EXPECT_EQ(status, DT_NAV_FAILURE | DT_NAV_INVALID_PARAM) << c.name;
        EXPECT_EQ(mesh->tileCount(), c.firstTileStays ? 1 : 0) << c.name;
    }
    // Freed by the fixture; the counting allocator then holds no block.
}

TEST_F(NavTiles, running_out_of_memory_while_loading_is_reported_and_leaks_nothing)
{
    const std::vector<uint8_t> blob = Blob(TwoTilesAcrossBorder());
    // The slots, the lookup, then each tile's copy.
    for (long fail = 0; fail < 4; ++fail)
    {
        dtTiledNavMesh* mesh = allocTiledNavMesh();
        // Set after the mesh object exists, so only the allocations of loadTileSet are counted.
        // The value is the number that may still succeed: 0 fails the slots, 3 fails the second
        // tile's copy.
        NavCounts().failAfter = fail;
        const dtNavStatus status = mesh->loadTileSet(blob.data(), static_cast<int>(blob.size()));
        // Failing must be switched off again before anything else allocates, or the next round
        // couldn't create its mesh.
        NavCounts().failAfter = -1;
        EXPECT_EQ(status, DT_NAV_FAILURE | DT_NAV_OUT_OF_MEMORY) << "failing after " << fail;
        freeTiledNavMesh(mesh);
    }
}

// The neighbour of a cell at INT32_MAX or INT32_MIN has a coordinate that 32 bits can't hold, so
// loading must get by without stepping past either end.
TEST_F(NavTiles, tiles_at_the_ends_of_the_coordinate_range_load_without_neighbours)
{
    TileSetDescription set;
    set.params.maxTiles = 2;
    for (int x : { INT32_MAX, INT32_MIN })
    {
        TileDescription t;
        t.x = x;
        t.y = x;
        AddRect(t, 0, 0, 1, 1);
        // Zero marks an edge without a neighbour, so no edge of these tiles asks for a link.
        t.polys[0].neis = { 0, 0, 0, 0 };
        set.tiles.push_back(t);
    }
    dtTiledNavMesh* mesh = Load(set);
    EXPECT_EQ(mesh->tileCount(), 2);
    EXPECT_NE(mesh->tileAt(INT32_MAX, INT32_MAX, 0), nullptr);
    EXPECT_NE(mesh->tileAt(INT32_MIN, INT32_MIN, 0), nullptr);
}
