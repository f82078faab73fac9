// The crowd step: members, neighbours, steering, collisions, braking and off-mesh traversal.

#include "Runtime/NavMesh/Tiles/NavMeshMath.h"
#include "Runtime/NavMesh/Tiles/NeighbourGrid.h"
#include "Tests/NavMesh/CrowdTestSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
class CrowdMembersTest : public CrowdTest
{
};

// The allocation count is read after the crowd is built, so it covers addMember alone: a refused
// agent must take no memory and leave no slot active.
TEST_F(CrowdMembersTest, AnAgentOffTheMeshIsRefusedAndChangesNothing)
{
    dtCrowdSystem* crowd = Crowd(Load(navtiles::TwoSquares()));
    const dtCrowdMemberParams p = Params(0);
    const float far[3] = { 50, 0, 50 };
    const long before = NavCounts().taken;
    EXPECT_EQ(crowd->addMember(far, &p), -1);
    EXPECT_EQ(crowd->getMemberCapacity(), 4);
    EXPECT_EQ(NavCounts().taken, before);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(crowd->getMember(i)->active);
}

// Four agents fill the crowd, so the fifth makes it grow from 4 to 8 while agent 2 still has a
// request waiting. Growth must keep positions, corridors and that request.
TEST_F(CrowdMembersTest, AFifthAgentDoublesTheCapacityAndKeepsTheOthers)
{
    dtCrowdSystem* crowd = Crowd(Load(navtiles::TwoSquares()));
    const dtCrowdMemberParams p = Params(0);
    for (int i = 0; i < 4; ++i)
    {
        const float pos[3] = { 1.0f + i, 0, 5 };
        ASSERT_EQ(crowd->addMember(pos, &p), i);
    }
    ASSERT_TRUE(Request(crowd, 2, 8, 0, 5));
    // Half a unit above the floor; the height of 0 checked below shows that the agent is put on
    // the mesh.
    const float pos[3] = { 6, 0.5f, 6 };
    EXPECT_EQ(crowd->addMember(pos, &p), 4);
    EXPECT_EQ(crowd->getMemberCapacity(), 8);
    for (int i = 0; i < 4; ++i)
    {
        const dtCrowdMember* ag = crowd->getMember(i);
        EXPECT_TRUE(ag->active);
        EXPECT_FLOAT_EQ(ag->npos[0], 1.0f + i);
        EXPECT_EQ(ag->corridor.pathCount(), 1);
    }
    // The moved corridors and the pending request still work.
    Steps(crowd, 1, 0.1f);
    EXPECT_EQ(crowd->getMember(2)->corridor.pathCount(), 2);
    EXPECT_FLOAT_EQ(crowd->getMember(4)->npos[1], 0.0f);
    crowd->removeMember(4);
    // A freed slot is handed out again before a new one is used.
    EXPECT_EQ(crowd->addMember(pos, &p), 4);
    EXPECT_EQ(crowd->getMember(-1), nullptr);
    // One past the last index of 8 slots. Within the capacity an unused member slot still gives a
    // pointer, with active false.
    EXPECT_EQ(crowd->getMember(8), nullptr);
}

TEST_F(CrowdMembersTest, ObstacleSlotsGrowAndAreReused)
{
    dtCrowdSystem* crowd = Crowd(Load(navtiles::TwoSquares()));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(crowd->addObstacle(), i);
    EXPECT_EQ(crowd->getObstacleCapacity(), 8);
    crowd->removeObstacle(1);
    // The second removal of the same slot must change nothing: the count drops from 5 to 4, not to
    // 3.
    crowd->removeObstacle(1);
    EXPECT_EQ(crowd->getObstacleCount(), 4);
    EXPECT_EQ(crowd->addObstacle(), 1);
    // Slot 7 is within the capacity of 8 but not in use, and for obstacles that gives null, unlike
    // for members.
    EXPECT_EQ(crowd->getObstacle(7), nullptr);
}

TEST_F(CrowdMembersTest, HeadOnAgentsAreNeighboursUpToAGapOfFour)
{
    // Radius 0.5 each, closing at 2: the key is the time to contact, gap / 2.
    struct Case
    {
        float otherX;
        bool neighbours;
        float key;
    } cases[] = { { 7.0f, true, 2.0f }, { 4.0f, true, 0.5f }, { 7.2f, false, 0 }, { 2.5f, true, 0.0f } };
    for (const Case& c : cases)
    {
        dtCrowdSystem* crowd = Crowd(Load(navtiles::TwoSquares()));
        dtCrowdMemberParams p = Params(DT_CROWD_AVOIDANCE);
        // Without acceleration the velocities set below stay as they are, and the step of zero
        // time leaves the positions alone, so the keys can be compared exactly.
        p.maxAcceleration = 0;
        const float a[3] = { 2, 0, 5 };
        const float b[3] = { c.otherX, 0, 5 };
        ASSERT_EQ(crowd->addMember(a, &p), 0);
        ASSERT_EQ(crowd->addMember(b, &p), 1);
        const float va[3] = { 1, 0, 0 };
        const float vb[3] = { -1, 0, 0 };
        crowd->setMemberVelocity(0, va);
        crowd->setMemberVelocity(1, vb);
        Steps(crowd, 1, 0.0f);
        const dtCrowdMember* ag = crowd->getMember(0);
        ASSERT_EQ(ag->neiCount, c.neighbours ? 1 : 0) << "other at " << c.otherX;
        if (c.neighbours)
        {
            EXPECT_EQ(ag->neis[0].idx, 1);
            EXPECT_FLOAT_EQ(ag->neis[0].dist, c.key) << "other at " << c.otherX;
        }
    }
}

// Nine obstacles compete for eight places, and the list must come out sorted by key with the least
// urgent left out. The removed one would have the smallest gap, so if it were still seen it would
// stand first and shift the others.
TEST_F(CrowdMembersTest, NineCandidatesKeepTheEightMostUrgentAndNoRemovedObstacle)
{
    dtCrowdSystem* crowd = Crowd(Load(navtiles::TwoSquares()));
    const dtCrowdMemberParams p = Params(DT_CROWD_AVOIDANCE);
    const float a[3] = { 1, 0, 5 };
    ASSERT_EQ(crowd->addMember(a, &p), 0);
    const float va[3] = { 1, 0, 0 };
    crowd->setMemberVelocity(0, va);
    // Gaps (= keys at closing speed 1) in shuffled slot order; slot 9 is removed again.
    const float gaps[10] = { 0.5f, 0.9f, 0.1f, 0.7f, 0.3f, 0.8f, 0.2f, 0.6f, 0.4f, 0.05f };
    for (int i = 0; i < 10; ++i)
    {
        const int slot = crowd->addObstacle();
        ASSERT_EQ(slot, i);
        // The agent's x, the two radii 0.5 + 0.1, and then the gap. The agent moves at 1 toward
        // obstacles that stand still, so gap and time to contact are the same number.
        const float pos[3] = { 1.0f + 0.6f + gaps[i], 0, 5 };
        crowd->setObstaclePosition(slot, pos);
        crowd->setObstacleShape(slot, 0.1f, 2.0f);
    }
    crowd->removeObstacle(9);
    Steps(crowd, 1, 0.0f);
    const dtCrowdMember* ag = crowd->getMember(0);
    ASSERT_EQ(ag->neiCount, 8);
    const int expectedSlots[8] = { 2, 6, 4, 8, 0, 7, 3, 5 }; // gaps 0.1 .. 0.8; 0.9 dropped
    for (int i = 0; i < 8; ++i)
    {
        // Neighbour indices count the members first and the obstacles after them. With one member,
        // obstacle slot 2 has index 3.
        EXPECT_EQ(ag->neis[i].idx - 1, expectedSlots[i]) << i;
        EXPECT_NEAR(ag->neis[i].dist, 0.1f * (i + 1), 1e-4f) << i;
    }
}

// Two agents on one point have no line between them to be pushed along, so the direction has to
// come from the desired velocity, here along x. The push is then along z, to opposite sides.
TEST_F(CrowdMembersTest, CoincidentAgentsPartPerpendicularToTheirVelocity)
{
    dtCrowdSystem* crowd = Crowd(Load(navtiles::TwoSquares()));
    // Slow and with no acceleration, so only the collision pass moves them.
    const float speed = 0.001f;
    dtCrowdMemberParams p = Params(DT_CROWD_AVOIDANCE, speed);
    // At 0.001 a unit of time, a step of 0.1 could still move an agent by 0.0001, more than the
    // tolerance of 0.00001 on x. Zero acceleration keeps even that out.
    p.maxAcceleration = 0;
    const float pos[3] = { 3, 0, 5 };
    ASSERT_EQ(crowd->addMember(pos, &p), 0);
    ASSERT_EQ(crowd->addMember(pos, &p), 1);
    ASSERT_TRUE(Request(crowd, 0, 8, 0, 5));
    ASSERT_TRUE(Request(crowd, 1, 8, 0, 5));
    Steps(crowd, 1, 0.1f);
    const dtCrowdMember* a = crowd->getMember(0);
    const dtCrowdMember* b = crowd->getMember(1);
    ASSERT_FLOAT_EQ(a->dvel[0], speed);
    // Across the desired velocity, each by half the sum of the radii: just touching.
    EXPECT_NEAR(a->npos[2], 4.5f, 1e-5f);
    EXPECT_NEAR(b->npos[2], 5.5f, 1e-5f);
    EXPECT_NEAR(a->npos[0], 3.0f, 1e-5f);
    EXPECT_NEAR(b->npos[0], 3.0f, 1e-5f);
}

// The agents stand 0.5 apart and need 1, so they overlap and have to be parted. With equal
// priorities both move; otherwise the one with the lower number gives way and the other stays.
TEST_F(CrowdMembersTest, PriorityDecidesWhoGivesWay)
{
    struct Case
    {
        int priorityA, priorityB;
        bool aMoves, bMoves;
    } cases[] = { { 50, 50, true, true }, { 40, 50, true, false }, { 50, 40, false, true } };
    for (const Case& c : cases)
    {
        dtCrowdSystem* crowd = Crowd(Load(navtiles::TwoSquares()));
        dtCrowdMemberParams pa = Params(DT_CROWD_AVOIDANCE | DT_CROWD_SEPARATION, 2.0f, c.priorityA);
        dtCrowdMemberParams pb = Params(DT_CROWD_AVOIDANCE | DT_CROWD_SEPARATION, 2.0f, c.priorityB);
        const float a[3] = { 5, 0, 5 };
        const float b[3] = { 5.5f, 0, 5 };
        ASSERT_EQ(crowd->addMember(a, &pa), 0);
        ASSERT_EQ(crowd->addMember(b, &pb), 1);
        Steps(crowd, 1, 0.1f);
        const float ax = crowd->getMember(0)->npos[0];
        const float bx = crowd->getMember(1)->npos[0];
        EXPECT_EQ(ax < 5.0f, c.aMoves) << c.priorityA << " vs " << c.priorityB;
        EXPECT_EQ(bx > 5.5f, c.bMoves) << c.priorityA << " vs " << c.priorityB;
        // The comparison above would also pass for an agent pushed the wrong way, so one that
        // holds its ground must be exactly where it was.
        if (!c.aMoves)
        {
            EXPECT_FLOAT_EQ(ax, 5.0f);
        }
        if (!c.bMoves)
        {
            EXPECT_FLOAT_EQ(bx, 5.5f);
        }
    }
}

// Two rooms joined by a door the width of two bodies: [0,10] x [0,4] and [0,10] x [6,10], the
// door [4.5,5.5] x [4,6] for the centres of agents of radius 0.5.
navtiles::TileSetDescription RoomsThroughADoor()
{
    navtiles::TileSetDescription set;
    navtiles::TileDescription t;
    const float xs[4] = { 0.0f, 4.5f, 5.5f, 10.0f };
    // Each room is cut at x = 4.5 and 5.5, so that its middle strip shares a whole edge with the
    // door. That makes six strips and the door, seven polygons.
    for (int i = 0; i < 3; ++i)
    {
        navtiles::AddRect(t, xs[i], 0, xs[i + 1], 4);
        navtiles::AddRect(t, xs[i], 6, xs[i + 1], 10);
    }
    navtiles::AddRect(t, 4.5f, 4, 5.5f, 6);
    set.tiles.push_back(t);
    return set;
}

// Ten agents start in two rows in the lower room and cross to the points mirrored through the
// middle of the door, so agent 0 goes from (1, 1) to (9, 9). They all have to share the door, yet
// none may overlap and each must get through, with or without avoidance or ranking.
TEST_F(CrowdMembersTest, ACrowdThroughANarrowDoorKeepsApart)
{
    struct Case
    {
        const char* name;
        uint8_t flags;
        int priorityStep; // added per agent: equal, or every one yielding to the next
    } cases[] = {
        { "avoiding", DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_SEPARATION | DT_CROWD_AVOIDANCE, 0 },
        { "not avoiding", DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_SEPARATION, 0 },
        { "ranked", DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_SEPARATION | DT_CROWD_AVOIDANCE, 1 },
    };
    const dtTiledNavMesh* mesh = Load(RoomsThroughADoor());
    const int kAgents = 10;
    for (const Case& c : cases)
    {
        dtCrowdSystem* crowd = Crowd(mesh);
        for (int i = 0; i < kAgents; ++i)
        {
            const dtCrowdMemberParams p = Params(c.flags, 2.0f, 50 + i * c.priorityStep);
            // The rows stand at x = 1, 3, 5, 7 and 9, with 2 between neighbours and 1.75 between
            // the rows, so no two agents touch at the start.
            const float x = 1.0f + 2.0f * static_cast<float>(i % 5);
            const float z = i < 5 ? 1.0f : 2.75f;
            const float pos[3] = { x, 0, z };
            ASSERT_EQ(crowd->addMember(pos, &p), i);
            ASSERT_TRUE(Request(crowd, i, 10.0f - x, 0, 10.0f - z));
        }
        float closest = 1e9f;
        // 900 steps of a thirtieth make 30 seconds. The distance is taken after each step over
        // every pair, so an overlap that lasts one step is caught too.
        for (int step = 0; step < 900; ++step)
        {
            Steps(crowd, 1, 1.0f / 30.0f);
            for (int i = 0; i < kAgents; ++i)
                for (int j = i + 1; j < kAgents; ++j)
                    closest = std::min(closest, dtnav::Dist2D(crowd->getMember(i)->npos, crowd->getMember(j)->npos));
        }
        // Centres of agents with radius 0.5 are 1 apart when they touch; overlaps of up to 0.01
        // are let pass.
        EXPECT_GE(closest, 1.0f - 0.01f) << c.name;
        int through = 0;
        // The door ends at z = 6, so an agent still waiting in it doesn't count.
        for (int i = 0; i < kAgents; ++i)
            through += crowd->getMember(i)->npos[2] > 6.0f ? 1 : 0;
        EXPECT_EQ(through, kAgents) << c.name;
    }
}

// The way is about 9.3 units, under 5 seconds at a speed of 2, and the 200 steps last 10. The
// comparisons are exact because the agent must end on the target with zero speed, not close to it
// or swinging around it.
TEST_F(CrowdMembersTest, AutoBrakeStopsExactlyOnTheTarget)
{
    dtCrowdSystem* crowd = Crowd(Load(navtiles::TwoSquares()));
    const dtCrowdMemberParams p = Params(DT_CROWD_AUTO_BRAKE | DT_CROWD_AVOIDANCE);
    const float pos[3] = { 1, 0, 2 };
    ASSERT_EQ(crowd->addMember(pos, &p), 0);
    ASSERT_TRUE(Request(crowd, 0, 8.3f, 0, 7.7f));
    Steps(crowd, 200, 0.05f);
    const dtCrowdMember* ag = crowd->getMember(0);
    EXPECT_EQ(ag->npos[0], 8.3f);
    EXPECT_EQ(ag->npos[2], 7.7f);
    EXPECT_EQ(ag->vel[0], 0.0f);
    EXPECT_EQ(ag->vel[2], 0.0f);
    EXPECT_EQ(ag->desiredSpeed, 0.0f);
}

TEST_F(CrowdMembersTest, TimerSpansFollowTheStepOrder)
{
    dtCrowdSystem* crowd = Crowd(Load(navtiles::TwoSquares()));
    const dtCrowdMemberParams p = Params(DT_CROWD_AVOIDANCE);
    const float a[3] = { 2, 0, 5 };
    const float b[3] = { 6, 0, 5 };
    ASSERT_EQ(crowd->addMember(a, &p), 0);
    ASSERT_EQ(crowd->addMember(b, &p), 1);
    Steps(crowd, 1, 0.1f);
    // A number and its negative enclose one span, so this fixes the nesting as well as the order:
    // 4 and 5 run inside 3, both spans of 2 run inside 1, and 7 is opened twice. Moving a phase of
    // the step changes the list.
    const std::vector<int> expected = { 6, -6, 3, 4, -4, 5, -5, -3, 7, -7, 1, 2, -2, 2, -2, -1, 8, -8, 7, -7 };
    EXPECT_EQ(context.events, expected);

    context.events.clear();
    context.enableTimer(false);
    Steps(crowd, 1, 0.1f);
    EXPECT_TRUE(context.events.empty());

    // Without members the step returns before any span.
    crowd->removeMember(0);
    crowd->removeMember(1);
    // Timers are switched on again first; otherwise the list would be empty whether or not the
    // step returned early.
    context.enableTimer(true);
    Steps(crowd, 1, 0.1f);
    EXPECT_TRUE(context.events.empty());
}

class CrowdOffMeshTest : public CrowdTest
{
protected:
    // Puts one agent before the link with a goal behind it. The mesh goes back through the
    // reference because the tests switch the link on it, while the crowd takes it as const. The
    // links are activated first, as an agent waits at an inactive one.
    dtCrowdSystem* Setup(dtTiledNavMesh*& mesh, float maxSpeed)
    {
        mesh = Load(navtiles::OffMeshLink(false));
        ActivateOffMeshLinks(mesh);
        dtCrowdSystem* crowd = Crowd(mesh);
        const dtCrowdMemberParams p = Params(DT_CROWD_AUTO_TRAVERSE | DT_CROWD_AVOIDANCE, maxSpeed);
        const float pos[3] = { 0.5f, 0, 5 };
        EXPECT_EQ(crowd->addMember(pos, &p), 0);
        EXPECT_TRUE(Request(crowd, 0, 9, 0, 5));
        return crowd;
    }
    static dtNavPolyRef LinkRef(const dtTiledNavMesh* mesh) { return PolyRef(mesh, 0, 2); }
};

// The path is found while the link is active, and then the link is switched off. The agent must
// walk up to it and stop there, cross as soon as it is on again, and release it after landing.
TEST_F(CrowdOffMeshTest, AnInactiveLinkHoldsTheAgentUntilReactivated)
{
    dtTiledNavMesh* mesh = nullptr;
    dtCrowdSystem* crowd = Setup(mesh, 2.0f);
    Steps(crowd, 1, 0.1f);
    ASSERT_EQ(crowd->getMember(0)->corridor.pathCount(), 3);
    ASSERT_EQ(mesh->setOffMeshActive(LinkRef(mesh), false), DT_NAV_SUCCESS);
    // 4 seconds at a speed of 2 would carry the agent 8 units, far past the link, so staying short
    // of x = 2 means that it was held.
    Steps(crowd, 40, 0.1f);
    const dtCrowdMember* ag = crowd->getMember(0);
    EXPECT_EQ(ag->state, DT_CROWDMEMBER_STATE_WAITING_OFFMESH);
    EXPECT_EQ(ag->desiredSpeed, 0.0f);
    EXPECT_LT(ag->npos[0], 2.0f);

    ASSERT_EQ(mesh->setOffMeshActive(LinkRef(mesh), true), DT_NAV_SUCCESS);
    Steps(crowd, 1, 0.1f);
    EXPECT_EQ(ag->state, DT_CROWDMEMBER_STATE_OFFMESH);
    uint16_t state = 0;
    mesh->getOffMeshLinkState(LinkRef(mesh), &state);
    // The link is marked occupied while the agent crosses; the last check makes sure that the mark
    // is gone afterwards.
    EXPECT_TRUE(state & DT_LINK_OCCUPIED);
    Steps(crowd, 60, 0.1f);
    EXPECT_EQ(ag->state, DT_CROWDMEMBER_STATE_MOVING);
    EXPECT_GT(ag->npos[0], 8.5f); // walked on from the landing point toward (9, 0, 5)
    mesh->getOffMeshLinkState(LinkRef(mesh), &state);
    EXPECT_FALSE(state & DT_LINK_OCCUPIED);
}

TEST_F(CrowdOffMeshTest, ATraversalOvershootsByItsExcess)
{
    dtTiledNavMesh* mesh = nullptr;
    dtCrowdSystem* crowd = Setup(mesh, 1.75f);
    const float dt = 0.1f;
    const dtOffMeshTraversal* tr = crowd->getTraversal(0);
    int guard = 0;
    while (!tr->active && guard++ < 100)
        Steps(crowd, 1, dt);
    ASSERT_TRUE(tr->active);
    float t = tr->t;
    while (tr->active && guard++ < 200)
    {
        // Kept from before each step, so after the loop t is the value at which the final step
        // began.
        t = tr->t;
        Steps(crowd, 1, dt);
    }
    ASSERT_FALSE(tr->active);
    // A step advances the traversal by twice the top speed times dt, here 0.35. The last one
    // passes tmax, and the surplus must carry over into the position.
    const float last = t + 2.0f * 1.75f * dt;
    ASSERT_GT(last, tr->tmax);
    const float ta = std::fmin(0.15f * tr->tmax, 2.25f * 0.5f);
    // The part of the way between start and end, counted from ta. If tmax were 4, ta would be 0.6,
    // and a last of 4.2 would give 3.6 / 3.4 = 1.06, beyond the end point.
    const float expectedX = tr->startPos[0] + (tr->endPos[0] - tr->startPos[0]) * (last - ta) / (tr->tmax - ta);
    const dtCrowdMember* ag = crowd->getMember(0);
    // Makes sure that the overshoot is larger than the tolerance of the next check, which a
    // landing clamped to the end point would then fail.
    EXPECT_GT(expectedX, tr->endPos[0] + 0.01f);
    EXPECT_NEAR(ag->npos[0], expectedX, 1e-4f);
    EXPECT_EQ(ag->state, DT_CROWDMEMBER_STATE_MOVING);
}

TEST(NeighbourGrid, ItemsAreFoundOnceAndThePoolBoundsAdding)
{
    dtNeighbourGrid grid;
    ASSERT_TRUE(grid.init(6));
    // The pool of 6 is rounded up to a power of two for the buckets.
    EXPECT_EQ(grid.bucketCount(), 8);
    grid.clear(2.0f, 2.0f);
    // With cells of 2, the range 0.5 to 2.5 touches cells 0 and 1 on both axes. The next item lies
    // in cell -2 alone, as -3 and -2.5 round down to it. Together they use five of the six pool
    // entries.
    grid.addItem(1, 0.5f, 0.5f, 2.5f, 2.5f);   // four cells
    grid.addItem(2, -3.0f, -3.0f, -2.5f, -2.5f); // one cell
    grid.addItem(3, 5.0f, 5.0f, 9.0f, 9.0f);   // stops after one of its nine cells
    EXPECT_EQ(grid.itemCount(), 6);
    uint16_t ids[8];
    // Item 1 sits in all four cells of this query and must still be reported once.
    ASSERT_EQ(grid.queryItems(0, 0, 3, 3, ids, 8), 1);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(grid.queryItems(-10, -10, 10, 10, ids, 8), 3);
    // Room for two ids: the query stops there instead of writing past the limit.
    EXPECT_EQ(grid.queryItems(-10, -10, 10, 10, ids, 2), 2);
    // This is cell 3, which item 3 covers but never got an entry for, because the pool was full
    // after its first cell.
    EXPECT_EQ(grid.queryItems(6.5f, 6.5f, 7, 7, ids, 8), 0);
    EXPECT_FALSE(grid.init(0x10000));
}
}

// The link has no length in x and z, so a crossing timed by ground distance would be over at once.
// Its time has to come from the full length of 4.
TEST_F(CrowdOffMeshTest, AVerticalLinkTakesTimeToClimb)
{
    // The connection from (2, 0, 5) straight up to the floor at height 4: 4 m long, crossed at
    // twice the agent's 2 m/s (a little faster past the approach), over several steps.
    dtTiledNavMesh* mesh = Load(navtiles::TwoLayersInOneCell());
    ActivateOffMeshLinks(mesh);
    dtCrowdSystem* crowd = Crowd(mesh);
    const dtCrowdMemberParams p = Params(DT_CROWD_AUTO_TRAVERSE, 2.0f);
    const float pos[3] = { 1, 0, 5 };
    ASSERT_EQ(crowd->addMember(pos, &p), 0);
    ASSERT_TRUE(Request(crowd, 0, 3, 4, 5));
    const dtCrowdMember* ag = crowd->getMember(0);
    int stepsOnLink = 0;
    float lastY = ag->npos[1];
    for (int i = 0; i < 100; ++i)
    {
        Steps(crowd, 1, 0.1f);
        stepsOnLink += ag->state == DT_CROWDMEMBER_STATE_OFFMESH;
        // Twice the speed of 2 over 0.1 gives 0.4 a step, and somewhat more past the approach,
        // still below 0.6. A jump to the upper floor would show up as a rise of 4.
        EXPECT_LE(ag->npos[1] - lastY, 0.6f) << i;
        lastY = ag->npos[1];
    }
    EXPECT_GE(stepsOnLink, 4);
    EXPECT_NEAR(ag->npos[1], 4.0f, 0.01f);
}
