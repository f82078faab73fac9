// The navigation components on game objects: agents placed in the manager's crowd and walked by
// it, obstacles following their transforms, off-mesh links stamping their polygon.

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/NavMesh/NavMesh.h"
#include "Runtime/NavMesh/NavMeshAgent.h"
#include "Runtime/NavMesh/NavMeshLayers.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/NavMesh/NavMeshModule.h"
#include "Runtime/NavMesh/NavMeshObstacle.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/NavMesh/OffMeshLink.h"
#include "Runtime/NavMesh/Tiles/CrowdSystem.h"
#include "Runtime/NavMesh/Tiles/TiledNavMesh.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tools/databuilder/navtiles/NavFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{
using objectmodeltest::MakeGameObject;
using objectmodeltest::TransformOf;

// Doubles as the expected "distance not known" answer of GetRemainingDistance and as a broken
// radius in the consistency checks.
const float kInf = std::numeric_limits<float>::infinity();
// Fixed delta for one simulated frame: Step(20) advances time by 1 and Step(100) by 5, which is
// what the walking distances in the tests are matched to.
const float kStep = 0.05f;

// Builds a small object model with the layer and settings managers in their slots, but with no
// mesh active. Agents try to enter the crowd when they become enabled, so a test that wants them
// placed calls Activate first, then Make or MakeAgent, then Step to run the crowd and write the
// results back to the transforms.
class NavComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The navigation classes have to be registered before CreateByClassID can make any of the
        // objects below.
        objectmodeltest::StartObjectModel([] { RegisterNavMeshClasses(); });
        m_Layers = static_cast<NavMeshLayers*>(Object::CreateByClassID(ClassID(NavMeshLayers)));
        m_Layers->Reset();
        // The layers take their slot before any mesh or agent exists, because agents start from
        // these global costs.
        SetManagerSlot(ManagerContext::kNavMeshLayers, m_Layers);
        m_Settings = static_cast<NavMeshSettings*>(Object::CreateByClassID(ClassID(NavMeshSettings)));
        SetManagerSlot(ManagerContext::kNavMeshSettings, m_Settings);
    }
    void TearDown() override
    {
        // Game objects go first, newest to oldest, while the mesh and the crowd still stand, so
        // that their components can leave the slots they hold.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            objectmodeltest::DestroyGameObject(*it);
        m_Objects.clear();
        // The manager lets go of the mesh before the mesh object is destroyed, and the settings
        // leave their slot before they are deleted, so neither is left pointing at a dead object.
        GetNavMeshManager()->SetNavMesh(nullptr, nullptr);
        SetManagerSlot(ManagerContext::kNavMeshSettings, nullptr);
        DestroySingleObject(m_Settings);
        // Stays null in tests that run without calling Activate.
        if (m_Mesh != nullptr)
            DestroySingleObject(m_Mesh);
        SetManagerSlot(ManagerContext::kNavMeshLayers, nullptr);
        DestroySingleObject(m_Layers);
    }

    // The scene's mesh, made active as a loaded scene's settings make it.
    NavMesh* Activate(const navtiles::TileSetDescription& set)
    {
        // Call this once per test: m_Mesh holds a single mesh for TearDown to destroy.
        m_Mesh = static_cast<NavMesh*>(Object::CreateByClassID(ClassID(NavMesh)));
        const std::vector<uint8_t> bytes = navtiles::Blob(set);
        m_Mesh->GetMeshData().assign(bytes.begin(), bytes.end());
        // The order matters: the mesh has to finish loading from its bytes before the settings,
        // whose own CompleteLoad makes it the active one. Tests call the settings' CompleteLoad
        // again to re-activate the same mesh.
        m_Mesh->CompleteLoad(1);
        m_Settings->SetNavMesh(m_Mesh);
        m_Settings->CompleteLoad(1);
        return m_Mesh;
    }

    // Creates a game object with one component of type T and records the object for TearDown, so
    // the returned pointer must not be destroyed by the test. With activate false the component
    // sits on an inactive object, which leaves room to set fields first.
    template<class T>
    T* Make(const Vector3f& position, const char* name = "thing", bool activate = true)
    {
        GameObject* gameObject = MakeGameObject(name);
        m_Objects.push_back(gameObject);
        // Set before the component is added and activated, since placement looks for the mesh
        // around this position.
        TransformOf(*gameObject).SetPosition(position);
        T* component = static_cast<T*>(AddComponent(*gameObject, T::GetClassIDStatic()));
        if (activate)
            gameObject->Activate();
        return component;
    }
    NavMeshAgent* MakeAgent(const Vector3f& position, bool activate = true) { return Make<NavMeshAgent>(position, "agent", activate); }

    static Transform& TransformOfComponent(Component& component) { return TransformOf(*component.GetGameObject()); }
    static dtCrowdSystem* Crowd() { return GetNavMeshManager()->GetCrowd(); }
    // Asks the manager for the crowd on each call instead of keeping a pointer, because
    // re-activating the mesh unplaces everyone. Use it on placed agents: the handle is what
    // selects the member.
    static const dtCrowdMember* MemberOf(const NavMeshAgent& agent) { return Crowd()->getMember(agent.GetHandle()); }

    // Drives the manager by hand with a constant delta, so a test's frame count gives the same
    // simulated time on any machine.
    void Step(int frames)
    {
        for (int i = 0; i < frames; ++i)
            GetNavMeshManager()->UpdateWithDelta(kStep);
    }

    NavMeshLayers* m_Layers = nullptr;
    NavMeshSettings* m_Settings = nullptr;
    NavMesh* m_Mesh = nullptr;
    // In creation order; TearDown walks it backwards.
    std::vector<GameObject*> m_Objects;
};

// A mesh arriving later does not place agents that are already enabled; placement is tried again
// when the component is switched off and on.
TEST_F(NavComponentTest, AnAgentWithoutAMeshStaysUnplacedUntilItIsEnabledAgain)
{
    // Must exist before the agent is made, because the failure is logged during activation.
    ConsoleCapture console;
    NavMeshAgent* agent = MakeAgent(Vector3f(2, 0, 5));
    EXPECT_NE(console.Text().find("Failed to create agent because there is no valid NavMesh"), std::string::npos);
    EXPECT_FALSE(agent->IsPlaced());
    Activate(navtiles::TwoSquares());
    // Activating the mesh alone changes nothing for the waiting agent.
    EXPECT_FALSE(agent->IsPlaced());
    agent->SetEnabled(false);
    agent->SetEnabled(true);
    ASSERT_TRUE(agent->IsPlaced());
    // The member carries a pointer back to its component.
    EXPECT_EQ(MemberOf(*agent)->params.userData, agent);

    // With a mesh present but x = 40 far outside it, the refusal has its own message, so the two
    // causes can be told apart in the log.
    NavMeshAgent* far = MakeAgent(Vector3f(40, 0, 5));
    EXPECT_NE(console.Text().find("Failed to create agent because it is not close enough to the NavMesh"), std::string::npos);
    EXPECT_FALSE(far->IsPlaced());
}

// Runs a table of calls against one agent that has no mesh, checking both the neutral return value
// and the single log entry that names the call.
TEST_F(NavComponentTest, EveryCallOnAnUnplacedAgentLogsItsName)
{
    NavMeshAgent* agent = MakeAgent(Vector3f(2, 0, 5));
    NavMeshPath path;
    NavMeshHit hit = {};
    // The lambdas capture agent, path and hit by reference, so these locals must outlive the loop
    // below.
    struct Case
    {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        { "SetDestination", [&] { EXPECT_FALSE(agent->SetDestination(Vector3f(8, 0, 5))); } },
        { "GetRemainingDistance", [&] { EXPECT_EQ(agent->GetRemainingDistance(), kInf); } },
        { "ResetPath", [&] { agent->ResetPath(); } },
        { "CalculatePolygonPath", [&] { EXPECT_EQ(agent->CalculatePolygonPath(Vector3f(8, 0, 5), path), 0); } },
        { "SetPath", [&] { EXPECT_FALSE(agent->SetPath(path)); } },
        { "DistanceToEdge", [&] { EXPECT_FALSE(agent->DistanceToEdge(hit)); } },
        { "Raycast", [&] { EXPECT_FALSE(agent->Raycast(Vector3f(8, 0, 5), hit)); } },
        { "SamplePathPosition", [&] { EXPECT_FALSE(agent->SamplePathPosition(-1, 5.0f, hit)); } },
        { "Move", [&] { agent->Move(Vector3f(1, 0, 0)); } },
        { "Stop", [&] { agent->Stop(true); } },
        { "Resume", [&] { agent->Resume(); } },
        { "CompleteOffMeshLink", [&] { agent->CompleteOffMeshLink(); } },
        { "SetLayerCost", [&] { agent->SetLayerCost(0, 2.0f); } },
        { "GetLayerCost", [&] { EXPECT_EQ(agent->GetLayerCost(0), 0.0f); } },
    };
    for (const Case& c : cases)
    {
        // A new capture per case, opened after the agent was made, so that neither the placement
        // failure nor an earlier case counts towards the one expected entry.
        ConsoleCapture console;
        c.call();
        EXPECT_EQ(console.EntryCount(), 1) << c.name;
        EXPECT_NE(console.Text().find(std::string("\"") + c.name + "\" can only be called on an active agent that has been placed on a NavMesh."),
                  std::string::npos)
            << c.name;
    }
    // Unplaced answers that log nothing.
    ConsoleCapture console;
    EXPECT_EQ(agent->CopyPathTo(path), kPathInvalid);
    EXPECT_EQ(agent->GetPathStatus(), kPathInvalid);
    // With no member to ask, the path end and the steering target both come out at the agent's own
    // position, x = 2.
    EXPECT_EQ(agent->GetPathEndPosition().x, 2.0f);
    EXPECT_EQ(agent->GetSteeringTarget().x, 2.0f);
    EXPECT_EQ(agent->GetVelocity().x, 0.0f);
    EXPECT_FALSE(agent->HasPath());
    EXPECT_EQ(console.EntryCount(), 0);
}

TEST_F(NavComponentTest, AnAgentWalksToItsDestinationAndStopsWithinStoppingDistance)
{
    Activate(navtiles::TwoSquares());
    NavMeshAgent* agent = MakeAgent(Vector3f(1, 0, 5));
    ASSERT_TRUE(agent->IsPlaced());
    // Non-zero, so the agent may halt before the target instead of braking onto it.
    agent->SetStoppingDistance(0.5f);
    ASSERT_TRUE(agent->SetDestination(Vector3f(8, 0, 5)));
    // SetDestination only files a request; the path is planned during later steps.
    EXPECT_TRUE(agent->PathPending());
    // Time 5 for a walk of 7 m.
    Step(100);
    const Vector3f position = TransformOfComponent(*agent).GetPosition();
    // The agent may rest up to 0.5 short of x = 8, plus 0.1 of slack; the next check adds that it
    // has not run past the target.
    EXPECT_NEAR(position.x, 8.0f, 0.6f);
    EXPECT_LT(position.x, 8.0f);
    EXPECT_NE(agent->GetStateFlags() & NavMeshAgent::kWithinStoppingDistance, 0);
    // Strictly less than the stopping distance, in line with the flag checked above.
    EXPECT_LT(agent->GetRemainingDistance(), 0.5f);
    EXPECT_EQ(agent->GetPathStatus(), kPathComplete);
    // Heading +x: yaw pi/2 about +y.
    EXPECT_NEAR(agent->GetYaw(), 1.5707963f, 0.05f);
    EXPECT_FALSE(agent->IsPathStale());

    // Stopping distance 0: the strict test never stops the agent, braking brings it onto the target.
    NavMeshAgent* second = MakeAgent(Vector3f(1, 0, 2));
    // Same walk in the row z = 2, with the stopping distance left at its default.
    ASSERT_TRUE(second->SetDestination(Vector3f(8, 0, 2)));
    Step(150);
    // The remaining distance cannot be less than 0, so the flag stays clear even when the agent
    // stands on its target.
    EXPECT_EQ(second->GetStateFlags() & NavMeshAgent::kWithinStoppingDistance, 0);
    EXPECT_NEAR(TransformOfComponent(*second).GetPosition().x, 8.0f, 0.05f);
}

TEST_F(NavComponentTest, ADestinationInTheTargetPolygonAdjustsTheTarget)
{
    Activate(navtiles::TwoSquares());
    NavMeshAgent* agent = MakeAgent(Vector3f(1, 0, 5));
    ASSERT_TRUE(agent->SetDestination(Vector3f(8, 0, 5)));
    // Two steps let the first request finish. While it is pending there is no settled target to
    // adjust.
    Step(2);
    ASSERT_FALSE(agent->PathPending());
    // (9, 3) shares its polygon with the first target (8, 5), so the request starts as an
    // adjustment of the existing path and not as a new search.
    ASSERT_TRUE(agent->SetDestination(Vector3f(9, 0, 3)));
    ASSERT_EQ(Crowd()->getRequestCount(), 1);
    EXPECT_EQ(Crowd()->getRequest(0)->state, DT_TARGET_ADJUSTING);
    // The new destination is read back after one step has carried out the adjustment.
    Step(1);
    EXPECT_FLOAT_EQ(agent->GetDestination().x, 9.0f);
    EXPECT_FLOAT_EQ(agent->GetDestination().z, 3.0f);
    // Off the mesh: refused, the destination kept.
    EXPECT_FALSE(agent->SetDestination(Vector3f(50, 0, 50)));
    // A refused call must leave the earlier target in force, so that the agent keeps walking to
    // it.
    EXPECT_FLOAT_EQ(agent->GetDestination().x, 9.0f);
}

// The distance is summed along the member's corners, which cover just the next stretch of the
// path. If the last known corner is not the path's end, the rest has an unknown length and the
// answer is infinity.
TEST_F(NavComponentTest, RemainingDistanceIsInfiniteWhileTheEndLiesPastTheCorners)
{
    Activate(navtiles::TwoTileCorridor());
    NavMeshAgent* agent = MakeAgent(Vector3f(1, 0, 1));
    ASSERT_TRUE(agent->IsPlaced());
    ASSERT_TRUE(agent->SetDestination(Vector3f(19, 0, 1)));
    Step(2);
    const dtCrowdMember* member = MemberOf(*agent);
    // Guards the index cornerCount - 1 in the next check.
    ASSERT_GT(member->cornerCount, 0);
    // Confirms the situation under test: from x = 1 to x = 19 the corners stop short of the goal.
    ASSERT_EQ(member->cornerFlags[member->cornerCount - 1] & DT_PATH_END, 0);
    EXPECT_EQ(agent->GetRemainingDistance(), kInf);
    // Infinity here means "not known yet", not "no path".
    EXPECT_TRUE(agent->HasPath());
}

TEST_F(NavComponentTest, StopFreezesTheTransformAndResumeSnapsTheMemberToTheFootPoint)
{
    Activate(navtiles::TwoSquares());
    NavMeshAgent* agent = MakeAgent(Vector3f(1, 0, 5));
    ASSERT_TRUE(agent->SetDestination(Vector3f(9, 0, 5)));
    // One unit of time, enough to be under way and still well short of x = 9.
    Step(20);
    agent->Stop(true);
    // A stopped agent reports the member's avel, while vel has been set to zero.
    EXPECT_EQ(agent->GetVelocity().x, MemberOf(*agent)->avel[0]);
    EXPECT_EQ(MemberOf(*agent)->vel[0], 0.0f);
    // Stop(true) also switches off writing the position back, which is what keeps the transform
    // still below.
    EXPECT_FALSE(agent->GetUpdatePosition());
    const Vector3f frozen = TransformOfComponent(*agent).GetPosition();
    const Quaternionf frozenRotation = TransformOfComponent(*agent).GetRotation();
    // The crowd goes on running; the transform must not follow it.
    Step(10);
    EXPECT_EQ(TransformOfComponent(*agent).GetPosition().x, frozen.x);
    EXPECT_EQ(TransformOfComponent(*agent).GetRotation().y, frozenRotation.y);

    // Moving the frozen transform, then resuming: the member jumps to the new foot point.
    TransformOfComponent(*agent).SetPosition(Vector3f(3, 0, 2));
    agent->Resume();
    EXPECT_TRUE(agent->GetUpdatePosition());
    // No Step lies between Resume and this check, so the snap happens inside Resume itself.
    EXPECT_FLOAT_EQ(MemberOf(*agent)->npos[0], 3.0f);
    EXPECT_FLOAT_EQ(MemberOf(*agent)->npos[2], 2.0f);
    // The destination outlived the stop: the agent walks from (3, 2) to x = 9 without a new
    // SetDestination.
    Step(100);
    EXPECT_NEAR(TransformOfComponent(*agent).GetPosition().x, 9.0f, 0.1f);
}

TEST_F(NavComponentTest, ASlowAgentKeepsItsHeadingAndScalingResizesItAtOnce)
{
    Activate(navtiles::TwoSquares());
    NavMeshAgent* agent = MakeAgent(Vector3f(2, 0, 5));
    Transform& transform = TransformOfComponent(*agent);
    transform.SetRotation(EulerToQuaternion(Vector3f(0, 1.0f, 0)));
    // If this velocity were followed, the yaw would turn towards atan2(0.02, 0.02) = 0.785.
    // Staying at 1.0 shows that it is too slow to steer the heading.
    const float slow[3] = { 0.02f, 0, 0.02f }; // speed² 0.0008
    Crowd()->setMemberVelocity(agent->GetHandle(), slow);
    // UpdateState is called directly, without a crowd step, so the velocity set by hand is the one
    // it sees.
    agent->UpdateState(kStep);
    EXPECT_NEAR(agent->GetYaw(), 1.0f, 1e-5f);
    EXPECT_NEAR(QuaternionToEuler(transform.GetRotation()).y, 1.0f, 1e-5f);
    // Straight along +z means yaw 0, so the yaw has to drop from 1.0. One frame need not bring it
    // all the way, hence the loose check.
    const float fast[3] = { 0.0f, 0, 1.0f };
    Crowd()->setMemberVelocity(agent->GetHandle(), fast);
    agent->UpdateState(kStep);
    EXPECT_LT(agent->GetYaw(), 1.0f);

    // The radius takes the larger of the x and z scales, 0.5 * 2 = 1; the height takes the y
    // scale, 2 * 3 = 6. Both reach the member without a step.
    transform.SetLocalScale(Vector3f(2, 3, 1));
    EXPECT_FLOAT_EQ(MemberOf(*agent)->params.radius, 1.0f);
    EXPECT_FLOAT_EQ(MemberOf(*agent)->params.height, 6.0f);
    // Moving the transform teleports the member, without a surface search.
    transform.SetPosition(Vector3f(4, 7, 4));
    // y = 7 is kept as given, far above the floor at 0, which a search for the surface would have
    // corrected.
    EXPECT_FLOAT_EQ(MemberOf(*agent)->npos[1], 7.0f);
}

TEST_F(NavComponentTest, TheFieldsRoundTripInTheirOrderAndFillTheMemberParameters)
{
    Activate(navtiles::TwoSquares());
    NavMeshAgent* agent = MakeAgent(Vector3f(2, 0, 5));
    // Each value differs from what a new agent holds, so that a field lost in the round trip or
    // not passed on shows up.
    agent->SetRadius(0.75f);
    agent->SetSpeed(-3.0f);
    agent->SetAvoidancePriority(30);
    agent->SetObstacleAvoidanceType(0);
    agent->SetAutoBraking(false);
    agent->SetWalkableMask(5);
    agent->SetBaseOffset(0.25f);
    // A reference into the live member: the checks see what the setters have already written, with
    // no step in between.
    const dtCrowdMemberParams& p = MemberOf(*agent)->params;
    // The member ranks the other way round: 99 - 30 = 69.
    EXPECT_EQ(p.priority, 69);
    // A negative speed reaches the crowd as 0.
    EXPECT_EQ(p.maxSpeed, 0.0f);
    EXPECT_EQ(p.radius, 0.75f);
    EXPECT_EQ(p.avoidanceType, 0);
    // Compared as a whole, so a flag left behind by the auto braking switched off above would fail
    // as well.
    EXPECT_EQ(p.updateFlags, DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_VISIBILITY | DT_CROWD_OPTIMIZE_TOPOLOGY | DT_CROWD_AUTO_TRAVERSE);
    EXPECT_EQ(p.walkableMask, 5u);
    // The transform stands base offset above the member.
    EXPECT_FLOAT_EQ(TransformOfComponent(*agent).GetPosition().y, MemberOf(*agent)->npos[1] + 0.25f);

    // Belongs to no game object, so TearDown does not know about it and the test destroys it
    // itself.
    NavMeshAgent* copy = static_cast<NavMeshAgent*>(Object::CreateByClassID(ClassID(NavMeshAgent)));
    ReadObjectBytes(*copy, WriteObjectBytes(*agent));
    EXPECT_EQ(copy->GetRadius(), 0.75f);
    EXPECT_EQ(copy->GetAvoidancePriority(), 30);
    EXPECT_EQ(copy->GetObstacleAvoidanceType(), 0);
    EXPECT_FALSE(copy->GetAutoBraking());
    EXPECT_EQ(copy->GetWalkableMask(), 5u);
    EXPECT_EQ(copy->GetBaseOffset(), 0.25f);
    DestroySingleObject(copy);

    TypeTree tree;
    // The builder records the fields in the order the transfer function visits them.
    TypeTreeBuilder builder(tree, 0);
    agent->TransferTypeTree(builder);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name.c_str());
    // This order is the layout of the serialized data, so moving or renaming a field changes what
    // existing data means. Note avoidancePriority, which has no m_ prefix.
    const std::vector<std::string> expected = { "m_GameObject", "m_Enabled", "m_Radius", "m_Speed", "m_Acceleration", "avoidancePriority",
                                                "m_AngularSpeed", "m_StoppingDistance", "m_AutoTraverseOffMeshLink", "m_AutoBraking",
                                                "m_AutoRepath", "m_Height", "m_BaseOffset", "m_WalkableMask", "m_ObstacleAvoidanceType" };
    EXPECT_EQ(names, expected);
}

TEST_F(NavComponentTest, LayerCostsStartGlobalAndChangeOnlyTheOneAgent)
{
    // Set before the agents are made, so both start with 7 for layer 3.
    m_Layers->SetLayerCost(3, 7.0f);
    Activate(navtiles::TwoSquares());
    NavMeshAgent* a = MakeAgent(Vector3f(2, 0, 5));
    NavMeshAgent* b = MakeAgent(Vector3f(2, 0, 2));
    EXPECT_EQ(a->GetLayerCost(3), 7.0f);
    a->SetLayerCost(3, 2.0f);
    EXPECT_EQ(a->GetLayerCost(3), 2.0f);
    EXPECT_EQ(b->GetLayerCost(3), 7.0f);
    // The change zeroes the stamp of the changed agent's corridor and leaves its neighbour's
    // alone.
    EXPECT_EQ(MemberOf(*a)->corridor.stamp(), 0);
    EXPECT_NE(MemberOf(*b)->corridor.stamp(), 0);
    ConsoleCapture console;
    // Index 32 lies past the last layer. Getter and setter log one entry each, and the getter
    // answers 0.
    EXPECT_EQ(a->GetLayerCost(32), 0.0f);
    a->SetLayerCost(32, 1.0f);
    EXPECT_EQ(console.EntryCount(), 2);
    EXPECT_NE(console.Text().find("Index out of bounds"), std::string::npos);
}

TEST_F(NavComponentTest, ReactivatingTheMeshUnplacesAgentsAndObstaclesUntilTheyReenter)
{
    NavMesh* mesh = Activate(navtiles::TwoSquares());
    NavMeshAgent* agent = MakeAgent(Vector3f(2, 0, 5));
    NavMeshObstacle* obstacle = Make<NavMeshObstacle>(Vector3f(6, 0, 5));
    ASSERT_TRUE(agent->IsPlaced());
    ASSERT_NE(obstacle->GetHandle(), -1);
    // Loading the settings again re-activates the same mesh. Handles from before it must be
    // dropped, since their slots are handed out anew.
    m_Settings->CompleteLoad(1);
    EXPECT_FALSE(agent->IsPlaced());
    EXPECT_EQ(obstacle->GetHandle(), -1);
    EXPECT_EQ(GetNavMeshManager()->GetPlacedObstacleCount(), 0u);
    // A new member takes slot 0: the old agent must not drive it.
    NavMeshAgent* newcomer = MakeAgent(Vector3f(7, 0, 5));
    ASSERT_EQ(newcomer->GetHandle(), 0);
    // Had the old agent kept handle 0, disabling it here would remove the newcomer's member.
    agent->SetEnabled(false);
    EXPECT_TRUE(Crowd()->getMember(0)->active);
    agent->SetEnabled(true);
    // Slot 0 is taken, so the returning agent gets the next one.
    EXPECT_EQ(agent->GetHandle(), 1);
    // Destroying the active mesh has to clear the handles of the agents placed on it too.
    mesh->Destroy();
    EXPECT_FALSE(agent->IsPlaced());
    EXPECT_FALSE(newcomer->IsPlaced());
}

TEST_F(NavComponentTest, WarpAndMoveKeepTheAgentOnTheSurface)
{
    Activate(navtiles::TwoSquares());
    NavMeshAgent* agent = MakeAgent(Vector3f(2, 0, 5));
    EXPECT_TRUE(agent->Warp(Vector3f(8, 0, 8)));
    EXPECT_FLOAT_EQ(MemberOf(*agent)->npos[0], 8.0f);
    // A warp that finds no mesh near its target does more than return false: the agent loses its
    // place.
    EXPECT_FALSE(agent->Warp(Vector3f(40, 0, 8)));
    EXPECT_FALSE(agent->IsPlaced());
    // A later warp to a valid point places it again, without the off-and-on that a failed
    // activation needs.
    EXPECT_TRUE(agent->Warp(Vector3f(8, 0, 8)));
    // 8 + 5 = 13 would leave the mesh, so the move ends at its edge, x = 10, and the transform
    // follows in the same call.
    agent->Move(Vector3f(5, 0, 0));
    EXPECT_FLOAT_EQ(MemberOf(*agent)->npos[0], 10.0f);
    EXPECT_FLOAT_EQ(TransformOfComponent(*agent).GetPosition().x, 10.0f);
}

TEST_F(NavComponentTest, ObstaclesFollowPositionAndScaleButNotRotation)
{
    Activate(navtiles::TwoSquares());
    NavMeshObstacle* obstacle = Make<NavMeshObstacle>(Vector3f(6, 0, 5));
    ASSERT_NE(obstacle->GetHandle(), -1);
    // Points into the crowd, so later checks see each change in place. It is good only while the
    // obstacle holds its slot.
    const dtCrowdObstacle* slot = Crowd()->getObstacle(obstacle->GetHandle());
    EXPECT_EQ(slot->pos[0], 6.0f);
    EXPECT_EQ(slot->radius, 0.5f);
    Transform& transform = TransformOfComponent(*obstacle);
    // Radius 0.5 * max(1, 3) = 1.5 from the x and z scales, height 2 * 2 = 4 from the y scale.
    transform.SetLocalScale(Vector3f(1, 2, 3));
    EXPECT_FLOAT_EQ(slot->radius, 1.5f);
    EXPECT_FLOAT_EQ(slot->height, 4.0f);
    transform.SetPosition(Vector3f(7, 0, 4));
    EXPECT_EQ(slot->pos[0], 7.0f);
    // A copy by value, because slot itself would show any change made by the rotation.
    const dtCrowdObstacle before = *slot;
    transform.SetRotation(EulerToQuaternion(Vector3f(0, 1.0f, 0)));
    EXPECT_EQ(slot->pos[0], before.pos[0]);
    EXPECT_EQ(slot->radius, before.radius);

    // The physics write-back's message.
    Vector3f velocity(1, 0, 2);
    MessageData data;
    // The message carries a pointer, so velocity has to live until the dispatch returns.
    data.SetPointer(&velocity, kMessageParameterPhysicsData);
    obstacle->GetGameObject()->DispatchMessage(kOnDidVelocityChange, data);
    // The velocity reaches both the crowd's slot and the component's own field.
    EXPECT_EQ(slot->vel[2], 2.0f);
    EXPECT_EQ(obstacle->GetVelocity().z, 2.0f);
    EXPECT_NE(obstacle->GetGameObject()->GetSupportedMessages() & 0x20u, 0u);

    // Zero is raised to a tiny positive radius.
    obstacle->SetRadius(0.0f);
    EXPECT_EQ(obstacle->GetRadius(), 1e-5f);
    obstacle->SetEnabled(false);
    EXPECT_EQ(obstacle->GetHandle(), -1);
    EXPECT_EQ(Crowd()->getObstacleCount(), 0);
}

TEST_F(NavComponentTest, LinksStampTheirPolygonAndSwitchIt)
{
    NavMesh* mesh = Activate(navtiles::OffMeshLink(true));
    dtTiledNavMesh* tiles = mesh->GetTileMesh();
    // A polygon reference is the tile's base reference combined with the polygon's index; the link
    // is polygon 2 of tile 0.
    const dtNavPolyRef ref = tiles->getPolyRefBase(tiles->getTile(0)) | 2;
    // Reads the flags afresh at each use, so it reports the state after the latest call.
    const auto state = [&] {
        uint16_t s = 0;
        tiles->getOffMeshLinkState(ref, &s);
        return s;
    };

    // A link that was given no polygon must leave the mesh alone: its setters and its load do not
    // move the change stamp.
    OffMeshLink* none = Make<OffMeshLink>(Vector3f(0, 0, 0), "none", false);
    const int stamp = tiles->changeStamp();
    none->SetCostOverride(5.0f);
    none->SetActivated(false);
    none->CompleteLoad(1);
    EXPECT_EQ(tiles->changeStamp(), stamp);
    EXPECT_FALSE(none->GetOccupied());

    OffMeshLink* link = Make<OffMeshLink>(Vector3f(0, 0, 0), "link", false);
    // The reference is set before CompleteLoad, which is the step that stamps the polygon.
    link->SetPolyRef(ref);
    link->CompleteLoad(1);
    EXPECT_EQ(state(), DT_LINK_ACTIVE | DT_LINK_HAS_USER_ID);
    uint32_t id = 0;
    tiles->getOffMeshUserId(ref, &id);
    // The polygon stores the component's instance ID as unsigned, hence the cast back before
    // comparing.
    EXPECT_EQ(SInt32(id), link->GetInstanceID());

    const int before = tiles->changeStamp();
    // The link is active already. Setting the same value must not raise the stamp, which would
    // report a change that did not happen.
    link->SetActivated(true);
    EXPECT_EQ(tiles->changeStamp(), before);
    link->SetCostOverride(3.0f);
    EXPECT_NE(state() & DT_LINK_HAS_COST, 0);
    // A negative cost means no override, so the flag goes away instead of a cost of -1 being
    // stored.
    link->SetCostOverride(-1.0f);
    EXPECT_EQ(state() & DT_LINK_HAS_COST, 0);
    link->SetActivated(false);
    EXPECT_EQ(state() & DT_LINK_ACTIVE, 0);
    EXPECT_GT(tiles->changeStamp(), before);

    // Re-activating the mesh clears the polygon; the link re-applies itself when it loads.
    m_Settings->CompleteLoad(1);
    // The polygon is back to plain active: the user ID is gone, and so is the switched-off state.
    EXPECT_EQ(state(), DT_LINK_ACTIVE);
    link->CompleteLoad(1);
    // The component still holds activated = false and cost -1, so its load restores the ID and
    // leaves both the active and the cost flag clear.
    EXPECT_EQ(state(), DT_LINK_HAS_USER_ID);

    OffMeshLink* copy = static_cast<OffMeshLink*>(Object::CreateByClassID(ClassID(OffMeshLink)));
    ReadObjectBytes(*copy, WriteObjectBytes(*link));
    // The reference is serialized along with the fields, which lets a loaded link find its polygon
    // again.
    EXPECT_EQ(copy->GetPolyRef(), ref);
    EXPECT_FALSE(copy->GetActivated());
    EXPECT_EQ(copy->GetCostOverride(), -1.0f);
    DestroySingleObject(copy);
}

TEST_F(NavComponentTest, AnAgentCrossesALinkAndSwitchesItThroughItsComponent)
{
    NavMesh* mesh = Activate(navtiles::OffMeshLink(true));
    dtTiledNavMesh* tiles = mesh->GetTileMesh();
    const dtNavPolyRef ref = tiles->getPolyRefBase(tiles->getTile(0)) | 2;
    OffMeshLink* link = Make<OffMeshLink>(Vector3f(0, 0, 0), "link", false);
    link->SetPolyRef(ref);
    link->CompleteLoad(1);

    // Starts at x = 0.2, before the link's near end at x = 2, with the goal beyond its far end at
    // x = 8.
    NavMeshAgent* agent = MakeAgent(Vector3f(0.2f, 0, 5));
    ASSERT_TRUE(agent->SetDestination(Vector3f(9, 0, 5)));
    // One step plans the path, and the link ahead is then known before the agent reaches it.
    Step(1);
    OffMeshLinkData next;
    ASSERT_TRUE(agent->GetNextOffMeshLinkData(next));
    EXPECT_EQ(next.instanceID, link->GetInstanceID());
    EXPECT_EQ(next.activated, 1);
    EXPECT_FLOAT_EQ(next.startPos.x, 2.0f);
    EXPECT_FLOAT_EQ(next.endPos.x, 8.0f);
    bool crossed = false;
    // Stops on the first frame spent on the link, while the crossing can still be inspected; the
    // limit of 100 ends the loop if the agent does not get there.
    for (int i = 0; i < 100 && !crossed; ++i)
    {
        Step(1);
        crossed = agent->IsOnOffMeshLink();
    }
    ASSERT_TRUE(crossed);
    // The crossing agent marks the component as occupied, and the mark is gone once it has left
    // the link.
    EXPECT_TRUE(link->GetOccupied());
    OffMeshLinkData current;
    ASSERT_TRUE(agent->GetCurrentOffMeshLinkData(current));
    EXPECT_EQ(current.valid, 1);
    EXPECT_EQ(current.instanceID, link->GetInstanceID());
    // Through the component, so that its field stays in step.
    agent->ActivateCurrentOffMeshLink(false);
    EXPECT_FALSE(link->GetActivated());
    // Switched back on before the walk goes on.
    agent->ActivateCurrentOffMeshLink(true);
    EXPECT_TRUE(link->GetActivated());
    // CompleteOffMeshLink is not called: the agent traverses the link on its own and then walks to
    // x = 9.
    Step(100);
    EXPECT_FALSE(agent->IsOnOffMeshLink());
    EXPECT_FALSE(link->GetOccupied());
    EXPECT_NEAR(TransformOfComponent(*agent).GetPosition().x, 9.0f, 0.1f);
}

TEST_F(NavComponentTest, PathsCopyOutAndBackIn)
{
    Activate(navtiles::CorridorWithWall());
    NavMeshAgent* agent = MakeAgent(Vector3f(1, 0.1f, 5));
    NavMeshPath path;
    // The return value is the number of polygons, 4 from end to end.
    ASSERT_EQ(agent->CalculatePolygonPath(Vector3f(9, 0.9f, 5), path), 4);
    EXPECT_EQ(path.status, kPathComplete);
    // A path set this way counts at once, without a step or a pending request.
    EXPECT_TRUE(agent->SetPath(path));
    EXPECT_TRUE(agent->HasPath());
    NavMeshPath copy;
    EXPECT_EQ(agent->CopyPathTo(copy), kPathComplete);
    EXPECT_EQ(copy.polygonCount, 4);
    // Index 3 is the last of the four polygons, the one holding the target.
    EXPECT_EQ(copy.polygons[3], path.polygons[3]);
    // A path marked invalid is refused, and the refusal also drops the path the agent had.
    path.status = kPathInvalid;
    EXPECT_FALSE(agent->SetPath(path));
    EXPECT_FALSE(agent->HasPath());

    // Sampling along the path: the point at maxDistance, or the whole length at the end.
    ASSERT_TRUE(agent->SetDestination(Vector3f(9, 0.9f, 5)));
    Step(2);
    NavMeshHit hit = {};
    // False means nothing blocked the way. The hit is filled in all the same, with the point 2 m
    // further along the path.
    EXPECT_FALSE(agent->SamplePathPosition(-1, 2.0f, hit));
    EXPECT_FLOAT_EQ(hit.distance, 2.0f);
    EXPECT_NEAR(hit.position.x, MemberOf(*agent)->npos[0] + 2.0f, 0.05f);
    // Asking for 100 m yields what is left of the path, 9 minus the agent's current x.
    EXPECT_FALSE(agent->SamplePathPosition(-1, 100.0f, hit));
    EXPECT_NEAR(hit.distance, 9.0f - MemberOf(*agent)->npos[0], 0.1f);
    // A mask that closes the polygon the agent stands on.
    EXPECT_TRUE(agent->SamplePathPosition(2, 5.0f, hit));
    EXPECT_EQ(hit.hit, 1);
    EXPECT_EQ(hit.distance, 0.0f);
}
} // namespace

namespace
{
TEST_F(NavComponentTest, ComponentsAddedToAnActiveGameObjectKeepTheirSlotsUntilTheyGo)
{
    Activate(navtiles::TwoSquares());
    GameObject* gameObject = MakeGameObject("active");
    m_Objects.push_back(gameObject);
    TransformOf(*gameObject).SetPosition(Vector3f(3, 0, 3));
    // Active before the components exist, so AddComponent itself has to place them; there is no
    // later activation to do it.
    gameObject->Activate();
    NavMeshObstacle* obstacle = static_cast<NavMeshObstacle*>(AddComponent(*gameObject, ClassID(NavMeshObstacle)));
    NavMeshAgent* agent = static_cast<NavMeshAgent*>(AddComponent(*gameObject, ClassID(NavMeshAgent)));
    ASSERT_NE(obstacle->GetHandle(), -1);
    ASSERT_TRUE(agent->IsPlaced());
    EXPECT_EQ(Crowd()->getObstacleCount(), 1);
    EXPECT_TRUE(Crowd()->getMember(agent->GetHandle())->active);
    // Kept aside because the agent gives up its own handle on deactivation.
    const int handle = agent->GetHandle();
    gameObject->Deactivate();
    EXPECT_EQ(Crowd()->getObstacleCount(), 0);
    EXPECT_FALSE(Crowd()->getMember(handle)->active);
}
} // namespace

namespace
{
// Each case puts a bad value into one field, passes the agent through its serialized bytes and
// checks the copy after CheckConsistency. What counts is the value at the end, whether the setter
// or the check repaired it.
TEST_F(NavComponentTest, ConsistencyChecksRepairWhatAFileMayHold)
{
    // NaN compares false with everything, so a plain "less than zero" test would let it through;
    // these cases make sure it ends as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Detached components: the copy is read as a file would give it.
    NavMeshAgent* agent = static_cast<NavMeshAgent*>(Object::CreateByClassID(ClassID(NavMeshAgent)));
    NavMeshAgent* copy = static_cast<NavMeshAgent*>(Object::CreateByClassID(ClassID(NavMeshAgent)));
    struct Case
    {
        const char* name;
        std::function<void(NavMeshAgent&)> set;
        std::function<bool(const NavMeshAgent&)> repaired;
    } cases[] = {
        { "priority above 99", [](NavMeshAgent& a) { a.SetAvoidancePriority(120); }, [](const NavMeshAgent& a) { return a.GetAvoidancePriority() == 99; } },
        { "NaN speed", [&](NavMeshAgent& a) { a.SetSpeed(nan); }, [](const NavMeshAgent& a) { return a.GetSpeed() == 0.0f; } },
        { "negative acceleration", [](NavMeshAgent& a) { a.SetAcceleration(-2.0f); }, [](const NavMeshAgent& a) { return a.GetAcceleration() == 0.0f; } },
        { "NaN stopping distance", [&](NavMeshAgent& a) { a.SetStoppingDistance(nan); }, [](const NavMeshAgent& a) { return a.GetStoppingDistance() == 0.0f; } },
        { "NaN base offset", [&](NavMeshAgent& a) { a.SetBaseOffset(nan); }, [](const NavMeshAgent& a) { return a.GetBaseOffset() == 0.0f; } },
        { "infinite radius", [](NavMeshAgent& a) { a.SetRadius(kInf); }, [](const NavMeshAgent& a) { return a.GetRadius() == 0.5f; } },
        { "zero height", [](NavMeshAgent& a) { a.SetHeight(0.0f); }, [](const NavMeshAgent& a) { return a.GetHeight() == 1e-5f; } },
    };
    for (const Case& c : cases)
    {
        // Back to defaults, so that one case's bad value does not carry over into the next.
        agent->Reset();
        c.set(*agent);
        ReadObjectBytes(*copy, WriteObjectBytes(*agent));
        copy->CheckConsistency();
        EXPECT_TRUE(c.repaired(*copy)) << c.name;
    }
    DestroySingleObject(copy);
    DestroySingleObject(agent);

    // The obstacle is checked in place, without the trip through bytes; an infinite radius falls
    // back to the default 0.5.
    NavMeshObstacle* obstacle = static_cast<NavMeshObstacle*>(Object::CreateByClassID(ClassID(NavMeshObstacle)));
    obstacle->Reset();
    obstacle->SetRadius(kInf);
    obstacle->CheckConsistency();
    EXPECT_EQ(obstacle->GetRadius(), 0.5f);
    DestroySingleObject(obstacle);
}
} // namespace

namespace
{
// Bounds centred at (0, 1, 0) with extents (0.3, 1, 0.6) for every game object.
bool FakeBounds(GameObject&, Vector3f& center, Vector3f& extents)
{
    center = Vector3f(0, 1, 0);
    // x and z differ so that the radius shows which of the two was taken.
    extents = Vector3f(0.3f, 1, 0.6f);
    return true;
}

TEST_F(NavComponentTest, ContextDefaultsComeFromTheLocalBoundsOrTheDefaults)
{
    // Not activated: the sizes are chosen when the component is added, so neither a mesh nor a
    // placement is needed.
    NavMeshAgent* plain = MakeAgent(Vector3f(0, 0, 0), false);
    EXPECT_EQ(plain->GetRadius(), 0.5f);
    EXPECT_EQ(plain->GetHeight(), 2.0f);
    EXPECT_EQ(plain->GetBaseOffset(), 0.0f);
    // A global hook. It is cleared right after the two components are made, so that it cannot
    // reach other tests.
    SetCalculateLocalBoundsFunction(&FakeBounds);
    NavMeshAgent* agent = MakeAgent(Vector3f(0, 0, 0), false);
    NavMeshObstacle* obstacle = Make<NavMeshObstacle>(Vector3f(0, 0, 0), "obstacle", false);
    SetCalculateLocalBoundsFunction(nullptr);
    // e = centre + extents = (0.3, 2, 0.6).
    EXPECT_FLOAT_EQ(agent->GetRadius(), 0.6f);
    EXPECT_FLOAT_EQ(agent->GetHeight(), 4.0f);
    EXPECT_FLOAT_EQ(agent->GetBaseOffset(), 2.0f);
    EXPECT_FLOAT_EQ(obstacle->GetRadius(), 0.6f);
    EXPECT_FLOAT_EQ(obstacle->GetHeight(), 4.0f);
}
} // namespace

TEST_F(NavComponentTest, AnAgentsPathIsPlannedWithItsOwnLayerCosts)
{
    // 10 x 10 cells of 1 m; cells 4 and 5 along x from row 1 up are layer 3.
    navtiles::TileSetDescription set = navtiles::Grid(1, 1, 10, true);
    // Starts at row 1, so row 0 stays free as the way around the strip.
    for (int cz = 1; cz < 10; ++cz)
        for (int cx = 4; cx <= 5; ++cx)
            set.tiles[0].polys[size_t(cz * 10 + cx)].area = 3;
    NavMesh* mesh = Activate(set);
    NavMeshAgent* agent = MakeAgent(Vector3f(0.5f, 0, 5.5f));
    const Vector3f target(9.5f, 0, 5.5f);
    NavMeshPath straight;
    ASSERT_GT(agent->CalculatePolygonPath(target, straight), 0);
    // One cell per column, straight along row 5 and through the strip.
    EXPECT_EQ(straight.polygonCount, 10);
    // Two strip cells at 20 cost about 40 to cross, more than going five rows down to row 0 and
    // back up again.
    agent->SetLayerCost(3, 20);
    NavMeshPath around;
    ASSERT_GT(agent->CalculatePolygonPath(target, around), 0);
    EXPECT_EQ(around.status, kPathComplete);
    EXPECT_GT(around.polygonCount, 10);
    // The mesh's own query keeps the global costs.
    NavMeshPath global;
    // A filter of its own, untouched by the agent's costs, so the path still goes straight through
    // in 10 cells.
    dtNavFilter all;
    ASSERT_GT(mesh->CalculatePolygonPath(Vector3f(0.5f, 0, 5.5f), target, all, global), 0);
    EXPECT_EQ(global.polygonCount, 10);
}

TEST_F(NavComponentTest, AHugeRadiusDoesNotScatterTheOthers)
{
    Activate(navtiles::TwoSquares());
    NavMeshAgent* big = MakeAgent(Vector3f(2, 0, 2));
    NavMeshAgent* other = MakeAgent(Vector3f(9, 0, 9));
    // Lets both agents settle, so that the movement measured below comes from the one step with
    // the huge radius.
    Step(2);
    const Vector3f before = TransformOfComponent(*other).GetPosition();
    big->SetRadius(1e9f);
    Step(1);
    // The crowd walks it with the largest radius it was made for (ten times the mesh's agent
    // radius, 5 m), which does not reach the other agent 9.9 m away.
    EXPECT_LT(Magnitude(TransformOfComponent(*other).GetPosition() - before), 0.05f);
}

TEST_F(NavComponentTest, AnAgentReachesAGoalBeyondOneSearchsReach)
{
    // 200 x 200 m of 1 m cells: the crowd's paths stop at 256 polygons, so the first path is
    // partial; planned again from its end as the agent walks, it reaches the far corner.
    Activate(navtiles::Grid(20, 20, 10, true));
    NavMeshAgent* agent = MakeAgent(Vector3f(0.5f, 0, 0.5f));
    // Mirrors the first agent's walk over the same distance, with planning again switched off.
    NavMeshAgent* once = MakeAgent(Vector3f(199.5f, 0, 0.5f));
    once->SetAutoRepath(false);
    for (NavMeshAgent* a : { agent, once })
    {
        a->SetSpeed(20);
        a->SetAcceleration(100);
    }
    ASSERT_TRUE(agent->SetDestination(Vector3f(199.5f, 0, 199.5f)));
    ASSERT_TRUE(once->SetDestination(Vector3f(0.5f, 0, 199.5f)));
    // Time 30 at speed 20 allows up to 600 m, well over the 281 m diagonal, so falling short is
    // not a matter of time.
    Step(600);
    const Vector3f at = TransformOfComponent(*agent).GetPosition();
    EXPECT_NEAR(at.x, 199.5f, 0.5f);
    EXPECT_NEAR(at.z, 199.5f, 0.5f);
    // Without planning again, one search's path ends short of the goal.
    EXPECT_GT(TransformOfComponent(*once).GetPosition().z, 10.0f);
    // The two bounds together say that it did walk its partial path and then stayed short of z =
    // 199.5.
    EXPECT_LT(TransformOfComponent(*once).GetPosition().z, 190.0f);
}
