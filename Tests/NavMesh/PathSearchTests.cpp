// The sliced polygon search, its partial and out-of-nodes results, portals and the straight path.

#include "Tests/NavMesh/NavTestSupport.h"

#include <cmath>

using namespace navtiles;

namespace
{
struct Search
{
    dtNavStatus status = 0;
    dtNavPolyRef path[64];
    int count = 0;
};

// Runs begin, step and finish in that order and returns the status of finish alone. A begin that
// succeeds at once or is refused is not in progress, so the loop is skipped and finish reports the
// outcome. The default of 65535 iterations is far more than these small meshes need; a small
// stepIters cuts the search into slices.
Search FindPath(dtNavQuery* query, dtNavPolyRef from, dtNavPolyRef to, const float* a, const float* b, const dtNavFilter* filter, int stepIters = 65535)
{
    Search s;
    dtNavStatus status = query->beginPathSearch(from, to, a, b, filter);
    while (dtNavStatusInProgress(status))
        status = query->stepPathSearch(stepIters, nullptr);
    s.status = query->finishPathSearch(s.path, &s.count, 64);
    return s;
}
}

using NavPathSearch = NavMeshTest;

TEST_F(NavPathSearch, start_equal_to_end_gives_the_start_alone)
{
    dtTiledNavMesh* mesh = Load(TwoSquares());
    dtNavQuery* query = Query(mesh);
    const float a[3] = { 1, 0, 1 }, b[3] = { 2, 0, 2 };
    const dtNavPolyRef ref = PolyRef(mesh, 0, 0);
    EXPECT_EQ(query->beginPathSearch(ref, ref, a, b, &filter), DT_NAV_SUCCESS);
    dtNavPolyRef path[4];
    int n = 0;
    EXPECT_EQ(query->finishPathSearch(path, &n, 4), DT_NAV_SUCCESS);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(path[0], ref);
    EXPECT_EQ(query->beginPathSearch(0, ref, a, b, &filter), DT_NAV_FAILURE | DT_NAV_INVALID_PARAM);
    // The refused begin above replaced the earlier search: finish now fails instead of handing out
    // the one-polygon path again.
    EXPECT_EQ(query->finishPathSearch(path, &n, 4), DT_NAV_FAILURE);
}

TEST_F(NavPathSearch, an_unreachable_goal_ends_partial_at_the_nearest_polygon)
{
    // The connection is switched off: the east square cannot be reached.
    dtTiledNavMesh* mesh = Load(OffMeshLink(true));
    dtNavQuery* query = Query(mesh);
    const float a[3] = { 1, 0, 5 }, b[3] = { 9, 0, 5 };
    dtNavStatus status = query->beginPathSearch(PolyRef(mesh, 0, 0), PolyRef(mesh, 0, 1), a, b, &filter);
    ASSERT_EQ(status, DT_NAV_IN_PROGRESS);
    status = query->stepPathSearch(100, nullptr);
    // The step reports plain success once nothing is left to expand; the partial bit comes from
    // finish, because the path it returns does not end at the goal.
    EXPECT_EQ(status, DT_NAV_SUCCESS);
    dtNavPolyRef path[8];
    int n = 0;
    EXPECT_EQ(query->finishPathSearch(path, &n, 8), DT_NAV_SUCCESS | DT_NAV_PARTIAL_RESULT);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(path[0], PolyRef(mesh, 0, 0));

    // Switched on, the path runs through it.
    ActivateOffMeshLinks(mesh);
    // The same query is reused for a new search. The three entries are the west square (polygon
    // 0), the link (polygon 2) and the east square (polygon 1).
    const Search s = FindPath(query, PolyRef(mesh, 0, 0), PolyRef(mesh, 0, 1), a, b, &filter);
    EXPECT_EQ(s.status, DT_NAV_SUCCESS);
    ASSERT_EQ(s.count, 3);
    EXPECT_EQ(s.path[1], PolyRef(mesh, 0, 2));
}

TEST_F(NavPathSearch, a_small_pool_runs_out_of_nodes_and_slices_match_one_step)
{
    dtTiledNavMesh* mesh = Load(Grid(2, 2, 6, true));
    const float a[3] = { 0.5f, 0, 0.5f }, b[3] = { 19.5f, 0, 19.3f };
    dtNavQuery* big = Query(mesh, 2048);
    const dtNavPolyRef from = PolyAt(big, a[0], a[1], a[2]);
    const dtNavPolyRef to = PolyAt(big, b[0], b[1], b[2]);
    ASSERT_NE(from, 0u);
    ASSERT_NE(to, 0u);

    // The query's own allocations are over by now, so the count must not move during begin, step
    // or finish.
    const long takenBefore = NavCounts().taken;
    const Search whole = FindPath(big, from, to, a, b, &filter);
    EXPECT_EQ(NavCounts().taken, takenBefore) << "a search allocates nothing";
    EXPECT_EQ(whole.status, DT_NAV_SUCCESS);
    EXPECT_EQ(whole.path[whole.count - 1], to);

    // These slices interrupt the search at different points; the state kept in the query between
    // steps must still lead to the same polygons in the same order.
    for (int slice : { 1, 3, 7 })
    {
        const Search sliced = FindPath(big, from, to, a, b, &filter, slice);
        ASSERT_EQ(sliced.count, whole.count) << slice << " iterations a step";
        for (int i = 0; i < whole.count; ++i)
            EXPECT_EQ(sliced.path[i], whole.path[i]);
        EXPECT_EQ(sliced.status, whole.status);
    }

    // Eight nodes cannot hold the way from corner to corner. Running out is not a failure: the
    // status carries the out-of-nodes and partial bits while dtNavStatusFailed stays false.
    dtNavQuery* small = Query(mesh, 8);
    const Search starved = FindPath(small, from, to, a, b, &filter);
    EXPECT_TRUE(starved.status & DT_NAV_OUT_OF_NODES);
    EXPECT_TRUE(starved.status & DT_NAV_PARTIAL_RESULT);
    EXPECT_FALSE(dtNavStatusFailed(starved.status));
}

TEST_F(NavPathSearch, node_positions_on_short_portals_take_the_left_end)
{
    // Two polygons sharing an edge only 0.005 long, from (5, 5) to (5, 4.995).
    TileSetDescription set;
    TileDescription t;
    // Each triple is x, y, z. Vertices 2 and 3 are (5, 5) and (5, 4.995), and vertices 4 and 5
    // repeat those positions in reverse for the east polygon, so the shared edge is edge 2 of one
    // and edge 0 of the other.
    t.verts = { 0, 0, 0, 0, 0, 5, 5, 0, 5, 5, 0, 4.995f, 5, 0, 4.995f, 5, 0, 5, 10, 0, 10, 10, 0, 0 };
    Polygon west;
    west.verts = { 0, 1, 2, 3 };
    // A neighbour entry is the polygon index plus one, with 0 for none: the 2 at edge 2 names
    // polygon 1, and the 1 in east.neis names polygon 0.
    west.neis = { 0, 0, 2, 0 };
    Polygon east;
    east.verts = { 4, 5, 6, 7 };
    east.neis = { 1, 0, 0, 0 };
    t.polys = { west, east };
    set.tiles.push_back(t);
    dtTiledNavMesh* mesh = Load(set);
    dtNavQuery* query = Query(mesh);
    const float a[3] = { 1, 0, 3 }, b[3] = { 9, 0, 5 };
    ASSERT_EQ(query->beginPathSearch(PolyRef(mesh, 0, 0), PolyRef(mesh, 0, 1), a, b, &filter), DT_NAV_IN_PROGRESS);
    // One iteration expands the start polygon and gives its neighbour a node, which stays in the
    // pool for find to read.
    query->stepPathSearch(1, nullptr);
    const dtSearchNode* node = query->nodePool()->find(PolyRef(mesh, 0, 1));
    ASSERT_NE(node, nullptr);
    float left[3], right[3];
    uint8_t ft, tt;
    ASSERT_EQ(query->portalPoints(PolyRef(mesh, 0, 0), PolyRef(mesh, 0, 1), left, right, ft, tt), DT_NAV_SUCCESS);
    EXPECT_EQ(node->pos[0], 5.0f);
    // The midpoint would have z = 4.9975; the exact 5 shows that the node sits on the portal's
    // left end.
    EXPECT_EQ(node->pos[2], 5.0f);
    EXPECT_EQ(left[2], 5.0f);
}

TEST_F(NavPathSearch, straight_path_corners)
{
    // Each case is a start, a goal, the number of points expected and the flags of the last one.
    // The first portal of the corridor lies at x = 2.5, so a point with that x sits exactly on it.
    const struct
    {
        const char* name;
        float start[3], end[3];
        int expectedCount;
        uint8_t lastFlags;
    } cases[] = {
        // Along the corridor: no corner between start and goal.
        { "straight line", { 1, 0, 5 }, { 9, 0, 5 }, 2, DT_PATH_END },
        // A goal on the shared edge point is the goal only once.
        { "goal on the portal", { 1, 0, 5 }, { 2.5f, 0, 5 }, 2, DT_PATH_END },
        // A start on the first portal skips it.
        { "start on the first portal", { 2.5f, 0, 5 }, { 9, 0, 5 }, 2, DT_PATH_END },
    };
    dtTiledNavMesh* mesh = Load(CorridorWithWall());
    dtNavQuery* query = Query(mesh);
    for (const auto& c : cases)
    {
        const dtNavPolyRef from = PolyAt(query, c.start[0], c.start[1], c.start[2]);
        const dtNavPolyRef to = PolyAt(query, c.end[0], c.end[1], c.end[2]);
        const Search s = FindPath(query, from, to, c.start, c.end, &filter);
        float pts[16 * 3];
        uint8_t flags[16];
        dtNavPolyRef refs[16];
        int n = 0;
        ASSERT_EQ(query->straightPath(c.start, c.end, s.path, s.count, pts, flags, refs, &n, 16), DT_NAV_SUCCESS) << c.name;
        ASSERT_EQ(n, c.expectedCount) << c.name;
        EXPECT_EQ(flags[0], DT_PATH_START) << c.name;
        EXPECT_EQ(flags[n - 1], c.lastFlags) << c.name;
        EXPECT_EQ(refs[n - 1], 0u) << c.name;
        EXPECT_NEAR(pts[(n - 1) * 3], c.end[0], 1e-5f) << c.name;
        int ends = 0;
        for (int i = 0; i < n; ++i)
            ends += (flags[i] & DT_PATH_END) != 0;
        EXPECT_EQ(ends, 1) << c.name;
    }

    // A corner right at the goal: polygons A, B, C of the two-tile corridor turn at (4, 2), where
    // the goal lies.
    {
        dtTiledNavMesh* bend = Load(TwoTileCorridor());
        dtNavQuery* bendQuery = Query(bend);
        const dtNavPolyRef abc[3] = { PolyRef(bend, 0, 0), PolyRef(bend, 0, 1), PolyRef(bend, 0, 2) };
        const float from[3] = { 1, 0, 1 }, at[3] = { 4, 0, 2 };
        float pts[8 * 3];
        uint8_t flags[8];
        int n = 0;
        ASSERT_EQ(bendQuery->straightPath(from, at, abc, 3, pts, flags, nullptr, &n, 8), DT_NAV_SUCCESS);
        // Two points, not three: the corner at (4, 2) and the goal share a position and merge into
        // one point flagged as the end. Points are packed by three, so pts[3] and pts[5] are the x
        // and z of the second.
        ASSERT_EQ(n, 2);
        EXPECT_EQ(flags[0], DT_PATH_START);
        EXPECT_EQ(flags[1], DT_PATH_END);
        EXPECT_EQ(pts[3], 4.0f);
        EXPECT_EQ(pts[5], 2.0f);
    }

    // Start = end on one polygon: the goal alone.
    const float p[3] = { 1, 0, 5 };
    const dtNavPolyRef one = PolyAt(query, 1, 0, 5);
    float pts[4 * 3];
    uint8_t flags[4];
    int n = 0;
    ASSERT_EQ(query->straightPath(p, p, &one, 1, pts, flags, nullptr, &n, 4), DT_NAV_SUCCESS);
    // A start that coincides with the goal gives way to it: the single point has the end flag and
    // no start flag.
    ASSERT_EQ(n, 1);
    EXPECT_EQ(flags[0], DT_PATH_END);
}

TEST_F(NavPathSearch, a_first_portal_within_a_thousandth_of_the_start_is_skipped)
{
    // The first portal of a path into an off-mesh link is the link's start point (2, 0, 5).
    dtTiledNavMesh* mesh = Load(OffMeshLink(true));
    ActivateOffMeshLinks(mesh);
    dtNavQuery* query = Query(mesh);
    const dtNavPolyRef path[3] = { PolyRef(mesh, 0, 0), PolyRef(mesh, 0, 2), PolyRef(mesh, 0, 1) };
    const float goal[3] = { 9, 0, 8 };
    // The distance to the link's start at x = 2 decides: 2 - 1.9991 = 0.0009 is under a thousandth
    // and the portal is skipped, while 2 - 1.995 = 0.005 is over it and the off-mesh corner stays.
    const struct
    {
        const char* name;
        float startX;
        bool offMeshCorner;
    } cases[] = {
        { "on the link's start", 2.0f, false },
        { "0.0009 before it", 1.9991f, false },
        { "0.005 before it", 1.995f, true },
    };
    for (const auto& c : cases)
    {
        const float start[3] = { c.startX, 0, 5 };
        float pts[8 * 3];
        uint8_t flags[8];
        dtNavPolyRef refs[8];
        int n = 0;
        ASSERT_EQ(query->straightPath(start, goal, path, 3, pts, flags, refs, &n, 8), DT_NAV_SUCCESS) << c.name;
        bool offMesh = false;
        for (int i = 0; i < n; ++i)
            offMesh = offMesh || (flags[i] & DT_PATH_OFFMESH);
        EXPECT_EQ(offMesh, c.offMeshCorner) << c.name;
        EXPECT_EQ(flags[n - 1], DT_PATH_END) << c.name;
    }
}

TEST_F(NavPathSearch, an_off_mesh_link_gives_a_corner_at_its_start_carrying_its_reference)
{
    dtTiledNavMesh* mesh = Load(OffMeshLink(true));
    ActivateOffMeshLinks(mesh);
    dtNavQuery* query = Query(mesh);
    const float a[3] = { 1, 0, 2 }, b[3] = { 9, 0, 8 };
    const Search s = FindPath(query, PolyRef(mesh, 0, 0), PolyRef(mesh, 0, 1), a, b, &filter);
    ASSERT_EQ(s.count, 3);
    float pts[8 * 3];
    uint8_t flags[8];
    dtNavPolyRef refs[8];
    int n = 0;
    ASSERT_EQ(query->straightPath(a, b, s.path, s.count, pts, flags, refs, &n, 8), DT_NAV_SUCCESS);
    // The four points are the start, the link's start at (2, 5), its far end at x = 8 and the
    // goal.
    ASSERT_EQ(n, 4);
    EXPECT_EQ(flags[1], DT_PATH_OFFMESH);
    EXPECT_EQ(refs[1], PolyRef(mesh, 0, 2));
    EXPECT_FLOAT_EQ(pts[3], 2.0f);
    EXPECT_FLOAT_EQ(pts[5], 5.0f);
    EXPECT_FLOAT_EQ(pts[6], 8.0f);
    EXPECT_EQ(flags[3], DT_PATH_END);

    // A cost override on the connection replaces the area cost: a dear link is still the only way.
    ASSERT_EQ(mesh->setOffMeshCostOverride(PolyRef(mesh, 0, 2), 50.0f), DT_NAV_SUCCESS);
    const Search dear = FindPath(query, PolyRef(mesh, 0, 0), PolyRef(mesh, 0, 1), a, b, &filter);
    EXPECT_EQ(dear.count, 3);
}

TEST_F(NavPathSearch, area_costs_and_an_admissible_heuristic_choose_the_cheapest_route)
{
    // 10 x 10 cells of 1 m. Cells 4 and 5 along x, from row 1 up, are area 1: the search crosses
    // them up to a cost of 5 and goes round through row 0 from 6 on. A search that ignored the
    // costs would cross at 8 and 20; one whose heuristic overestimated (three times the distance)
    // would still cross at 8.
    TileSetDescription set = Grid(1, 1, 10, true);
    // Polygons are numbered row by row, z * 10 + x: row 1 gives 14 and 15, row 9 gives 94 and 95.
    // Row 0 keeps its area and stays the cheap way round.
    for (int cz = 1; cz < 10; ++cz)
        for (int cx = 4; cx <= 5; ++cx)
            set.tiles[0].polys[size_t(cz * 10 + cx)].area = 1;
    dtTiledNavMesh* mesh = Load(set);
    dtNavQuery* query = Query(mesh);
    const float a[3] = { 0.5f, 0, 5.5f }, b[3] = { 9.5f, 0, 5.5f };
    const dtNavPolyRef from = PolyAt(query, a[0], 0, a[2]), to = PolyAt(query, b[0], 0, b[2]);
    // Undoes that numbering: polygon 54 is row 5, column 4 and lies in the band, while polygon 4
    // is column 4 of row 0 and does not.
    auto crossesTheBand = [&](const Search& s) {
        for (int i = 0; i < s.count; ++i)
        {
            const int poly = int(mesh->decodePolyIndex(s.path[i]));
            if (poly / 10 >= 1 && (poly % 10 == 4 || poly % 10 == 5))
                return true;
        }
        return false;
    };
    // Straight across is 9 m, 2 of them in the band, so it costs about 7 + 2c: 15 at a cost of 4
    // and 23 at 8. By the limits given above, the way round costs between 17 and 19, so the cases
    // lie clearly on either side.
    const struct
    {
        float cost;
        bool across;
    } cases[] = { { 1.0f, true }, { 4.0f, true }, { 8.0f, false }, { 20.0f, false } };
    for (const auto& c : cases)
    {
        filter.setAreaCost(1, c.cost);
        const Search s = FindPath(query, from, to, a, b, &filter);
        ASSERT_EQ(s.status, DT_NAV_SUCCESS) << c.cost;
        ASSERT_EQ(s.path[s.count - 1], to);
        EXPECT_EQ(crossesTheBand(s), c.across) << "cost " << c.cost;
    }
}

TEST_F(NavPathSearch, a_cleared_node_pool_forgets_every_node_whether_few_or_many_were_used)
{
    // A pool with many buckets empties only the buckets its few nodes used; with many nodes it
    // empties them all. Either way no reference is found afterwards and nodes come fresh.
    for (int used : { 3, 3000 })
    {
        dtSearchNodePool pool;
        ASSERT_TRUE(pool.init(4096, 1024));
        for (int round = 0; round < 2; ++round)
        {
            for (int i = 0; i < used; ++i)
            {
                // The step of 7 keeps the references of a round distinct, and adding the round
                // shifts them by one, so the second round shares none with the first.
                dtSearchNode* node = pool.acquire(static_cast<dtNavPolyRef>(1000 + i * 7 + round));
                ASSERT_NE(node, nullptr);
                EXPECT_EQ(node->nodeFlags(), 0u);
                // Marks the node so that a slot handed out again in the second round without being
                // reset would fail the flag check above.
                node->flagsAndParent = DT_NODE_CLOSED;
            }
            EXPECT_EQ(pool.nodeCount(), used);
            pool.clear();
            EXPECT_EQ(pool.nodeCount(), 0);
            // Looks up each reference just used; a single hit would mean that clear left a bucket
            // leading to old nodes.
            for (int i = 0; i < used; ++i)
                ASSERT_EQ(pool.find(static_cast<dtNavPolyRef>(1000 + i * 7 + round)), nullptr) << used << " nodes, round " << round;
        }
    }
}
