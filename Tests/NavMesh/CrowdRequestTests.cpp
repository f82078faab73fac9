// Move requests through the crowd's path queue, and paths installed from outside.

#include "Tests/NavMesh/CrowdTestSupport.h"

namespace
{
class CrowdRequestTest : public CrowdTest
{
};

// Both requests are made before a step runs. The second target lies in the agent's own square, so
// a corridor of one polygon shows that the first target, across the border, is gone.
TEST_F(CrowdRequestTest, ASecondRequestReplacesTheFirst)
{
    dtCrowdSystem* crowd = Crowd(Load(navtiles::TwoSquares()));
    const dtCrowdMemberParams p = Params(0);
    const float pos[3] = { 1, 0, 5 };
    ASSERT_EQ(crowd->addMember(pos, &p), 0);
    ASSERT_TRUE(Request(crowd, 0, 8, 0, 2));
    ASSERT_TRUE(Request(crowd, 0, 3, 0, 8));
    EXPECT_EQ(crowd->getRequestCount(), 1);
    EXPECT_EQ(crowd->getMember(0)->state, DT_CROWDMEMBER_STATE_MOVING);
    // A step of zero time still works off the request queue but moves nobody.
    Steps(crowd, 1, 0.0f);
    const dtCrowdMember* ag = crowd->getMember(0);
    EXPECT_EQ(crowd->getRequestCount(), 0);
    EXPECT_FALSE(ag->requestPending);
    EXPECT_FLOAT_EQ(ag->corridor.target()[0], 3.0f);
    EXPECT_FLOAT_EQ(ag->corridor.target()[2], 8.0f);
    EXPECT_EQ(ag->corridor.pathCount(), 1);

    const float goal[3] = { 3, 0, 8 };
    EXPECT_FALSE(crowd->requestTarget(0, 0, goal));
    // The crowd has four slots, 0 to 3, so index 4 is refused even with a valid polygon; the call
    // above fails on polygon 0.
    EXPECT_FALSE(crowd->requestTarget(4, PolyAt(crowd->getNavQuery(), 3, 0, 8), goal));
}

// The target is moved while the path to the old one is still being searched. The finished corridor
// must run on to the new point, in 10 polygons. A top speed of zero keeps the agent on its first
// polygon, so that count holds.
TEST_F(CrowdRequestTest, AnAdjustmentDuringTheSearchIsMergedIntoItsEnd)
{
    dtTiledNavMesh* mesh = Load(navtiles::TwoTileCorridor());
    // One search iteration per step, so the search spans several steps.
    dtCrowdSystem* crowd = Crowd(mesh, 1);
    const dtCrowdMemberParams p = Params(0, 0.0f);
    const float pos[3] = { 1, 0, 1 };
    ASSERT_EQ(crowd->addMember(pos, &p), 0);
    ASSERT_TRUE(Request(crowd, 0, 15, 0, 5));
    Steps(crowd, 1, 0.1f);
    ASSERT_EQ(crowd->getRequestCount(), 1);
    ASSERT_EQ(crowd->getRequest(0)->state, DT_TARGET_WAITING_FOR_PATH);

    const dtNavPolyRef adjustRef = PolyAt(crowd->getNavQuery(), 18, 0, 1);
    const float apos[3] = { 18, 0, 1 };
    ASSERT_TRUE(crowd->adjustTarget(0, adjustRef, apos));
    // The guard ends the loop after 50 steps if the search never finishes; the assert on the count
    // then fails instead of the test hanging.
    int guard = 0;
    while (crowd->getRequestCount() > 0 && guard++ < 50)
        Steps(crowd, 1, 0.1f);
    ASSERT_EQ(crowd->getRequestCount(), 0);
    const dtCrowdMember* ag = crowd->getMember(0);
    EXPECT_EQ(ag->corridor.pathCount(), 10);
    EXPECT_EQ(ag->corridor.lastPoly(), adjustRef);
    EXPECT_FLOAT_EQ(ag->corridor.target()[0], 18.0f);
    EXPECT_FLOAT_EQ(ag->corridor.target()[2], 1.0f);
    EXPECT_FALSE(ag->corridor.isPartial());
}

// A search result is joined to the end of the corridor the agent has when it arrives. Here that
// corridor has been reset to another polygon meanwhile, so the result is thrown away: the request
// ends and the new corridor stays as it was.
TEST_F(CrowdRequestTest, AResultThatDoesNotStartAtTheCorridorEndFails)
{
    dtTiledNavMesh* mesh = Load(navtiles::TwoTileCorridor());
    dtCrowdSystem* crowd = Crowd(mesh, 1);
    const dtCrowdMemberParams p = Params(0, 0.0f);
    const float pos[3] = { 1, 0, 1 };
    ASSERT_EQ(crowd->addMember(pos, &p), 0);
    ASSERT_TRUE(Request(crowd, 0, 18, 0, 1));
    Steps(crowd, 1, 0.1f);
    ASSERT_EQ(crowd->getRequest(0)->state, DT_TARGET_WAITING_FOR_PATH);
    // The corridor is replaced while the search runs.
    dtCrowdMember* ag = crowd->getMember(0);
    const float other[3] = { 5, 0, 1 };
    const dtNavPolyRef otherRef = PolyAt(crowd->getNavQuery(), 5, 0, 1);
    ag->corridor.reset(otherRef, other);
    // The agent is moved along with its corridor, so that the two agree when the steps go on.
    crowd->setMemberPosition(0, other);
    int guard = 0;
    while (crowd->getRequestCount() > 0 && guard++ < 50)
        Steps(crowd, 1, 0.1f);
    ASSERT_EQ(crowd->getRequestCount(), 0);
    EXPECT_EQ(ag->corridor.pathCount(), 1);
    EXPECT_EQ(ag->corridor.firstPoly(), otherRef);
    EXPECT_FALSE(ag->requestPending);
}

// With mask 1 the agent can't enter polygon 2, as 1 & 2 is 0. The search gets no further than
// polygon 1, so the corridor holds polygons 0 and 1 and its target is pulled back from x = 9 to x
// = 5.
TEST_F(CrowdRequestTest, APartialResultEndsAtTheClosestPointAndIsFlagged)
{
    dtTiledNavMesh* mesh = Load(navtiles::CorridorWithWall());
    dtCrowdSystem* crowd = Crowd(mesh);
    dtCrowdMemberParams p = Params(0, 0.0f);
    p.walkableMask = 1; // polygon 2 (flags 2) is closed to it
    const float pos[3] = { 1, 0.1f, 5 };
    ASSERT_EQ(crowd->addMember(pos, &p), 0);
    ASSERT_TRUE(Request(crowd, 0, 9, 0.9f, 5));
    Steps(crowd, 1, 0.1f);
    const dtCrowdMember* ag = crowd->getMember(0);
    EXPECT_TRUE(ag->corridor.isPartial());
    EXPECT_EQ(ag->corridor.pathCount(), 2);
    EXPECT_EQ(ag->corridor.lastPoly(), PolyRef(mesh, 0, 1));
    EXPECT_FLOAT_EQ(ag->corridor.target()[0], 5.0f);
    EXPECT_FLOAT_EQ(ag->corridor.target()[2], 5.0f);
}

// The agent stands at x = 4 on polygon 1 in each case. A path that holds this polygon is used from
// there on, so { 0, 1, 3 } loses its 0; for { 0 } the agent's polygon is put in front. In the
// other cases the agent goes idle.
TEST_F(CrowdRequestTest, InstalledPathsJoinTheAgentsPolygonOrLeaveItIdle)
{
    struct Case
    {
        const char* name;
        std::vector<int> polys; // of the corridor fixture
        float startX;
        bool moving;
        int firstPoly;
    } cases[] = {
        { "the path holds the agent's polygon", { 0, 1, 3 }, 1.0f, true, 1 },
        { "the path leads back to it", { 0 }, 1.0f, true, 1 },
        { "the path neither holds nor leads back to it", { 3 }, 9.0f, false, 1 },
        { "a polygon ahead fails the filter", { 1, 2, 3 }, 4.0f, false, 1 },
        { "an empty path", {}, 4.0f, false, 1 },
    };
    for (const Case& c : cases)
    {
        dtTiledNavMesh* mesh = Load(navtiles::CorridorWithWall());
        dtCrowdSystem* crowd = Crowd(mesh);
        dtCrowdMemberParams p = Params(0, 0.0f);
        p.walkableMask = 1;
        const float pos[3] = { 4, 0.4f, 5 };
        ASSERT_EQ(crowd->addMember(pos, &p), 0);
        std::vector<dtNavPolyRef> path;
        for (int i : c.polys)
            path.push_back(PolyRef(mesh, 0, i));
        // The fixture's floor rises by 0.1 a unit, so the height follows from x: 0.4 at x = 4.
        const float start[3] = { c.startX, 0.1f * c.startX, 5 };
        const float goal[3] = { 9, 0.9f, 5 };
        crowd->setMemberPath(0, start, goal, path.data(), static_cast<int>(path.size()), false);
        const dtCrowdMember* ag = crowd->getMember(0);
        EXPECT_EQ(ag->state, c.moving ? DT_CROWDMEMBER_STATE_MOVING : DT_CROWDMEMBER_STATE_IDLE) << c.name;
        // No step is run after setMemberPath, so state, corridor and corners must be settled by
        // the call itself. A refused path leaves the corridor invalid, yet its first polygon is
        // still the agent's.
        EXPECT_EQ(ag->corridor.isValid(), c.moving) << c.name;
        EXPECT_EQ(ag->corridor.firstPoly(), PolyRef(mesh, 0, c.firstPoly)) << c.name;
        EXPECT_EQ(ag->cornerCount > 0, c.moving) << c.name;
    }
}

TEST_F(CrowdRequestTest, TopologyOptimisationServesOneAgentPerStep)
{
    dtTiledNavMesh* mesh = Load(navtiles::TwoTileCorridor());
    dtCrowdSystem* crowd = Crowd(mesh);
    const dtCrowdMemberParams p = Params(DT_CROWD_OPTIMIZE_TOPOLOGY, 0.0f);
    const float a[3] = { 1, 0, 1 };
    const float b[3] = { 2, 0, 1 };
    ASSERT_EQ(crowd->addMember(a, &p), 0);
    ASSERT_EQ(crowd->addMember(b, &p), 1);
    ASSERT_TRUE(Request(crowd, 0, 18, 0, 1));
    ASSERT_TRUE(Request(crowd, 1, 18, 0, 1));
    Steps(crowd, 1, 0.0f);
    ASSERT_GE(crowd->getMember(0)->corridor.pathCount(), 3);
    ASSERT_GE(crowd->getMember(1)->corridor.pathCount(), 3);
    struct Expect
    {
        float a, b;
    } steps[] = { { 0.3f, 0.3f }, { 0.0f, 0.6f }, { 0.3f, 0.0f }, { 0.0f, 0.3f } };
    // Each step adds 0.3 to both timers, and a served agent goes back to 0. At 0.3 nobody is due.
    // At 0.6 both are, and agent 0 is served; next agent 1, now at 0.9, goes ahead. In the fourth
    // step agent 0 is due again at 0.6.
    for (const Expect& e : steps)
    {
        Steps(crowd, 1, 0.3f);
        EXPECT_NEAR(crowd->getMember(0)->topologyTime, e.a, 1e-5f);
        EXPECT_NEAR(crowd->getMember(1)->topologyTime, e.b, 1e-5f);
    }
}

TEST_F(CrowdRequestTest, ResetAndStaleMarks)
{
    dtTiledNavMesh* mesh = Load(navtiles::TwoSquares());
    dtCrowdSystem* crowd = Crowd(mesh);
    const dtCrowdMemberParams p = Params(0);
    const float pos[3] = { 1, 0, 5 };
    ASSERT_EQ(crowd->addMember(pos, &p), 0);
    ASSERT_TRUE(Request(crowd, 0, 8, 0, 5));
    Steps(crowd, 1, 0.1f);
    dtCrowdMember* ag = crowd->getMember(0);
    ASSERT_EQ(ag->corridor.pathCount(), 2);
    crowd->markPathStale(0);
    EXPECT_EQ(ag->corridor.stamp(), 0);
    crowd->resetMemberPath(0);
    EXPECT_EQ(ag->state, DT_CROWDMEMBER_STATE_IDLE);
    EXPECT_EQ(ag->corridor.pathCount(), 1);
    EXPECT_EQ(ag->cornerCount, 0);
    EXPECT_EQ(ag->corridor.target()[0], ag->npos[0]);
    // A request for a removed agent is dropped at the next step.
    ASSERT_TRUE(Request(crowd, 0, 8, 0, 5));
    // Slot 0 is freed and filled again before the step, so the old request names a slot with a new
    // agent in it. It must not be carried over to that agent.
    crowd->removeMember(0);
    const float other[3] = { 2, 0, 2 };
    ASSERT_EQ(crowd->addMember(other, &p), 0);
    Steps(crowd, 1, 0.1f);
    EXPECT_EQ(crowd->getRequestCount(), 0);
}
}
