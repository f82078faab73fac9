// The physics world over the recording kit: settings, filtering, the order of the calls of the
// frame's hooks, the write-back and interpolation rules, the deferred reports and the world reset.

#include "Tests/Dynamics/PhysicsTestSupport.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Serialize/TypeTree.h"

#include <algorithm>
#include <cmath>

namespace
{
class PhysicsWorld : public PhysicsFixture
{
protected:
    // The order matters: the classes must exist before the base fixture creates the manager, and
    // the log is cleared last so that the calls made while the manager loads don't appear in a
    // test's expected list.
    void SetUp() override
    {
        EnsurePhysicsClasses(TestKit::Recording);
        PhysicsFixture::SetUp();
        RecordingKit().ClearCalls();
    }
    // The lines of the recorded calls that start with one of the prefixes, in call order.
    static std::vector<std::string> CallsOf(std::initializer_list<const char*> prefixes)
    {
        // A prefix matches only at the start of a call, so "Flush" collects both FlushCaches and
        // FlushStream. A call that matches two of the given prefixes would be listed twice, so
        // they shouldn't overlap.
        std::vector<std::string> lines;
        for (const std::string& call : RecordingKit().Calls())
            for (const char* prefix : prefixes)
                if (call.rfind(prefix, 0) == 0)
                    lines.push_back(call);
        return lines;
    }
    // Scenes and handles are written the way the recorded calls print them, so expected lines can
    // be built from live values instead of fixed indices.
    static std::string Scene(KitScene scene) { return "#" + std::to_string(scene.index); }
    static std::string Handle(const KitHandle& handle) { return "#" + std::to_string(handle.index); }
    // A dynamic body whose kit actor the test places itself.
    Rigidbody& Body(GameObject& gameObject)
    {
        Rigidbody& body = Add<Rigidbody>(gameObject);
        return body;
    }
};

TEST_F(PhysicsWorld, SettingsRoundTripThroughTheSdkParameters)
{
    // The speeds are powers of two, so squaring them and taking the root is exact in float and the
    // comparisons need no tolerance: 0.5 is stored as 0.25 and comes back as 0.5.
    m_Manager->SetGravity(Vector3f(1.0f, -3.0f, 0.5f));
    m_Manager->SetBounceThreshold(2.0f);
    m_Manager->SetSleepVelocity(0.5f);
    m_Manager->SetSleepAngularVelocity(0.25f);
    m_Manager->SetMaxAngularVelocity(9.0f);
    m_Manager->SetMinPenetrationForPenalty(0.05f);
    m_Manager->SetSolverIterationCount(12);
    m_Manager->SetRaycastsHitTriggers(false);
    m_Manager->IgnoreLayerCollision(3, 5, true);
    // Stored transformed: the threshold negated, the sleep speeds squared.
    EXPECT_EQ(RecordingKit().GetParameter(kKitParamBounceThreshold), -2.0f);
    EXPECT_EQ(RecordingKit().GetParameter(kKitParamDefaultSleepLinVelSquared), 0.25f);
    EXPECT_EQ(m_Manager->GetBounceThreshold(), 2.0f);
    EXPECT_EQ(m_Manager->GetSleepVelocity(), 0.5f);
    const std::vector<UInt8> bytes = Write(*m_Manager);

    // Another world's values, then the stored ones read back into the SDK.
    m_Manager->SetBounceThreshold(7.0f);
    // The SDK parameters are shared by both managers. Unless they're overwritten here, the second
    // manager could report the right values without having read anything.
    m_Manager->SetSleepVelocity(3.0f);
    m_Manager->SetMinPenetrationForPenalty(0.5f);
    PhysicsManager* other = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
    Read(*other, bytes);
    EXPECT_EQ(other->GetGravity(), Vector3f(1.0f, -3.0f, 0.5f));
    EXPECT_EQ(other->GetBounceThreshold(), 2.0f);
    EXPECT_EQ(other->GetSleepVelocity(), 0.5f);
    EXPECT_EQ(other->GetSleepAngularVelocity(), 0.25f);
    EXPECT_EQ(other->GetMaxAngularVelocity(), 9.0f);
    EXPECT_EQ(other->GetMinPenetrationForPenalty(), 0.05f);
    EXPECT_EQ(other->GetSolverIterationCount(), 12);
    EXPECT_FALSE(other->GetRaycastsHitTriggers());
    // Ignoring the pair 3 and 5 clears bit 5 in row 3, leaving 0xFFFFFFDF, and bit 3 in row 5,
    // leaving 0xFFFFFFF7.
    EXPECT_EQ(other->GetLayerCollisionRow(3), ~(1u << 5));
    EXPECT_EQ(other->GetLayerCollisionRow(5), ~(1u << 3));
    // Equal bytes show that negating and squaring are undone exactly on the way out, so repeated
    // saving doesn't make the values drift.
    EXPECT_EQ(Write(*other), bytes);
    // This manager was created outside the fixture's list, so TearDown doesn't know of it.
    DestroySingleObject(other);

    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    m_Manager->TransferTypeTree(builder);
    EXPECT_EQ(std::string(tree.m_Type.c_str()), "PhysicsManager");
    // A dot steps into a child node. The element type of a vector sits under its Array node, hence
    // the longer last path.
    const struct { const char* path; const char* type; } nodes[] = {
        {"m_Gravity", "Vector3f"},           {"m_Gravity.y", "float"},          {"m_DefaultMaterial", "PPtr<PhysicMaterial>"},
        {"m_BounceThreshold", "float"},      {"m_SolverIterationCount", "int"}, {"m_RaycastsHitTriggers", "bool"},
        {"m_LayerCollisionMatrix", "vector"}, {"m_LayerCollisionMatrix.Array.data", "UInt32"},
    };
    for (const auto& node : nodes)
    {
        const TypeTree* found = FindTypeTreeNodeByPath(tree, node.path);
        // Has to stop the test on failure, since the next line dereferences the node.
        ASSERT_NE(found, nullptr) << node.path;
        EXPECT_EQ(std::string(found->m_Type.c_str()), node.type) << node.path;
    }
    // Data written under the old field name is read into the threshold.
    const auto& renames = TransferNameConversions::Get().m_FieldRenames;
    // The table is keyed by class and current field name, and each entry holds the older names
    // accepted for that field.
    const auto rename = renames.find(std::make_pair("PhysicsManager", "m_BounceThreshold"));
    ASSERT_NE(rename, renames.end());
    EXPECT_EQ(rename->second.count("m_BounceTreshold"), 1u);
}

TEST_F(PhysicsWorld, SolverIterationsAreClampedToOneToAHundred)
{
    // Both limits are covered from each side: 0 and -4 rise to 1, 500 drops to 100, while 1 and
    // 100 themselves stay as given.
    const struct { int given, stored; } cases[] = {{0, 1}, {-4, 1}, {1, 1}, {37, 37}, {100, 100}, {500, 100}};
    for (const auto& c : cases)
    {
        m_Manager->SetSolverIterationCount(c.given);
        EXPECT_EQ(m_Manager->GetSolverIterationCount(), c.stored) << c.given;
    }
    // New bodies take the world's count.
    m_Manager->SetSolverIterationCount(9);
    GameObject& box = Make("Box");
    Rigidbody& body = Body(box);
    EXPECT_EQ(body.GetSolverIterationCount(), 9);
}

TEST_F(PhysicsWorld, IgnoringLayersClearsBothBitsAndRangeErrorsChangeNothing)
{
    m_Manager->IgnoreLayerCollision(3, 5, true);
    // The kit is asked in both orders, because the rule must hold whichever layer comes first.
    EXPECT_FALSE(RecordingKit().GetGroupCollisionFlag(GetMainScene(), 3, 5));
    EXPECT_FALSE(RecordingKit().GetGroupCollisionFlag(GetMainScene(), 5, 3));
    EXPECT_TRUE(m_Manager->GetIgnoreLayerCollision(5, 3));
    EXPECT_FALSE(m_Manager->GetIgnoreLayerCollision(3, 4));
    EXPECT_EQ(m_Manager->GetLayerCollisionRow(3) & (1u << 5), 0u);
    EXPECT_EQ(m_Manager->GetLayerCollisionRow(5) & (1u << 3), 0u);

    // The bad number appears in the first place, in the second, and in both. Since 32 is refused,
    // the highest usable layer is 31.
    for (const auto& [a, b] : {std::pair(-1, 4), std::pair(4, 32), std::pair(32, -1)})
    {
        ConsoleCapture capture;
        RecordingKit().ClearCalls();
        m_Manager->IgnoreLayerCollision(a, b, true);
        EXPECT_FALSE(m_Manager->GetIgnoreLayerCollision(a, b));
        // One entry comes from the setter and one from the getter. The last pair has two bad
        // numbers and still logs once per call. The getter answers false for a pair it refuses.
        EXPECT_EQ(capture.EntryCount(), 2);
        EXPECT_NE(capture.Text().find("layer numbers must be between 0 and 32"), std::string::npos);
        EXPECT_TRUE(RecordingKit().Calls().empty());
    }
    m_Manager->IgnoreLayerCollision(3, 5, false);
    // Allowing the pair again sets the cleared bit and leaves the rest of the row untouched, so
    // the row is full once more.
    EXPECT_EQ(m_Manager->GetLayerCollisionRow(3), 0xFFFFFFFFu);
    EXPECT_FALSE(m_Manager->GetIgnoreLayerCollision(3, 5));
}

TEST_F(PhysicsWorld, ApplyingTheMatrixReadsOnlyTheUpperTriangle)
{
    m_Manager->IgnoreLayerCollision(2, 6, true);
    // Row 6 says layer 2 collides again, row 2 still says not: the smaller layer's row counts.
    std::vector<UInt8> bytes = Write(*m_Manager);
    PhysicsManager* other = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
    Read(*other, bytes);
    other->IgnoreLayerCollision(2, 6, false);
    other->IgnoreLayerCollision(2, 6, true);
    DestroySingleObject(other);
    // From here the log holds just what CompleteLoad sends, which the count below relies on.
    RecordingKit().ClearCalls();
    m_Manager->CompleteLoad(0);
    const std::vector<std::string> flags = RecordingKit().CallsStartingWith("SetGroupCollisionFlag");
    // One call for each unordered pair, a layer with itself included: 32 + 31 + ... + 1 = 528.
    EXPECT_EQ(flags.size(), 32u * 33u / 2u);
    // The final 0 means the layers don't collide. The pair is sent with the smaller layer first,
    // so the same line with 6 before 2 must be absent.
    EXPECT_NE(std::find(flags.begin(), flags.end(), "SetGroupCollisionFlag(" + Scene(GetMainScene()) + ", 2, 6, 0)"), flags.end());
    EXPECT_EQ(std::find(flags.begin(), flags.end(), "SetGroupCollisionFlag(" + Scene(GetMainScene()) + ", 6, 2, 0)"), flags.end());
}

TEST_F(PhysicsWorld, SceneReportsByActorGroupAndDefaultMaterial)
{
    const KitScene scene = GetMainScene();
    // The flags depend on the larger of the two group numbers: 0 gives 0, 1 gives 6 and 2 gives
    // 14. The table is therefore symmetric, and the loop checks each pair in both orders.
    const UInt32 expected[3][3] = {{0, 6, 14}, {6, 6, 14}, {14, 14, 14}};
    for (UInt16 i = 0; i < 3; ++i)
        for (UInt16 j = 0; j < 3; ++j)
            EXPECT_EQ(RecordingKit().GetActorGroupPairFlags(scene, i, j), expected[i][j]) << i << " " << j;
    KitMaterialDesc material;
    // The description is filled by this call, so the friction checks make sense only if it
    // succeeds.
    ASSERT_TRUE(RecordingKit().GetMaterialDesc(scene, 0, material));
    EXPECT_EQ(material.dynamicFriction, 0.6f);
    EXPECT_EQ(material.staticFriction, 0.6f);
    ASSERT_TRUE(RecordingKit().GetMaterialDesc(scene, 2, material));
    EXPECT_EQ(material.flags, UInt32(kKitMaterialDisableFriction));
    EXPECT_EQ(material.dynamicFriction, 0.0f);
}

TEST_F(PhysicsWorld, FixedAndZeroTimeStepsCallTheKitInTheirOrder)
{
    // Differs from the default of 0.02, so the recorded step length proves that the manager reads
    // the clock.
    TestClock::fixedDeltaTime = 0.025f;
    m_Manager->FixedStep();
    const std::string main = Scene(GetMainScene()), holding = Scene(GetHoldingScene());
    // A fixed step flushes the caches of the holding scene before it simulates the main one.
    EXPECT_EQ(CallsOf({"Simulate", "Flush", "FetchResults"}),
              (std::vector<std::string>{"FlushCaches(" + holding + ")", "Simulate(" + main + ", 0.025)", "FlushStream(" + main + ")",
                                        "FetchResults(" + main + ", 1)"}));
    RecordingKit().ClearCalls();
    m_Manager->StepWithZeroTime();
    // The zero step simulates with 0 although the clock still says 0.025, and it flushes the main
    // scene's own caches, after Simulate rather than before.
    EXPECT_EQ(CallsOf({"Simulate", "Flush", "FetchResults"}),
              (std::vector<std::string>{"Simulate(" + main + ", 0)", "FlushCaches(" + main + ")", "FlushStream(" + main + ")",
                                        "FetchResults(" + main + ", 1)"}));
}

TEST_F(PhysicsWorld, ZeroTimeStepsKeepReportsUntilTheNextFixedStep)
{
    GameObject& zone = Make("Zone");
    BoxCollider& trigger = Add<BoxCollider>(zone);
    trigger.SetIsTrigger(true);
    Add<PhysicsListener>(zone);
    GameObject& ball = Make("Ball");
    SphereCollider& sphere = Add<SphereCollider>(ball);
    Add<PhysicsListener>(ball);
    // The report is queued by hand with the trigger's shape first. The game objects hear it in
    // that order, Zone before Ball.
    RecordingKit().QueueTrigger(GetMainScene(), trigger.GetShape(), sphere.GetShape(), kKitTriggerOnEnter);

    // The zero step collects the report into the manager's queue without sending it. The fixed
    // step then delivers it and empties the queue.
    m_Manager->StepWithZeroTime();
    EXPECT_TRUE(HeardPhysicsMessages().empty());
    EXPECT_EQ(m_Manager->GetTriggerQueue().size(), 1u);
    m_Manager->FixedStep();
    EXPECT_EQ(HeardPhysicsMessages(), (std::vector<std::string>{"Zone OnTriggerEnter", "Ball OnTriggerEnter"}));
    EXPECT_TRUE(m_Manager->GetTriggerQueue().empty());

    // A collider destroyed while its report waits is skipped, not dereferenced.
    HeardPhysicsMessages().clear();
    RecordingKit().QueueTrigger(GetMainScene(), trigger.GetShape(), sphere.GetShape(), kKitTriggerOnStay);
    m_Manager->StepWithZeroTime();
    // Removal falls between collecting the report and delivering it. The zone is still alive but
    // hears nothing either, so the report is dropped as a whole.
    Remove(sphere);
    m_Manager->FixedStep();
    EXPECT_TRUE(HeardPhysicsMessages().empty());
}

TEST_F(PhysicsWorld, WriteBackSkipsSleepingBodiesAndPutsParentsBeforeChildren)
{
    GameObject& parent = Make("Parent");
    GameObject& child = Make("Child", &TransformOf(parent), Vector3f(1.0f, 0.0f, 0.0f));
    GameObject& sleeper = Make("Sleeper", nullptr, Vector3f(0.0f, 7.0f, 0.0f));
    // The child's body joins first; its depth still puts it after its parent.
    Rigidbody& childBody = Body(child);
    Rigidbody& parentBody = Body(parent);
    Rigidbody& sleepingBody = Body(sleeper);
    // The poses are set in the kit and not on the transforms, so only the write-back can bring
    // them over.
    RecordingKit().SetGlobalPose(parentBody.GetActor(), KitPose{KitQuat{}, KitVec3{0.0f, 10.0f, 0.0f}});
    RecordingKit().SetGlobalPose(childBody.GetActor(), KitPose{KitQuat{}, KitVec3{5.0f, 0.0f, 0.0f}});
    // The actor's height of 2 differs from the transform's 7, so an unwanted write for the
    // sleeping body would show.
    RecordingKit().SetGlobalPose(sleepingBody.GetActor(), KitPose{KitQuat{}, KitVec3{0.0f, 2.0f, 0.0f}});
    RecordingKit().SetSleeping(sleepingBody.GetActor(), true);

    m_Manager->FixedStep();
    EXPECT_EQ(TransformOf(parent).GetPosition(), Vector3f(0.0f, 10.0f, 0.0f));
    // If the child were written first, it would reach (5, 0, 0) and then be carried up with its
    // parent to (5, 10, 0).
    EXPECT_EQ(TransformOf(child).GetPosition(), Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(TransformOf(sleeper).GetPosition(), Vector3f(0.0f, 7.0f, 0.0f));
}

// The written transform tells every receiver of the change but the awake body the pose came from
// (which would ignore it): the components after it on its game object, the children, and a
// kinematic body, whose own handler then places its actor and takes the pose as its target.
TEST_F(PhysicsWorld, WriteBackTellsEveryReceiverButTheAwakeBodyItself)
{
    GameObject& mover = Make("Mover");
    Rigidbody& body = Body(mover);
    // Added after the body, so it has index 2, behind the transform and the body. On Lift the
    // listener is added before the body and has index 1.
    Add<TransformChangeListener>(mover);
    GameObject& child = Make("Child", &TransformOf(mover), Vector3f(0.0f, 1.0f, 0.0f));
    Add<TransformChangeListener>(child);
    GameObject& lift = Make("Lift", nullptr, Vector3f(0.0f, 0.0f, 4.0f));
    Add<TransformChangeListener>(lift);
    Rigidbody& kinematic = Body(lift);
    kinematic.SetIsKinematic(true);
    // Moves the body to where it already is, just to make its target stop following the transform.
    // The flag turning true again at the end then shows that the body's handler ran.
    kinematic.MovePosition(Vector3f(0.0f, 0.0f, 4.0f));
    ASSERT_FALSE(kinematic.GetKinematicTargetFromTransform());
    RecordingKit().SetGlobalPose(body.GetActor(), KitPose{KitQuat{}, KitVec3{0.0f, 10.0f, 0.0f}});
    RecordingKit().SetGlobalPose(kinematic.GetActor(), KitPose{KitQuat{}, KitVec3{3.0f, 0.0f, 4.0f}});
    // Placing the actors above would itself count as SetGlobalPose calls, and building the scene
    // can log transform changes, so both logs start empty before the step.
    RecordingKit().ClearCalls();
    HeardTransformChanges().clear();

    m_Manager->FixedStep();
    EXPECT_EQ(HeardTransformChanges(), (std::vector<std::string>{"Mover#2 3", "Child#1 3", "Lift#1 3"}));
    // The child has no body and simply follows its parent: 10 plus its local height of 1.
    EXPECT_EQ(TransformOf(child).GetPosition(), Vector3f(0.0f, 11.0f, 0.0f));
    EXPECT_TRUE(TransformOf(mover).GetHasChanged());
    // None of these may reach the awake body: its pose has just come from the kit and must not be
    // sent back.
    for (const char* call : {"SetGlobalPose(", "SetGlobalPosition(", "MoveGlobalPose("})
        EXPECT_TRUE(RecordingKit().CallsStartingWith(call + Handle(body.GetActor())).empty()) << call;
    EXPECT_EQ(RecordingKit().CallsStartingWith("SetGlobalPose(" + Handle(kinematic.GetActor())).size(), 1u);
    EXPECT_EQ(RecordingKit().CallsStartingWith("MoveGlobalPose(" + Handle(kinematic.GetActor())).size(), 1u);
    EXPECT_TRUE(kinematic.GetKinematicTargetFromTransform());
    EXPECT_EQ(TransformOf(lift).GetPosition(), Vector3f(3.0f, 0.0f, 4.0f));
}

TEST_F(PhysicsWorld, BodiesSixtyThreeLevelsDeepShareTheLastBucket)
{
    // A bare link stands in for a body, so the bucket choice is tested without building a deep
    // hierarchy. The same link is passed for each depth in turn.
    ListNode<Rigidbody> link;
    // The entries value is halved below, so 2 means one warning and 0 means none. Depth 62 is the
    // deepest that stays quiet, and the link must be in a list even when a warning is logged.
    const struct { int depth; int entries; } cases[] = {{0, 0}, {62, 0}, {63, 2}, {200, 2}};
    for (const auto& c : cases)
    {
        ConsoleCapture capture;
        m_Manager->AddToDepthBucket(c.depth, link);
        EXPECT_EQ(capture.EntryCount(), c.entries / 2) << c.depth;
        EXPECT_EQ(capture.Text().find("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange") != std::string::npos,
                  c.entries != 0);
        EXPECT_TRUE(link.IsInList());
    }
    // Unlinked before it goes out of scope, so no bucket keeps a pointer to a local variable.
    link.RemoveFromList();
}

TEST_F(PhysicsWorld, IgnoreCollisionNeedsBothShapes)
{
    GameObject& a = Make("A");
    GameObject& b = Make("B");
    BoxCollider& first = Add<BoxCollider>(a);
    BoxCollider& second = Add<BoxCollider>(b);
    m_Manager->IgnoreCollision(first, second, true);
    EXPECT_EQ(RecordingKit().GetShapePairFlags(first.GetShape(), second.GetShape()), UInt32(kKitIgnorePair));
    // A disabled collider has no active shape to pair. The call below asks to stop ignoring, which
    // shows that this direction needs both shapes too.
    second.SetEnabled(false);
    ConsoleCapture capture;
    RecordingKit().ClearCalls();
    m_Manager->IgnoreCollision(first, second, false);
    EXPECT_NE(capture.Text().find("Ignore collision failed. Both colliders need to be activated when calling this IgnoreCollision"), std::string::npos);
    EXPECT_TRUE(RecordingKit().CallsStartingWith("SetShapePairFlags").empty());
}

// Sets up one body with two known poses, 0 and 4 on the X axis, so that a test only has to choose
// a frame time and check where the transform lands.
class PhysicsInterpolation : public PhysicsWorld
{
protected:
    Rigidbody& MovingBody(int mode)
    {
        GameObject& box = Make("Box");
        m_Box = &box;
        Rigidbody& body = Body(box);
        // Set before the step, so that the step already treats the body as interpolated and keeps
        // its pose as the starting point.
        body.SetInterpolation(mode);
        RecordingKit().SetGlobalPose(body.GetActor(), KitPose{KitQuat{}, KitVec3{0.0f, 0.0f, 0.0f}});
        // Both clocks stand at 1.0 for the step. Later only the frame time moves, and its distance
        // from 1.0 decides the blend.
        TestClock::fixedTime = TestClock::frameTime = 1.0;
        m_Manager->FixedStep();
        // The step "moved" the body to its new pose.
        RecordingKit().SetGlobalPose(body.GetActor(), KitPose{KitQuat{}, KitVec3{4.0f, 0.0f, 0.0f}});
        return body;
    }
    // MovingBody must have run first, since it sets the box that is read here. Fixed time is left
    // alone, so calls can go forwards or backwards in any order.
    Vector3f InterpolatedAt(double frameTime)
    {
        TestClock::frameTime = frameTime;
        m_Manager->Interpolate();
        return TransformOf(*m_Box).GetPosition();
    }
    GameObject* m_Box = nullptr;
};

TEST_F(PhysicsInterpolation, InterpolateBlendsBetweenTheLastTwoStepsWithTClamped)
{
    MovingBody(kInterpolate);
    // The blend factor is (frame time - 1.0) / 0.02, applied to the way from 0 to 4. So 1.005
    // gives 0.25 and x = 1, and 1.01 gives 0.5 and x = 2. At 0.9 the factor is -5 and is held at
    // 0, and at 1.5 it is 25 and is held at 1.
    const struct { double frameTime; float x; } cases[] = {{1.005, 1.0f}, {1.01, 2.0f}, {0.9, 0.0f}, {1.5, 4.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(InterpolatedAt(c.frameTime).x, c.x, 1e-4f) << c.frameTime;
}

TEST_F(PhysicsInterpolation, ExtrapolateMovesAlongTheVelocitiesWithoutClamping)
{
    Rigidbody& body = MovingBody(kExtrapolate);
    body.SetVelocity(Vector3f(2.0f, 0.0f, 0.0f));
    body.SetAngularVelocity(Vector3f(0.0f, 3.14159265f, 0.0f));
    // Starts from the newest pose, not the previous one: 4 + 2 * 0.5 = 5. Half a second is 25
    // fixed steps ahead, so a clamped factor couldn't reach this value.
    EXPECT_NEAR(InterpolatedAt(1.5).x, 5.0f, 1e-4f);
    // Half a second at pi rad/s: a quarter turn about Y.
    const Quaternionf rotation = TransformOf(*body.GetGameObject()).GetRotation();
    // A quaternion holds the half angle: for 90 degrees about Y, both y and w are the sine and
    // cosine of 45 degrees, about 0.7071.
    EXPECT_NEAR(rotation.y, std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(rotation.w, std::sqrt(0.5f), 1e-4f);
    // Before the fixed time: backwards along the velocity.
    EXPECT_NEAR(InterpolatedAt(0.5).x, 3.0f, 1e-4f);
}

TEST_F(PhysicsInterpolation, TeleportedBodiesWaitForTheNextFixedStep)
{
    Rigidbody& body = MovingBody(kInterpolate);
    // Blending across a teleport would sweep the box through the space between the old and new
    // places, so Interpolate must leave the transform alone until a step has given it a new
    // starting pose.
    body.SetPosition(Vector3f(0.0f, 9.0f, 0.0f));
    const Vector3f before = TransformOf(*body.GetGameObject()).GetPosition();
    EXPECT_EQ(InterpolatedAt(1.01), before);
    RecordingKit().SetGlobalPose(body.GetActor(), KitPose{KitQuat{}, KitVec3{4.0f, 0.0f, 0.0f}});
    // This step takes x = 4 as the new starting pose. The clock isn't advanced, so 1.01 is again
    // half a step, and halfway from 4 to 8 is 6.
    m_Manager->FixedStep();
    RecordingKit().SetGlobalPose(body.GetActor(), KitPose{KitQuat{}, KitVec3{8.0f, 0.0f, 0.0f}});
    EXPECT_NEAR(InterpolatedAt(1.01).x, 6.0f, 1e-4f);
}

TEST_F(PhysicsInterpolation, TimesAreSubtractedInDoubleAfterADayOfPlay)
{
    MovingBody(kInterpolate);
    // Only the clock jumps and no step is run, so the two poses are still 0 and 4. Floats of this
    // size lie 1/128 second apart, so a difference taken in float couldn't come to 0.005.
    TestClock::fixedTime = 86400.0;
    // Both times round to the same float: only the double difference gives a quarter step.
    EXPECT_NEAR(InterpolatedAt(86400.005).x, 1.0f, 1e-3f);
}

TEST_F(PhysicsInterpolation, SleepingBodiesAreNeitherResetNorInterpolated)
{
    Rigidbody& body = MovingBody(kInterpolate);
    Transform& transform = TransformOf(*body.GetGameObject());
    RecordingKit().SetSleeping(body.GetActor(), true);
    // Resetting moves an awake body's transform to its kit pose at x = 4. The sleeping one must
    // stay at 0, where the earlier step left it.
    m_Manager->ResetInterpolatedTransforms();
    EXPECT_EQ(transform.GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    // An awake body would be at x = 2 for this frame time.
    EXPECT_EQ(InterpolatedAt(1.01), Vector3f(0.0f, 0.0f, 0.0f));
    RecordingKit().SetSleeping(body.GetActor(), false);
    m_Manager->ResetInterpolatedTransforms();
    EXPECT_EQ(transform.GetPosition(), Vector3f(4.0f, 0.0f, 0.0f));
}

TEST_F(PhysicsWorld, AnEmptySceneIsRebuiltWithItsMaterials)
{
    PhysicMaterial& ice = MakeMaterial("Ice");
    ice.SetDynamicFriction(0.05f);
    GameObject& wall = Make("Wall");
    BoxCollider& box = Add<BoxCollider>(wall);
    const KitScene before = GetMainScene();
    // The enabled collider still has its shape in the scene, so this call must leave the scene as
    // it is.
    m_Manager->RecreateSceneIfEmpty();
    EXPECT_EQ(GetMainScene(), before);

    // Disabling the collider is enough to empty the scene. The game object and the component stay.
    box.SetEnabled(false);
    RecordingKit().ClearCalls();
    m_Manager->RecreateSceneIfEmpty();
    const KitScene after = GetMainScene();
    EXPECT_NE(after, before);
    EXPECT_TRUE(ice.HasKitMaterial());
    KitMaterialDesc desc;
    // The index is asked for again after the rebuild, because the material was created anew and
    // its earlier index belongs to the released scene.
    ASSERT_TRUE(RecordingKit().GetMaterialDesc(after, UInt16(ice.GetMaterialIndex()), desc));
    EXPECT_EQ(desc.dynamicFriction, 0.05f);
    const std::vector<std::string> order = CallsOf({"ReleaseMaterial", "ReleaseScene", "CreateScene", "CreateMaterial", "SetUserTriggerReport"});
    // The checks below index up to order[7], so a shorter list has to end the test here.
    ASSERT_GE(order.size(), 8u);
    // The material is released and the trigger report detached while the old scene still exists.
    // The scene itself goes next, and only then is the new one created.
    EXPECT_EQ(order[0].rfind("ReleaseMaterial(" + Scene(before), 0), 0u);
    EXPECT_EQ(order[1].rfind("SetUserTriggerReport(" + Scene(before) + ", 0)", 0), 0u);
    EXPECT_EQ(order[2], "ReleaseScene(" + Scene(before) + ")");
    EXPECT_EQ(order[3].rfind("CreateScene(", 0), 0u);
    // The scene's two own materials, then the saved one.
    EXPECT_EQ(order[4].rfind("CreateMaterial(" + Scene(after), 0), 0u);
    EXPECT_EQ(order[5].rfind("CreateMaterial(" + Scene(after), 0), 0u);
    // The report is attached again, shown by the final 1, after the scene's own materials and
    // before the saved one returns with its friction of 0.05.
    EXPECT_EQ(order[6], "SetUserTriggerReport(" + Scene(after) + ", 1)");
    EXPECT_EQ(order[7].rfind("CreateMaterial(" + Scene(after) + ", {dynamic 0.05 ", 0), 0u);
    // The holding scene survives.
    EXPECT_EQ(RecordingKit().CallsStartingWith("CreateScene").size(), 1u);
}
} // namespace
