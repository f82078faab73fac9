// Spatial queries: closest points and heights, raycasts, sliding, wall segments, closest edges,
// and the polygon box queries through the tree and without it.

#include "Runtime/NavMesh/Tiles/NavMeshMath.h"
#include "Runtime/NavMesh/Tiles/TiledNavMesh.h"
#include "Tests/NavMesh/NavTestSupport.h"

#include <cmath>
#include <cstddef>
#include <cstring>

using namespace navtiles;

using NavQueries = NavMeshTest;

namespace
{
// Takes the set by value, so the caller's copy keeps its triangles. Without detail triangles the
// polygons have no source of height, which two of the cases below rely on.
TileSetDescription WithoutDetail(TileSetDescription set)
{
    for (TileDescription& t : set.tiles)
        t.noDetailTriangles = true;
    return set;
}
}

TEST_F(NavQueries, closest_point_takes_the_surface_height_or_keeps_what_it_has)
{
    // Position in, expected point out. The ramp stands at y = 0.3 where x = 3, and its wall is the
    // line z = 6, so a point at z = 9 lands on (3, 0.3, 6). At x = 2 the raised fixture has
    // surfaces at heights 1 and 0: the height mesh takes the highest, the detail mesh the first.
    const struct
    {
        const char* name;
        TileSetDescription set;
        int poly;
        float pos[3];
        float expected[3];
    } cases[] = {
        { "inside a ramp", CorridorWithWall(), 1, { 3, 5, 5 }, { 3, 0.3f, 5 } },
        { "outside, onto the nearest edge", CorridorWithWall(), 1, { 3, 5, 9 }, { 3, 0.3f, 6 } },
        { "height mesh: highest triangle", DetailWithHeightMesh(true), 0, { 2, 5, 5 }, { 2, 1, 5 } },
        { "detail mesh: first triangle", DetailWithHeightMesh(false), 0, { 2, 5, 5 }, { 2, 0, 5 } },
        { "height mesh beside the raised half", DetailWithHeightMesh(true), 0, { 7, 5, 5 }, { 7, 0, 5 } },
        { "no height source, inside: input height", WithoutDetail(CorridorWithWall()), 1, { 3, 7, 5 }, { 3, 7, 5 } },
        { "no height source, outside: edge height", WithoutDetail(CorridorWithWall()), 1, { 3, 7, 9 }, { 3, 0.3f, 6 } },
    };
    for (const auto& c : cases)
    {
        dtTiledNavMesh* mesh = Load(c.set);
        dtNavQuery* query = Query(mesh);
        float closest[3];
        ASSERT_EQ(query->closestPointOnPoly(PolyRef(mesh, 0, c.poly), c.pos, closest), DT_NAV_SUCCESS) << c.name;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(closest[k], c.expected[k], 1e-5f) << c.name << " axis " << k;
    }
}

TEST_F(NavQueries, raycast_ends_inside_or_on_a_wall)
{
    dtTiledNavMesh* mesh = Load(CorridorWithWall());
    dtNavQuery* query = Query(mesh);
    dtNavPolyRef path[8];
    int n = 0;
    float t, normal[3], hit[3];

    const float start[3] = { 1, 0, 5 };
    const float inside[3] = { 1.5f, 0, 5.5f };
    ASSERT_EQ(query->raycast(PolyRef(mesh, 0, 0), start, inside, &filter, &t, normal, hit, path, &n, 8), DT_NAV_SUCCESS);
    // The largest float means that the ray reached its end without meeting a wall; raycast does
    // not use 1 for that.
    EXPECT_EQ(t, 3.4028235e38f);
    EXPECT_EQ(n, 1);

    const float along[3] = { 9, 0, 5.5f };
    ASSERT_EQ(query->raycast(PolyRef(mesh, 0, 0), start, along, &filter, &t, normal, hit, path, &n, 8), DT_NAV_SUCCESS);
    EXPECT_EQ(t, 3.4028235e38f);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(path[3], PolyRef(mesh, 0, 3));

    const float from[3] = { 3, 0, 5 };
    const float across[3] = { 3, 0, 8 };
    ASSERT_EQ(query->raycast(PolyRef(mesh, 0, 1), from, across, &filter, &t, normal, hit, path, &n, 8), DT_NAV_SUCCESS);
    // The ray goes from z = 5 to z = 8 and meets the wall at z = 6, so t = (6 - 5) / (8 - 5) =
    // 1/3. The normal has length 1 in the x-z plane and points back at the ray's start, towards
    // negative z.
    EXPECT_NEAR(t, 1.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(std::sqrt(normal[0] * normal[0] + normal[2] * normal[2]), 1.0f, 1e-5f);
    EXPECT_NEAR(normal[2], -1.0f, 1e-5f);
    EXPECT_EQ(normal[1], 0.0f);
    EXPECT_NEAR(hit[0], 3.0f, 1e-5f);
    EXPECT_NEAR(hit[2], 6.0f, 1e-5f);
    EXPECT_NEAR(hit[1], 0.3f, 1e-5f); // the wall's height, not the ray's

    EXPECT_EQ(query->raycast(0, from, across, &filter, &t, normal, hit, path, &n, 8), DT_NAV_FAILURE | DT_NAV_INVALID_PARAM);
}

TEST_F(NavQueries, raycast_with_cost_stops_in_an_excluded_polygon)
{
    dtTiledNavMesh* mesh = Load(CorridorWithWall());
    dtNavQuery* query = Query(mesh);
    dtNavFilter noTwo;
    // Polygon 2 carries flag 2, so this filter bars it. The area cost of 2 doubles the price of
    // the ground before it.
    noTwo.setExcludeMask(2);
    noTwo.setAreaCost(0, 2.0f);
    const float start[3] = { 1, 0, 5 };
    const float end[3] = { 9, 0, 5 };
    float t, normal[3], cost;
    uint32_t flags = 0;
    ASSERT_EQ(query->raycastWithCost(PolyRef(mesh, 0, 0), start, end, &noTwo, &t, normal, &flags, &cost), DT_NAV_SUCCESS);
    EXPECT_EQ(flags, 2u);
    // Polygon 2 begins at x = 5, so t = (5 - 1) / (9 - 1) = 0.5, and flags hands back the flags of
    // the polygon that barred the way. The cost covers only the 4 m travelled: 0.5 * 8 * 2 = 8.
    EXPECT_NEAR(t, 0.5f, 1e-5f);
    EXPECT_NEAR(cost, 0.5f * 8.0f * 2.0f, 1e-4f);

    ASSERT_EQ(query->raycastWithCost(PolyRef(mesh, 0, 0), start, end, &filter, &t, normal, &flags, &cost), DT_NAV_SUCCESS);
    EXPECT_EQ(flags, 0u);
    // Here a free ray ends at t = 1, unlike raycast with its largest float. All 8 m are paid at an
    // area cost of 1.
    EXPECT_EQ(t, 1.0f);
    EXPECT_NEAR(cost, 8.0f, 1e-4f);
}

TEST_F(NavQueries, sliding_stops_at_the_nearest_visited_edge_point)
{
    dtTiledNavMesh* mesh = Load(CorridorWithWall());
    dtNavQuery* query = Query(mesh);
    // Start, goal, expected point and number of polygons visited, the start polygon included. A
    // goal beyond the wall is pulled back to z = 6 and takes the edge's height, 0.4 at x = 4. A
    // goal inside a polygon is kept as given, with its own height of 0.
    const struct
    {
        const char* name;
        float start[3], end[3];
        float expected[3];
        int visited;
    } cases[] = {
        { "into the wall", { 3, 0, 5 }, { 3, 0, 9 }, { 3, 0.3f, 6 }, 1 },
        { "across a portal into the wall", { 1, 0, 5 }, { 4, 0, 9 }, { 4, 0.4f, 6 }, 2 },
        { "inside the next polygon", { 1, 0, 5 }, { 4, 0, 5.5f }, { 4, 0, 5.5f }, 2 },
    };
    for (const auto& c : cases)
    {
        dtNavPolyRef visited[16];
        int n = 0;
        float result[3];
        const dtNavPolyRef start = PolyAt(query, c.start[0], c.start[1], c.start[2]);
        ASSERT_EQ(query->slideAlongSurface(start, c.start, c.end, &filter, result, visited, &n, 16), DT_NAV_SUCCESS) << c.name;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(result[k], c.expected[k], 1e-5f) << c.name << " axis " << k;
        EXPECT_EQ(n, c.visited) << c.name;
        EXPECT_EQ(visited[0], start) << c.name;
    }
}

TEST_F(NavQueries, wall_segments_take_at_most_sixteen_portals_of_a_border_edge)
{
    TileSetDescription set = TwoTilesAcrossBorder();
    set.tiles[1].extraLinks = 20;
    dtTiledNavMesh* mesh = Load(set);
    dtNavQuery* query = Query(mesh);
    // Replace the border edge's links with 17 narrow portals to the same neighbour, 15/255 apart,
    // listed in ascending order.
    dtNavTile* tile = mesh->getTile(1);
    dtNavPoly* poly = &tile->polys[0];
    ASSERT_EQ(poly->neis[0], DT_NAV_EXT_LINK | 4);
    // Emptying the list drops the links made at load; the loop below then writes to slots 0 to 16,
    // for which extraLinks made room.
    poly->firstLink = DT_NAV_NULL_LINK;
    const dtNavPolyRef west = PolyRef(mesh, 0, 0);
    // Each link is put at the head of the list, so counting down from 16 leaves it running from 0
    // to 16.
    for (int k = 16; k >= 0; --k)
    {
        const uint32_t idx = static_cast<uint32_t>(k);
        dtNavLink& link = tile->links[idx];
        link.ref = west;
        link.edge = 0;
        link.side = 4;
        // Portal k spans 15k to 15k + 5 in 255ths of the edge, which leaves a gap of 10/255 before
        // the next. Portal 2, for example, spans 30 to 35.
        link.bmin = static_cast<uint8_t>(k * 15);
        link.bmax = static_cast<uint8_t>(k * 15 + 5);
        link.next = poly->firstLink;
        poly->firstLink = idx;
    }
    float segs[64 * 6];
    dtNavPolyRef refs[64];
    int n = 0;
    ASSERT_EQ(query->polyWallSegments(PolyRef(mesh, 1, 0), &filter, segs, refs, &n, 64), DT_NAV_SUCCESS);
    int portals = 0, walls = 0;
    float lastWallStart = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // A segment is six floats: start x, y, z and then end x, y, z. The border edge is the one
        // with both ends at x = 10.
        if (segs[i * 6] != 10.0f || segs[i * 6 + 3] != 10.0f)
            continue; // another edge
        if (refs[i] != 0)
        {
            portals++;
            EXPECT_LT(segs[i * 6 + 2], 240.0f / 255.0f * 10.0f); // the 17th portal is not among them
        }
        else
        {
            walls++;
            lastWallStart = std::fmax(lastWallStart, segs[i * 6 + 2]);
        }
    }
    EXPECT_EQ(portals, 16);
    EXPECT_EQ(walls, 16); // 15 gaps between portals, then from the 16th to the edge's end
    // The sixteenth portal, k = 15, ends at 15 * 15 + 5 = 230, so the last wall starts at 230/255
    // of the 10 m edge, about 9.02. It runs over the place of the seventeenth portal at 240, which
    // was dropped.
    EXPECT_NEAR(lastWallStart, 230.0f / 255.0f * 10.0f, 1e-4f);

    // Without references only the walls come out.
    ASSERT_EQ(query->polyWallSegments(PolyRef(mesh, 1, 0), &filter, segs, nullptr, &n, 64), DT_NAV_SUCCESS);
    int onEdge = 0;
    for (int i = 0; i < n; ++i)
        onEdge += segs[i * 6] == 10.0f && segs[i * 6 + 3] == 10.0f;
    EXPECT_EQ(onEdge, 16);
    // With room for only three segments the call fills what fits and adds the too-small bit to its
    // success.
    ASSERT_EQ(query->polyWallSegments(PolyRef(mesh, 1, 0), &filter, segs, refs, &n, 3), DT_NAV_SUCCESS | DT_NAV_BUFFER_TOO_SMALL);
    EXPECT_EQ(n, 3);
}

TEST_F(NavQueries, closest_edge_reports_an_excluded_neighbour_or_the_nearest_wall)
{
    dtTiledNavMesh* mesh = Load(CorridorWithWall());
    dtNavQuery* query = Query(mesh);
    dtNavFilter noTwo;
    noTwo.setExcludeMask(2);
    // The centre is 0.5 from the edge at x = 5 and 0.8 from the wall at z = 6. When polygon 2 is
    // barred, its edge is the nearer obstacle and its flags are reported; when it may be entered,
    // that edge is open and the wall wins with flags 0. Normals point from the edge towards the
    // centre.
    const struct
    {
        const char* name;
        const dtNavFilter* filter;
        float center[3];
        uint32_t flags;
        float pos[2];      // x, z
        float normal[2];   // x, z
    } cases[] = {
        { "excluded neighbour", &noTwo, { 4.5f, 0, 5.2f }, 2, { 5, 5.2f }, { -1, 0 } },
        { "wall", &filter, { 4.5f, 0, 5.2f }, 0, { 4.5f, 6 }, { 0, -1 } },
    };
    for (const auto& c : cases)
    {
        // Starts at 99 so that a result of 0 must have been written by the call.
        uint32_t flags = 99;
        float normal[3], pos[3];
        ASSERT_EQ(query->closestEdge(PolyRef(mesh, 0, 1), c.center, c.filter, &flags, normal, pos), DT_NAV_SUCCESS) << c.name;
        EXPECT_EQ(flags, c.flags) << c.name;
        EXPECT_NEAR(pos[0], c.pos[0], 1e-5f) << c.name;
        EXPECT_NEAR(pos[2], c.pos[1], 1e-5f) << c.name;
        EXPECT_NEAR(normal[0], c.normal[0], 1e-5f) << c.name;
        EXPECT_NEAR(normal[2], c.normal[1], 1e-5f) << c.name;
    }
    uint32_t flags;
    float normal[3], pos[3];
    const float center[3] = { 1, 0, 5 };
    EXPECT_EQ(query->closestEdge(0, center, &filter, &flags, normal, pos), DT_NAV_FAILURE);

    // The edge search takes the main pool: a sliced search begun before it cannot finish on
    // nodes that now mean something else, and says so.
    const float a[3] = { 1, 0, 5 }, b[3] = { 9, 0, 5 };
    ASSERT_EQ(query->beginPathSearch(PolyRef(mesh, 0, 0), PolyRef(mesh, 0, 3), a, b, &filter), DT_NAV_IN_PROGRESS);
    ASSERT_EQ(query->closestEdge(PolyRef(mesh, 0, 1), cases[1].center, &filter, &flags, normal, pos), DT_NAV_SUCCESS);
    dtNavPolyRef path[8];
    // A wrong count beforehand shows that the failing finish sets it to 0.
    int n = 5;
    EXPECT_EQ(query->finishPathSearch(path, &n, 8), DT_NAV_FAILURE);
    EXPECT_EQ(n, 0);
}

TEST_F(NavQueries, flags_of_a_bad_reference_and_a_box_query_past_its_maximum)
{
    dtTiledNavMesh* mesh = Load(CorridorWithWall());
    dtNavQuery* query = Query(mesh);
    EXPECT_EQ(query->polyFlags(PolyRef(mesh, 0, 2)), 2u);
    // A reference that resolves to no polygon answers 0xFFFF in place of flags, so a caller must
    // rule that value out before reading single bits.
    EXPECT_EQ(query->polyFlags(0), 0xFFFFu);
    EXPECT_EQ(query->polyFlags(mesh->encodeRef(9, 0, 2)), 0xFFFFu);
    EXPECT_FALSE(query->isPassable(0, &filter));

    const float center[3] = { 5, 0, 5 };
    const float ext[3] = { 10, 10, 10 };
    dtNavPolyRef polys[4];
    int n = 0;
    // The box holds the corridor's four polygons. A buffer of 2 is filled and flagged as too
    // small; one of 4 is an exact fit and gives plain success.
    EXPECT_EQ(query->queryPolygons(center, ext, &filter, polys, &n, 2), DT_NAV_SUCCESS | DT_NAV_BUFFER_TOO_SMALL);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(query->queryPolygons(center, ext, &filter, polys, &n, 4), DT_NAV_SUCCESS);
    EXPECT_EQ(n, 4);
    dtNavFilter noTwo;
    noTwo.setExcludeMask(2);
    EXPECT_EQ(query->queryPolygons(center, ext, &noTwo, polys, &n, 4), DT_NAV_SUCCESS);
    EXPECT_EQ(n, 3);
}

TEST_F(NavQueries, nearest_polygon_through_the_tree_matches_the_brute_force_search)
{
    dtTiledNavMesh* withTree = Load(Grid(2, 2, 4, true));
    dtTiledNavMesh* without = Load(Grid(2, 2, 4, false));
    // Makes sure that the two meshes really differ; otherwise the comparison could pass with both
    // searches taking the same way.
    ASSERT_NE(withTree->getTile(0)->bvTree, nullptr);
    ASSERT_EQ(without->getTile(0)->bvTree, nullptr);
    dtNavQuery* a = Query(withTree);
    dtNavQuery* b = Query(without);
    const float ext[3] = { 1, 1, 1 };
    int found = 0;
    // Centres a quarter cell off the polygon borders (inside and around the mesh): one nearest
    // polygon each.
    for (int j = -2; j < 18; ++j)
        for (int i = -2; i < 18; ++i)
        {
            // The step of 1.25 m puts two centres along each 2.5 m cell: i = 0 gives x = 0.375 and
            // i = 1 gives 1.625. At i = -2, x is -2.125, too far out for the 1 m box to reach the
            // mesh.
            const float center[3] = { (i + 0.3f) * 1.25f, 0.3f, (j + 0.6f) * 1.25f };
            // The references start at 1 and the points at zero, so a miss has to write the 0
            // itself, and points left untouched still compare equal.
            dtNavPolyRef ra = 1, rb = 1;
            float pa[3] = { 0, 0, 0 }, pb[3] = { 0, 0, 0 };
            ASSERT_EQ(a->findNearestPoly(center, ext, &filter, &ra, pa), DT_NAV_SUCCESS);
            ASSERT_EQ(b->findNearestPoly(center, ext, &filter, &rb, pb), DT_NAV_SUCCESS);
            EXPECT_EQ(ra, rb) << center[0] << ", " << center[2];
            EXPECT_EQ(pa[0], pb[0]);
            EXPECT_EQ(pa[2], pb[2]);
            found += ra != 0;
        }
    // Two searches that find nothing would agree as well, so at least one centre has to hit.
    EXPECT_GT(found, 0);
    const float far[3] = { 100, 0, 100 };
    dtNavPolyRef ref = 1;
    EXPECT_EQ(a->findNearestPoly(far, ext, &filter, &ref, nullptr), DT_NAV_SUCCESS);
    EXPECT_EQ(ref, 0u);
}

TEST_F(NavQueries, nearest_polygon_weighs_every_polygon_the_box_holds_at_its_height)
{
    // 40 x 40 cells of 0.25 m in one tile: a box of 5 m holds 1600 polygons, the nearest is the
    // one under the centre wherever it lies in the tree's order.
    for (const bool tree : { true, false })
    {
        dtTiledNavMesh* mesh = Load(Grid(1, 1, 40, tree));
        dtNavQuery* query = Query(mesh);
        const float ext[3] = { 5, 2, 5 };
        // The three centres run along a diagonal, (0.1, 9.9), (5.05, 4.95) and (9.9, 0.1), so the
        // wanted polygon lies at different places in the tile's order.
        for (const float at : { 0.1f, 5.05f, 9.9f })
        {
            const float center[3] = { at, 0.5f, 10 - at };
            dtNavPolyRef ref = 0;
            float point[3];
            ASSERT_EQ(query->findNearestPoly(center, ext, &filter, &ref, point), DT_NAV_SUCCESS);
            EXPECT_EQ(ref, PolyAt(query, center[0], 0, center[2])) << tree << " " << at;
            EXPECT_FLOAT_EQ(point[0], center[0]);
            EXPECT_FLOAT_EQ(point[2], center[2]);
        }
        // The box query says when its buffer was too small.
        const float center[3] = { 5, 0, 5 };
        dtNavPolyRef polys[128];
        int n = 0;
        EXPECT_EQ(query->queryPolygons(center, ext, &filter, polys, &n, 128), DT_NAV_SUCCESS | DT_NAV_BUFFER_TOO_SMALL) << tree;
        EXPECT_EQ(n, 128);
        // Boxes wholly above or below the floor meet nothing, whichever branch answers.
        for (const float y : { 30.0f, -50.0f })
        {
            // With a half-height of 2 these boxes span 28 to 32 and -52 to -48, clear of the
            // floor. Finding nothing is plain success, with 0 written over the reference.
            const float off[3] = { 5, y, 5 };
            dtNavPolyRef ref = 1;
            EXPECT_EQ(query->findNearestPoly(off, ext, &filter, &ref, nullptr), DT_NAV_SUCCESS);
            EXPECT_EQ(ref, 0u) << tree << " " << y;
            EXPECT_EQ(query->queryPolygons(off, ext, &filter, polys, &n, 128), DT_NAV_SUCCESS);
            EXPECT_EQ(n, 0);
        }
    }
}

TEST_F(NavQueries, a_mesh_with_tile_cells_of_no_width_is_refused)
{
    // The writer refuses such parameters; bytes that carry them anyway do not load.
    std::vector<uint8_t> out;
    std::string error;
    TileSetDescription bad = TwoSquares();
    bad.params.tileWidth = 0;
    EXPECT_FALSE(WriteTileSet(bad, out, error));
    const std::vector<uint8_t> good = Blob(TwoSquares());
    for (const float width : { 0.0f, -10.0f, std::nanf(""), INFINITY })
    {
        std::vector<uint8_t> blob = good;
        // Writes the width straight into the header at the front of the blob, at the offset of
        // params plus that of tileWidth within it. LoadBlob then takes the bytes, since Load would
        // expect success.
        std::memcpy(blob.data() + offsetof(dtNavTileSetHeader, params) + offsetof(dtNavMeshParams, tileWidth), &width, sizeof(width));
        dtNavStatus status = 0;
        LoadBlob(blob, &status);
        EXPECT_TRUE(dtNavStatusFailed(status)) << width;
    }
}

TEST_F(NavQueries, t_junctions_are_reported_by_the_tile_writer)
{
    // [0,10] x [0,10] beside [10,20] x [0,5] and [10,20] x [5,10]: the long edge at x = 10 meets
    // two short ones.
    TileDescription t;
    AddRect(t, 0, 0, 10, 10);
    AddRect(t, 10, 0, 20, 5);
    AddRect(t, 10, 5, 20, 10);
    // The corner (10, 5) falls inside the long edge from (10, 0) to (10, 10) and belongs to both
    // short rectangles, hence two entries.
    EXPECT_EQ(FindTJunctions(t).size(), 2u);
    TileDescription shared;
    AddRect(shared, 0, 0, 10, 10);
    AddRect(shared, 10, 0, 20, 10);
    AddRect(shared, 0, 10, 10, 20, 3.0f);  // above the first's far edge by 3 m: not touching
    // Edges that meet corner to corner are no T-junction: the first two rectangles share the whole
    // line x = 10 from z = 0 to z = 10.
    EXPECT_TRUE(FindTJunctions(shared).empty());
}

TEST_F(NavQueries, closest_boundary_point_of_a_link_follows_its_end_moved_onto_the_mesh)
{
    // The start lies 0.3 off the west polygon's edge at x = 3: attaching moves it onto that edge,
    // and a point beside the link projects onto the link as it lies now.
    TileSetDescription set = OffMeshLink(true);
    set.tiles[0].offMesh[0].start[0] = 3.3f;
    dtTiledNavMesh* mesh = Load(set);
    dtNavQuery* q = Query(mesh);
    const float pos[3] = { 3.1f, 0.0f, 6.0f };
    float got[3];
    ASSERT_EQ(q->closestPointOnPolyBoundary(PolyRef(mesh, 0, 2), pos, got), DT_NAV_SUCCESS);
    // Had the link kept its start at 3.3, the point at x = 3.1 would project onto that end. The
    // expected 3.1 shows that the link now begins at x = 3.
    EXPECT_NEAR(got[0], 3.1f, 1e-5f);
    EXPECT_NEAR(got[2], 5.0f, 1e-5f);
}

TEST_F(NavQueries, closest_boundary_point_is_the_first_nearest_edge_bit_for_bit)
{
    // Every edge measured, the first of equal distances kept: the answer the search's heuristic
    // and the nearest-polygon query must not drift from. Points on a half-unit lattice meet the
    // ties outside the corners and on the diagonals; the odd offsets fall between.
    dtTiledNavMesh* mesh = Load(CorridorWithWall());
    dtNavQuery* q = Query(mesh);
    const dtNavTile* tile;
    const dtNavPoly* poly;
    const dtNavPolyRef ref = PolyRef(mesh, 0, 1);
    ASSERT_EQ(mesh->resolveRef(ref, &tile, &poly), DT_NAV_SUCCESS);
    float verts[DT_NAV_VERTS_PER_POLY * 3];
    const int nv = poly->vertCount;
    for (int i = 0; i < nv; ++i)
        std::memcpy(&verts[i * 3], &tile->verts[poly->verts[i] * 3], sizeof(float) * 3);
    const float offsets[] = { 0.0f, 0.1234f, 1e-4f };
    for (float off : offsets)
        for (int j = -8; j <= 28; ++j)
            for (int i = -6; i <= 22; ++i)
            {
                const float pos[3] = { i * 0.5f + off, 1.0f, j * 0.5f - off };
                float ed[DT_NAV_VERTS_PER_POLY], et[DT_NAV_VERTS_PER_POLY], expected[3];
                // Inside the polygon the point is its own answer, with the input height of 1 kept.
                // Outside, ed tells how far off each edge is and et where along it the nearest
                // point lies.
                if (dtnav::PointPolygonEdgeDistances2D(pos, verts, nv, ed, et))
                    std::memcpy(expected, pos, sizeof(expected));
                else
                {
                    int imin = 0;
                    for (int e = 1; e < nv; ++e)
                        if (ed[e] < ed[imin])
                            imin = e;
                    // Edge i runs from corner i to the next, and the remainder closes the ring
                    // from the last corner back to the first.
                    dtnav::Lerp(expected, &verts[imin * 3], &verts[((imin + 1) % nv) * 3], et[imin]);
                }
                float got[3];
                ASSERT_EQ(q->closestPointOnPolyBoundary(ref, pos, got), DT_NAV_SUCCESS);
                // The bytes are compared with no tolerance, so even a change in the order of the
                // arithmetic may show.
                EXPECT_EQ(std::memcmp(got, expected, sizeof(got)), 0) << pos[0] << ", " << pos[2];
            }
}
