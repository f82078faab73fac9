// Rigid bodies and constant forces over the recording kit: the actor they make, the values they
// hand on, the shapes they gather and give back, and the rules of forces and kinematic moves.

#include "Tests/Dynamics/PhysicsTestSupport.h"

#include "Runtime/Dynamics/RaycastHit.h"
#include "Tests/Serialize/LogRecorder.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The tests read the recording kit in two ways: as a log of calls, compared as text, and as state,
// through getters such as GetGlobalPose. SetUp clears the log after the base fixture has run, so
// that set-up calls do not count.
class Rigidbodies : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        EnsurePhysicsClasses(TestKit::Recording);
        PhysicsFixture::SetUp();
        RecordingKit().ClearCalls();
    }
    // Writes a handle the way the kit writes it in its log, so that expected calls can be put
    // together as text.
    static std::string Handle(const KitHandle& handle) { return "#" + std::to_string(handle.index); }
};

// The actor is created when the component is added, with position and settings already in the
// creation call.
TEST_F(Rigidbodies, TheActorStartsFromTheFieldsAtTheTransform)
{
    GameObject& gameObject = Make("Box", nullptr, Vector3f(0, 3, 0));
    // Has to come before the body is added: the actor takes the manager's iteration count when it
    // is created, and the expected text shows this 11.
    m_Manager->SetSolverIterationCount(11);
    Rigidbody& body = Add<Rigidbody>(gameObject);
    const std::vector<std::string> created = RecordingKit().CallsStartingWith("CreateActor");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_NE(created[0].find("body {mass 1 inertia (1, 1, 1)"), std::string::npos) << created[0];
    EXPECT_NE(created[0].find("damping 0 0.05 iterations 11 flags 0"), std::string::npos) << created[0];
    EXPECT_EQ(RecordingKit().GetScene(body.GetActor()), GetMainScene());
    EXPECT_EQ(RecordingKit().GetUserData(body.GetActor()), &body);
    EXPECT_EQ(RecordingKit().GetGlobalPose(body.GetActor()).position, (KitVec3{0, 3, 0}));
}

// The freeze bits are 2 to 64, together 126, and anything else is dropped. So 0xFFFF is stored as
// 126, 2 | 16 stays 18, and 129 = 128 + 1 leaves 0.
TEST_F(Rigidbodies, ConstraintsKeepOnlyTheFreezeBits)
{
    Rigidbody& body = Add<Rigidbody>(Make("Box"));
    const struct { int given, stored; } cases[] = {{1, 0}, {0xFFFF, 126}, {2 | 16, 18}, {129, 0}};
    for (const auto& c : cases)
    {
        body.SetConstraints(c.given);
        EXPECT_EQ(body.GetConstraints(), c.stored) << c.given;
    }
    body.SetConstraints(kFreezePositionX | kFreezePositionZ | kFreezeRotationY);
    // Freezing the rotation sets all rotation bits and leaves the position bits alone.
    body.SetFreezeRotation(true);
    EXPECT_EQ(body.GetConstraints(), kFreezePositionX | kFreezePositionZ | kFreezeRotation);
    EXPECT_TRUE(body.GetFreezeRotation());
    // Clears all rotation bits, also the kFreezeRotationY that was set on its own before; the
    // earlier choice is not remembered.
    body.SetFreezeRotation(false);
    EXPECT_EQ(body.GetConstraints(), kFreezePositionX | kFreezePositionZ);
}

// Masses of a file that the kit cannot take: too small ones silently become the smallest; too
// large ones, which the script setter refuses, become the largest with one error naming the body.
TEST_F(Rigidbodies, UnusableMassesBecomeTheSmallestOrTheLargestMass)
{
    Rigidbody& body = Add<Rigidbody>(Make("Box"));
    const float infinity = std::numeric_limits<float>::infinity();
    const struct { float given, kept; const char* error; } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 1e-7f, nullptr}, {0.0f, 1e-7f, nullptr}, {-3.0f, 1e-7f, nullptr},
        {1e-7f, 1e-7f, nullptr}, {2e-7f, 2e-7f, nullptr}, {5.0f, 5.0f, nullptr}, {1e6f, 1e6f, nullptr},
        {2e6f, 1e6f, "2e+06"}, {infinity, 1e6f, "inf"}};
    for (const auto& c : cases)
    {
        // The mass is patched into the serialized bytes and read back, because this is about
        // values from a file, which do not pass through the setter.
        std::vector<UInt8> bytes = Write(body);
        // m_Mass follows the game-object reference (file ID, path ID) in the stream.
        std::memcpy(bytes.data() + 8, &c.given, sizeof(float));
        Read(body, bytes);
        // Created after the read, so it holds only what CheckConsistency logs.
        LogRecorder log;
        body.CheckConsistency();
        // Both limits are themselves allowed: 1e-7 and 1e6 are kept as they are and without an
        // error.
        EXPECT_EQ(body.GetAuthoredMass(), c.kept) << c.given;
        // Stays empty where no error is expected, and the comparison then proves that nothing was
        // logged.
        std::vector<std::string> errors;
        if (c.error != nullptr)
            errors.push_back(std::string("Rigidbody of \"Box\": a mass of ") + c.error +
                             " is above 1e+06, the most whose contacts with static colliders hold (a heavier body falls through "
                             "them); the body gets a mass of 1e+06.");
        EXPECT_EQ(log.Messages(), errors) << c.given;
    }
}

// The body sits at the origin and the full force is 10. A radius of zero means no fall-off. At
// distance 100 a radius of 200 leaves 1 - 100 / 200 = 0.5 of it, which is 5, and a radius of 50
// leaves nothing, though the call is still made. The upwards value lowers the centre of the
// explosion: (-3, 0, 0) with 4 becomes (-3, -4, 0), so the push points along (3, 4, 0) / 5 and
// gives (6, 8, 0).
TEST_F(Rigidbodies, ExplosionForceFallsOffWithDistanceUnlessTheRadiusIsZero)
{
    Rigidbody& body = Add<Rigidbody>(Make("Box"));
    const struct { float radius; Vector3f at; float upwards; const char* force; } cases[] = {
        {0.0f, Vector3f(0, -100, 0), 0.0f, "(0, 10, 0), (0, 0, 0)"},
        {200.0f, Vector3f(0, -100, 0), 0.0f, "(0, 5, 0), (0, 0, 0)"},
        {50.0f, Vector3f(0, -100, 0), 0.0f, "(0, 0, 0), (0, 0, 0)"},
        // At the body's closest point: straight up, full force.
        {5.0f, Vector3f(0, 0, 0), 0.0f, "(0, 10, 0), (0, 0, 0)"},
        {0.0f, Vector3f(-3, 0, 0), 4.0f, "(6, 8, 0), (0, 0, 0)"},
    };
    for (const auto& c : cases)
    {
        RecordingKit().ClearCalls();
        body.AddExplosionForce(10.0f, c.at, c.radius, c.upwards, kKitImpulse);
        EXPECT_EQ(RecordingKit().CallsStartingWith("AddForceAtPos"),
                  std::vector<std::string>{"AddForceAtPos(" + Handle(body.GetActor()) + ", " + c.force + ", 1, 1)"})
            << c.radius;
    }
}

// A constant force makes all four kit calls in each update, also for vectors that are zero. On a
// kinematic body neither the component nor a direct call such as AddTorque reaches the kit.
TEST_F(Rigidbodies, KinematicBodiesTakeNoForcesAndConstantForcesWakeTheOthersEveryStep)
{
    GameObject& pushed = Make("Pushed");
    Rigidbody& body = Add<Rigidbody>(pushed);
    ConstantForce& force = Add<ConstantForce>(pushed);
    force.m_RelativeForce = Vector3f(0, 0, 2);
    const std::string actor = Handle(body.GetActor());
    for (int step = 0; step < 2; ++step)
    {
        // Two identical rounds show that the force is applied anew in each step and not just when
        // it changes.
        RecordingKit().ClearCalls();
        force.FixedUpdate();
        EXPECT_EQ(RecordingKit().Calls(), (std::vector<std::string>{"AddForce(" + actor + ", (0, 0, 0), 0, 1)",
                                                                     "AddLocalForce(" + actor + ", (0, 0, 2), 0, 1)",
                                                                     "AddTorque(" + actor + ", (0, 0, 0), 0, 1)",
                                                                     "AddLocalTorque(" + actor + ", (0, 0, 0), 0, 1)"}));
    }
    body.SetIsKinematic(true);
    RecordingKit().ClearCalls();
    force.FixedUpdate();
    body.AddForce(Vector3f(1, 0, 0));
    body.AddTorque(Vector3f(1, 0, 0));
    body.AddForceAtPosition(Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    EXPECT_TRUE(RecordingKit().Calls().empty());
}

// The component is in the manager's update list exactly while it is enabled and its game object is
// active. The cases run one after another on the same objects, so the last one also shows that it
// comes back after having left the list.
TEST_F(Rigidbodies, ConstantForcesRunInTheFixedUpdateWhileEnabledAndActive)
{
    FixedBehaviourManager& fixed = GetFixedBehaviourManager();
    // Compared as a difference, since the manager may already hold other behaviours.
    const int before = fixed.GetBehaviourCount();
    GameObject& pushed = Make("Pushed");
    Rigidbody& body = Add<Rigidbody>(pushed);
    ConstantForce& force = Add<ConstantForce>(pushed);
    force.m_Force = Vector3f(0, 1, 0);
    EXPECT_TRUE(force.GetFixedUpdateNode().IsInList());
    EXPECT_EQ(fixed.GetBehaviourCount(), before + 1);
    const std::string push = "AddForce(" + Handle(body.GetActor()) + ", (0, 1, 0), 0, 1)";
    const struct { bool enabled; bool active; size_t pushes; } cases[] = {{true, true, 1}, {false, true, 0}, {true, false, 0}, {true, true, 1}};
    for (const auto& c : cases)
    {
        force.SetEnabled(c.enabled);
        if (c.active)
            pushed.Activate();
        else
            pushed.Deactivate();
        // Switching the component or the game object can log calls of its own; only those of the
        // update below should count.
        RecordingKit().ClearCalls();
        fixed.Update();
        // The opening bracket belongs to the prefix: without it AddForceAtPos would be counted
        // too.
        EXPECT_EQ(RecordingKit().CallsStartingWith("AddForce(").size(), c.pushes) << c.enabled << c.active;
        EXPECT_EQ(force.GetFixedUpdateNode().IsInList(), c.pushes == 1);
    }
    // Removing the component while it is in the list has to take it out, or the manager would keep
    // a pointer to a destroyed behaviour.
    Remove(force);
    EXPECT_EQ(fixed.GetBehaviourCount(), before);
}

// The colliders exist before the body does. Adding the body collects the shape of its own game
// object and that of the child; removing it gives both back as static colliders.
TEST_F(Rigidbodies, RemovingTheBodyTurnsItsCollidersStaticAndAddingOneGathersThem)
{
    GameObject& root = Make("Root");
    BoxCollider& own = Add<BoxCollider>(root);
    GameObject& child = Make("Child", &TransformOf(root), Vector3f(0, 2, 0));
    SphereCollider& below = Add<SphereCollider>(child);
    EXPECT_EQ(own.GetAttachedRigidbody(), nullptr);

    RecordingKit().ClearCalls();
    Rigidbody& body = Add<Rigidbody>(root);
    EXPECT_EQ(own.GetAttachedRigidbody(), &body);
    EXPECT_EQ(below.GetAttachedRigidbody(), &body);
    EXPECT_EQ(RecordingKit().GetShapeCount(body.GetActor()), 2u);
    // The child's shape keeps its place relative to the root, where the child sits 2 above it.
    EXPECT_EQ(RecordingKit().GetLocalPose(below.GetShape()).position, (KitVec3{0, 2, 0}));
    // The mass distribution followed each shape as it arrived, keeping the total mass.
    EXPECT_GE(RecordingKit().CallsStartingWith("UpdateMassFromShapes(" + Handle(body.GetActor()) + ", 0, 1)").size(), 2u);

    // The handle is copied out because Remove destroys the body, and it is needed afterwards to
    // show that the shape has moved to another actor.
    const KitActor actor = body.GetActor();
    Remove(body);
    EXPECT_EQ(own.GetAttachedRigidbody(), nullptr);
    EXPECT_EQ(below.GetAttachedRigidbody(), nullptr);
    EXPECT_FALSE(own.GetShape().IsNull());
    EXPECT_FALSE(below.GetShape().IsNull());
    EXPECT_NE(RecordingKit().GetActor(own.GetShape()), actor);
    // The child's collider stays where it was in the world after the change of actor.
    EXPECT_EQ(RecordingKit().GetGlobalPose(below.GetShape()).position, (KitVec3{0, 2, 0}));
}

// An inactive body keeps its actor, which waits in another scene, while its collider gives up the
// shape. The velocity can be read in the meantime and is still there after activation.
TEST_F(Rigidbodies, DeactivationParksTheActorInTheHoldingScene)
{
    GameObject& gameObject = Make("Box");
    Rigidbody& body = Add<Rigidbody>(gameObject);
    BoxCollider& box = Add<BoxCollider>(gameObject);
    body.SetVelocity(Vector3f(0, 0, 3));
    gameObject.Deactivate();
    EXPECT_EQ(RecordingKit().GetScene(body.GetActor()), GetHoldingScene());
    EXPECT_TRUE(box.GetShape().IsNull());
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 0, 3));
    gameObject.Activate();
    EXPECT_EQ(RecordingKit().GetScene(body.GetActor()), GetMainScene());
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 0, 3));
    // Activation makes the link between collider and body again, without either component being
    // added anew.
    EXPECT_EQ(box.GetAttachedRigidbody(), &body);
}

// With only a trigger there is no solid shape to derive a mass distribution from, so SetMass sends
// a centre at the origin and an inertia of (1, 1, 1) along with the mass.
TEST_F(Rigidbodies, TriggerOnlyBodiesGetTheFixedMassFrame)
{
    GameObject& gameObject = Make("Box");
    Rigidbody& body = Add<Rigidbody>(gameObject);
    BoxCollider& box = Add<BoxCollider>(gameObject);
    box.SetIsTrigger(true);
    RecordingKit().ClearCalls();
    body.SetMass(3.0f);
    const std::string actor = Handle(body.GetActor());
    EXPECT_EQ(RecordingKit().Calls(), (std::vector<std::string>{"SetMass(" + actor + ", 3)", "SetCMassOffsetLocalPosition(" + actor + ", (0, 0, 0))",
                                                                 "SetMassSpaceInertiaTensor(" + actor + ", (1, 1, 1))"}));
    // A script's centre of mass ends the automatic distribution.
    box.SetIsTrigger(false);
    // After this a new mass is sent alone. Without the call, the solid box would have its
    // distribution worked out again, which would overwrite the centre the script chose.
    body.SetCenterOfMass(Vector3f(0, 1, 0));
    RecordingKit().ClearCalls();
    body.SetMass(4.0f);
    EXPECT_EQ(RecordingKit().Calls(), std::vector<std::string>{"SetMass(" + actor + ", 4)"});
}

// A kinematic body moved through its transform gets its pose from there, so the step must not copy
// the actor's pose back. MovePosition turns this round: the body leads again and the transform
// follows the step.
TEST_F(Rigidbodies, KinematicBodiesMovedByTheirTransformAreNotWrittenBack)
{
    GameObject& gameObject = Make("Lift");
    Rigidbody& body = Add<Rigidbody>(gameObject);
    body.SetIsKinematic(true);
    RecordingKit().ClearCalls();
    TransformOf(gameObject).SetPosition(Vector3f(0, 2, 0));
    const std::string actor = Handle(body.GetActor());
    // The actor is both placed at the new position and given it as its kinematic target.
    EXPECT_EQ(RecordingKit().Calls(), (std::vector<std::string>{"SetGlobalPosition(" + actor + ", (0, 2, 0))",
                                                                 "MoveGlobalPosition(" + actor + ", (0, 2, 0))"}));
    EXPECT_TRUE(body.GetKinematicTargetFromTransform());
    // Puts the actor somewhere other than the transform; if the step wrote back, the transform
    // would show 5 in place of 2.
    RecordingKit().SetGlobalPose(body.GetActor(), KitPose{KitQuat{}, KitVec3{0, 5, 0}});
    m_Manager->FixedStep();
    EXPECT_EQ(TransformOf(gameObject).GetPosition(), Vector3f(0, 2, 0));
    body.MovePosition(Vector3f(0, 5, 0));
    // MovePosition has to clear the flag, since the write-back in the next step depends on it.
    EXPECT_FALSE(body.GetKinematicTargetFromTransform());
    m_Manager->FixedStep();
    EXPECT_EQ(TransformOf(gameObject).GetPosition(), Vector3f(0, 5, 0));
}

// When the step writes a parent's pose to its transform, a child transform moves along. A sleeping
// child body has to be carried with it, while an awake one has its own result from the step, which
// must win.
TEST_F(Rigidbodies, AwakeChildBodiesIgnoreTheirParentsWriteBackButSleepingOnesFollow)
{
    GameObject& parent = Make("Parent");
    Rigidbody& parentBody = Add<Rigidbody>(parent);
    GameObject& child = Make("Child", &TransformOf(parent), Vector3f(1, 0, 0));
    Rigidbody& childBody = Add<Rigidbody>(child);
    RecordingKit().SetGlobalPose(parentBody.GetActor(), KitPose{KitQuat{}, KitVec3{0, 4, 0}});
    RecordingKit().SetSleeping(childBody.GetActor(), true);
    m_Manager->FixedStep();
    // The child sits at (1, 0, 0) relative to the parent, which is now at (0, 4, 0), so the
    // sleeping actor is moved to (1, 4, 0).
    EXPECT_EQ(RecordingKit().GetGlobalPose(childBody.GetActor()).position, (KitVec3{1, 4, 0}));

    RecordingKit().SetSleeping(childBody.GetActor(), false);
    // A pose of its own for the awake child. Following the parent to (0, 8, 0) would put it at (1,
    // 8, 0), so the two outcomes cannot be confused.
    RecordingKit().SetGlobalPose(childBody.GetActor(), KitPose{KitQuat{}, KitVec3{7, 0, 0}});
    RecordingKit().SetGlobalPose(parentBody.GetActor(), KitPose{KitQuat{}, KitVec3{0, 8, 0}});
    RecordingKit().ClearCalls();
    m_Manager->FixedStep();
    EXPECT_TRUE(RecordingKit().CallsStartingWith("SetGlobalPose(" + Handle(childBody.GetActor())).empty());
    EXPECT_EQ(TransformOf(child).GetPosition(), Vector3f(7, 0, 0));
}

// A pose the step could not keep finite never reaches the transform: the body goes back to where
// its transform is, at rest, with one error. (The recording kit takes any orientation.)
TEST_F(Rigidbodies, APoseThatIsNotFiniteIsNotWrittenBack)
{
    GameObject& gameObject = Make("Flung", nullptr, Vector3f(0, 3, 0));
    Rigidbody& body = Add<Rigidbody>(gameObject);
    // An ordinary step first, so that the transform's last good position (0, 4, 0) differs from
    // the (0, 3, 0) it was made with, and the check tells which of the two the body returns to.
    RecordingKit().SetGlobalPose(body.GetActor(), KitPose{KitQuat{}, KitVec3{0, 4, 0}});
    m_Manager->FixedStep();
    ASSERT_EQ(TransformOf(gameObject).GetPosition(), Vector3f(0, 4, 0));
    RecordingKit().SetGlobalOrientation(body.GetActor(), KitQuat{std::numeric_limits<float>::quiet_NaN(), 0, 0, 1});
    // The position by itself is finite. It must still be refused, because one bad component
    // rejects the whole pose: the transform stays at 4 and does not go to 5.
    RecordingKit().SetGlobalPosition(body.GetActor(), KitVec3{0, 5, 0});
    RecordingKit().SetLinearVelocity(body.GetActor(), KitVec3{0, 1, 0});
    // Starts here so that exactly one entry, from the step below, is counted.
    ConsoleCapture console;
    m_Manager->FixedStep();
    EXPECT_EQ(console.EntryCount(), 1) << console.Text();
    EXPECT_EQ(TransformOf(gameObject).GetPosition(), Vector3f(0, 4, 0));
    EXPECT_EQ(TransformOf(gameObject).GetRotation(), Quaternionf::identity);
    const KitPose pose = RecordingKit().GetGlobalPose(body.GetActor());
    EXPECT_EQ(pose.position, (KitVec3{0, 4, 0}));
    // NaN is unequal to everything, so this fails if the bad orientation is still on the actor.
    EXPECT_EQ(pose.rotation.x, 0.0f);
    EXPECT_EQ(RecordingKit().GetLinearVelocity(body.GetActor()), (KitVec3{0, 0, 0}));
}

// The kit takes the sweep as a motion vector, direction times distance, and an infinite distance
// cannot be multiplied out: 0 times infinity is NaN. It is cut to 1e+06, which gives (0, -1e+06,
// 0).
TEST_F(Rigidbodies, SweepsReachAMillionMetresWhenInfinite)
{
    Rigidbody& body = Add<Rigidbody>(Make("Box"));
    Add<BoxCollider>(*body.GetGameObject());
    RaycastHit hit;
    RecordingKit().ClearCalls();
    EXPECT_FALSE(body.SweepTest(Vector3f(0, -1, 0), std::numeric_limits<float>::infinity(), hit));
    EXPECT_EQ(RecordingKit().CallsStartingWith("LinearSweep"),
              std::vector<std::string>{"LinearSweep(" + Handle(body.GetActor()) + ", (0, -1e+06, 0), 3, 1)"});
}
} // namespace
