// Path corridors, their merges and shortcuts, the wall boundary and the path request queue.

#include "Tests/NavMesh/NavTestSupport.h"

#include "Runtime/NavMesh/Tiles/PathCorridor.h"
#include "Runtime/NavMesh/Tiles/PathRequestQueue.h"
#include "Runtime/NavMesh/Tiles/WallBoundary.h"

#include <vector>

using namespace navtiles;

using NavCorridor = NavMeshTest;

TEST_F(NavCorridor, an_off_mesh_first_corner_is_kept_while_standing_on_it)
{
    dtTiledNavMesh* mesh = Load(OffMeshLink(true));
    // The link is polygon 2 and joins polygon 0 in the west to polygon 1 in the east, from x 2 to
    // x 8 at z 5.
    ActivateOffMeshLinks(mesh);
    dtNavQuery* query = Query(mesh);
    dtCorridor corridor;
    ASSERT_TRUE(corridor.init(mesh, 16));
    // Within 0.01 of the link's start (and beyond the 0.001 in which a straight path skips it).
    const float onLink[3] = { 1.995f, 0, 5 };
    const float goal[3] = { 9, 0, 8 };
    // reset puts the corridor on one polygon and position; setPath then gives it the goal and the
    // polygons, starting with that same one.
    corridor.reset(PolyRef(mesh, 0, 0), onLink);
    const dtNavPolyRef path[3] = { PolyRef(mesh, 0, 0), PolyRef(mesh, 0, 2), PolyRef(mesh, 0, 1) };
    corridor.setPath(goal, path, 3, false);
    float pts[4 * 3];
    uint8_t flags[4];
    dtNavPolyRef refs[4];
    const int n = corridor.corners(pts, flags, refs, 4, query);
    // The start is only 0.005 from the link, near enough for an ordinary corner to be dropped, yet
    // the agent still has to be told about the link. Corners after it are left out, although there
    // is room for four.
    ASSERT_EQ(n, 1); // cut after the link's start
    EXPECT_EQ(flags[0], DT_PATH_OFFMESH);
    EXPECT_EQ(refs[0], PolyRef(mesh, 0, 2));

    // Standing on an ordinary corner drops it.
    dtTiledNavMesh* plain = Load(CorridorWithWall());
    dtNavQuery* plainQuery = Query(plain);
    dtCorridor straight;
    ASSERT_TRUE(straight.init(plain, 16));
    const float start[3] = { 1, 0.1f, 5 };
    const float end[3] = { 9, 0.9f, 5 };
    straight.reset(PolyRef(plain, 0, 0), start);
    const dtNavPolyRef line[4] = { PolyRef(plain, 0, 0), PolyRef(plain, 0, 1), PolyRef(plain, 0, 2), PolyRef(plain, 0, 3) };
    straight.setPath(end, line, 4, false);
    // The four polygons lie in a line, so nothing bends the way: with the corner at the agent's
    // own position gone, only the goal is left.
    EXPECT_EQ(straight.corners(pts, flags, refs, 4, plainQuery), 1);
    EXPECT_EQ(flags[0], DT_PATH_END);
}

TEST_F(NavCorridor, visibility_shortcut_takes_the_straight_way_unless_the_corner_is_too_close)
{
    dtTiledNavMesh* mesh = Load(Grid(1, 1, 3, true));
    dtNavQuery* query = Query(mesh);
    // Cells of 10/3: index = row * 3 + column. The path detours through the middle row.
    const float start[3] = { 1.5f, 0, 1.5f };
    const float goal[3] = { 8.5f, 0, 1.5f };
    // Finds a cell's polygon by its centre: cell(2, 1) is looked up at x 8.33, z 5.
    auto cell = [&](int column, int row) { return PolyAt(query, (column + 0.5f) * 10.0f / 3.0f, 0, (row + 0.5f) * 10.0f / 3.0f); };
    const dtNavPolyRef detour[5] = { cell(0, 0), cell(0, 1), cell(1, 1), cell(2, 1), cell(2, 0) };
    const struct
    {
        const char* name;
        float corner[3];
        std::vector<dtNavPolyRef> expected;
    } cases[] = {
        { "corner closer than 0.01", { 1.505f, 0, 1.5f }, { detour, detour + 5 } },
        { "corner far away", { 8.5f, 0, 1.5f }, { cell(0, 0), cell(1, 0), cell(2, 0) } },
    };
    for (const auto& c : cases)
    {
        dtCorridor corridor;
        ASSERT_TRUE(corridor.init(mesh, 16));
        corridor.reset(detour[0], start);
        corridor.setPath(goal, detour, 5, false);
        // A corner beyond the range is looked at itself.
        corridor.shortcutVisible(c.corner, 5.0f, query, &filter);
        EXPECT_EQ(std::vector<dtNavPolyRef>(corridor.path(), corridor.path() + corridor.pathCount()), c.expected) << c.name;
    }
}

TEST_F(NavCorridor, crossing_an_off_mesh_link_reads_its_ends_from_the_previous_polygon)
{
    dtTiledNavMesh* mesh = Load(OffMeshLink(true));
    ActivateOffMeshLinks(mesh);
    dtNavQuery* query = Query(mesh);
    const dtNavPolyRef west = PolyRef(mesh, 0, 0), con = PolyRef(mesh, 0, 2), east = PolyRef(mesh, 0, 1);
    const float goal[3] = { 9, 0, 8 };
    const float here[3] = { 2, 0, 5 };
    const struct
    {
        const char* name;
        std::vector<dtNavPolyRef> path;
        float startX, endX;
    } cases[] = {
        { "entered from the west", { west, con, east }, 2, 8 },
        // No previous polygon: it differs from the start's landing, so the link is read end first.
        { "link first", { con, east }, 8, 2 },
    };
    for (const auto& c : cases)
    {
        dtCorridor corridor;
        ASSERT_TRUE(corridor.init(mesh, 16));
        corridor.reset(c.path[0], here);
        corridor.setPath(goal, c.path.data(), static_cast<int>(c.path.size()), false);
        float a[3], b[3];
        // The polygon before the link tells which end is the near one. The corridor is then cut so
        // that it begins with the link, and its position jumps to the end that was read second,
        // before the agent itself has moved.
        ASSERT_TRUE(corridor.crossOffMeshLink(con, a, b, query)) << c.name;
        EXPECT_FLOAT_EQ(a[0], c.startX) << c.name;
        EXPECT_FLOAT_EQ(b[0], c.endX) << c.name;
        EXPECT_EQ(corridor.firstPoly(), con) << c.name;
        EXPECT_EQ(corridor.pathCount(), 2) << c.name;
        EXPECT_FLOAT_EQ(corridor.position()[0], c.endX) << c.name;
    }
    dtCorridor corridor;
    ASSERT_TRUE(corridor.init(mesh, 16));
    corridor.reset(west, here);
    float a[3], b[3];
    // This corridor holds only the west polygon. A link that is not on the path can't be crossed,
    // and the call says so by returning false.
    EXPECT_FALSE(corridor.crossOffMeshLink(con, a, b, query));
}

TEST_F(NavCorridor, merges_on_a_full_corridor_keep_their_order_and_the_capacity)
{
    // The three merges share this signature: path, its count, its capacity, the visited polygons
    // and their count. They change the path in place and return its new count.
    typedef int (*Merge)(dtNavPolyRef*, int, int, const dtNavPolyRef*, int);
    const struct
    {
        const char* name;
        Merge merge;
        std::vector<dtNavPolyRef> visited;
        std::vector<dtNavPolyRef> expected;
    } cases[] = {
        { "start moved: visited back to the match, then the rest", mergeCorridorStartMoved, { 1, 5, 6 }, { 6, 5, 1, 2 } },
        { "start moved onto the path", mergeCorridorStartMoved, { 1, 2, 3 }, { 3, 4 } },
        { "start moved off every polygon", mergeCorridorStartMoved, { 7, 8 }, { 1, 2, 3, 4 } },
        { "end moved: path to the match, then the visited after it", mergeCorridorEndMoved, { 3, 7, 8 }, { 1, 2, 3, 7 } },
        { "end moved within the last polygon", mergeCorridorEndMoved, { 4 }, { 1, 2, 3, 4 } },
        { "shortcut: visited before the match, then the path from it", mergeCorridorStartShortcut, { 1, 9, 10, 11, 3 }, { 1, 9, 10, 11 } },
        { "shortcut to the second polygon", mergeCorridorStartShortcut, { 1, 2 }, { 1, 2, 3, 4 } },
        { "shortcut matching the first visited only", mergeCorridorStartShortcut, { 4, 9 }, { 1, 2, 3, 4 } },
    };
    // When the start moves, the visited polygons go in backwards, because the agent now stands on
    // the last one: 1, 5, 6 gives 6, 5, 1 and then 2, while 3 and 4 fall off the goal's end. When
    // the end moves, the path up to the match stays and the visited ones are cut instead: 7 fits
    // after 3, 8 does not.
    for (const auto& c : cases)
    {
        // A new array for each case, exactly as large as the capacity passed, since a merge
        // overwrites it. The references are plain numbers that the merges only compare.
        dtNavPolyRef path[4] = { 1, 2, 3, 4 };
        const int n = c.merge(path, 4, 4, c.visited.data(), static_cast<int>(c.visited.size()));
        EXPECT_EQ(std::vector<dtNavPolyRef>(path, path + n), c.expected) << c.name;
    }
}

TEST_F(NavCorridor, wall_boundary_keeps_the_eight_nearest_walls_in_key_order)
{
    dtTiledNavMesh* mesh = Load(CorridorWithWall());
    dtNavQuery* query = Query(mesh);
    dtWallBoundary boundary;
    // Before the first update the centre is the largest float, a place no agent can be near.
    EXPECT_EQ(boundary.center()[0], 3.4028235e38f);
    const float pos[3] = { 5.2f, 0.5f, 5 };
    boundary.update(PolyRef(mesh, 0, 2), pos, 10.0f, query, &filter);
    // Ten walls lie within range: two per polygon along the sides and the two ends.
    ASSERT_EQ(boundary.segmentCount(), 8);
    // A key is a squared distance: 1 for a side wall one unit away, 4.8 x 4.8 = 23.04 and 5.2 x
    // 5.2 = 27.04 for the two ends. Ten walls compete for eight places, so the farthest two have
    // to give way whatever order they are found in.
    for (int i = 1; i < 8; ++i)
        EXPECT_LE(boundary.segment(i - 1).key, boundary.segment(i).key);
    EXPECT_NEAR(boundary.segment(0).key, 1.0f, 1e-5f);
    // The two end walls (keys 23.04 and 27.04) are the ones dropped.
    EXPECT_LT(boundary.segment(7).key, 23.04f);
    EXPECT_EQ(boundary.center()[0], 5.2f);

    // Reference 0 is no polygon; updating from it empties the list, so no walls of an earlier
    // place stay behind.
    boundary.update(0, pos, 10.0f, query, &filter);
    EXPECT_EQ(boundary.segmentCount(), 0);
}

TEST_F(NavCorridor, queue_results_wait_three_updates_and_handles_skip_zero)
{
    dtTiledNavMesh* mesh = Load(TwoTilesAcrossBorder());
    dtPathRequestQueue queue;
    ASSERT_TRUE(queue.init(256, 4096, mesh));
    const float a[3] = { 1, 0, 1 }, b[3] = { 19, 0, 9 };
    const dtNavPolyRef from = PolyRef(mesh, 0, 0), to = PolyRef(mesh, 1, 0);

    const dtPathRequestHandle h = queue.request(from, to, a, b, &filter);
    EXPECT_EQ(h, 1u);
    // Status 0 means queued: neither success, failure nor in progress. The search starts only in
    // update, whose argument limits the work done in one call.
    EXPECT_EQ(queue.getStatus(h), 0u);
    queue.update(100);
    EXPECT_EQ(queue.getStatus(h), DT_NAV_SUCCESS);
    queue.update(100);
    queue.update(100);
    // The first update finishes the search and the next two keep the result. The one after them
    // gives the slot up, and from then on the handle is unknown and reports failure.
    EXPECT_EQ(queue.getStatus(h), DT_NAV_SUCCESS);
    queue.update(100);
    EXPECT_EQ(queue.getStatus(h), DT_NAV_FAILURE);
    dtNavPolyRef path[8];
    int n = 0, stamp = -1;
    EXPECT_EQ(queue.takeResult(h, path, &n, &stamp, 8), DT_NAV_FAILURE);

    // Collected in time: the path and the stamp of the mesh it was searched on.
    const dtPathRequestHandle kept = queue.request(from, to, a, b, &filter);
    queue.update(100);
    EXPECT_EQ(queue.takeResult(kept, path, &n, &stamp, 8), DT_NAV_SUCCESS);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(path[1], to);
    EXPECT_EQ(stamp, mesh->changeStamp());
    // Taking a result frees its slot at once, so it can be taken only once.
    EXPECT_EQ(queue.getStatus(kept), DT_NAV_FAILURE);

    std::vector<dtPathRequestHandle> handles;
    for (int i = 0; i < 8; ++i)
        handles.push_back(queue.request(from, to, a, b, &filter));
    for (dtPathRequestHandle handle : handles)
        EXPECT_NE(handle, 0u);
    // The eight requests before it hold every slot, so this one is refused with handle 0.
    EXPECT_EQ(queue.request(from, to, a, b, &filter), 0u);
    // Nothing has been searched yet; the calls are made to free the slots for the two requests
    // below, and their results don't matter.
    for (dtPathRequestHandle handle : handles)
        queue.takeResult(handle, path, &n, &stamp, 8);

    queue.setNextHandle(0xFFFFFFFFu);
    EXPECT_EQ(queue.request(from, to, a, b, &filter), 0xFFFFFFFFu);
    // The counter overflows to 0 after 0xFFFFFFFF. As 0 means no request, it is passed over and
    // the next handle is 1.
    EXPECT_EQ(queue.request(from, to, a, b, &filter), 1u);
    EXPECT_EQ(queue.getStatus(0), DT_NAV_FAILURE);
}

TEST_F(NavCorridor, a_stale_mark_reaches_only_a_search_in_progress)
{
    dtTiledNavMesh* mesh = Load(Grid(2, 2, 6, true));
    dtPathRequestQueue queue;
    ASSERT_TRUE(queue.init(256, 4096, mesh));
    const float a[3] = { 0.5f, 0, 0.5f }, b[3] = { 19.5f, 0, 19.3f };
    dtNavQuery* query = Query(mesh);
    const dtNavPolyRef from = PolyAt(query, a[0], a[1], a[2]), to = PolyAt(query, b[0], b[1], b[2]);
    const dtPathRequestHandle h = queue.request(from, to, a, b, &filter);
    queue.markStale(h); // queued: the stamp is taken when the search begins
    // A budget of 2 is far too small to cross this grid, so the search is certain to be still
    // running for the second mark.
    queue.update(2);
    EXPECT_EQ(queue.getStatus(h), DT_NAV_IN_PROGRESS);
    queue.markStale(h);
    // The limit of 200 rounds keeps a search that never ends from hanging the test; takeResult
    // would then not report success.
    for (int i = 0; i < 200 && queue.getStatus(h) == DT_NAV_IN_PROGRESS; ++i)
        queue.update(2);
    dtNavPolyRef path[256];
    int n = 0, stamp = -1;
    EXPECT_EQ(queue.takeResult(h, path, &n, &stamp, 256), DT_NAV_SUCCESS);
    // The marked search still runs to its goal and delivers the path, but with stamp 0 instead of
    // the mesh's own. As stamp began at -1, the 0 must have been written by takeResult.
    EXPECT_EQ(stamp, 0);
    EXPECT_EQ(path[n - 1], to);
}
