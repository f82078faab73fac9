// The SDK, stepping and bodies of the kit over Bullet.

#include "Platform/PhysicsKit/KitValidation.h"
#include "Tests/PhysicsKit/KitTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
class CountingAllocator : public KitAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        if (failing)
            return nullptr;
        ++live;
        ++total;
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    void Free(void* memory) override
    {
        --live;
        std::free(memory);
    }
    bool failing = false;
    long live = 0;
    long total = 0;
};

TEST(PhysicsKitSdk, CreationFailsForWrongVersionSecondKitAndEmptyAllocator)
{
    CountingErrorStream errors;
    KitSdkDesc desc;
    desc.errorStream = &errors;
    desc.version = 0x02070000;
    EXPECT_FALSE(CreateBulletPhysicsKit(desc));

    desc.version = kPhysicsKitVersion;
    auto first = CreateBulletPhysicsKit(desc);
    ASSERT_TRUE(first);
    EXPECT_FALSE(CreateBulletPhysicsKit(desc));
    EXPECT_FALSE(CreateBulletPhysicsKit(desc));  // the refused kit left the first one's hooks alone
    first.reset();

    CountingAllocator allocator;
    allocator.failing = true;
    desc.allocator = &allocator;
    EXPECT_FALSE(CreateBulletPhysicsKit(desc));
    ASSERT_EQ(errors.codes.size(), 4u);
    EXPECT_EQ(errors.codes[3], kKitErrorOutOfMemory);
    EXPECT_TRUE(CreateBulletPhysicsKit(KitSdkDesc()));
}

TEST(PhysicsKitSdk, EveryLibraryAllocationGoesThroughTheAllocatorAndIsReturned)
{
    CountingAllocator allocator;
    {
        KitSdkDesc desc;
        desc.allocator = &allocator;
        auto kit = CreateBulletPhysicsKit(desc);
        ASSERT_TRUE(kit);
        const KitScene scene = kit->CreateScene(KitSceneDesc());
        KitBodyDesc body;
        KitActorDesc actor;
        actor.body = &body;
        actor.density = 1.0f;
        actor.shapes.push_back(BoxShape(0.5f, 0.5f, 0.5f));
        ASSERT_FALSE(kit->CreateActor(scene, actor).IsNull());
        kit->Simulate(scene, 0.02f);
        kit->FetchResults(scene, true);
        EXPECT_GT(allocator.live, 0);
    }
    EXPECT_GT(allocator.total, 10);
    EXPECT_EQ(allocator.live, 0);
}

using PhysicsKitBodies = KitTest;

TEST_F(PhysicsKitBodies, ParametersKeepTheirValuesAndRefuseUnknownNumbers)
{
    const struct { int parameter; float value; } cases[] = {
        {kKitParamSkinWidth, 0.01f}, {kKitParamDefaultSleepLinVelSquared, 0.25f}, {kKitParamDefaultSleepAngVelSquared, 0.36f},
        {kKitParamBounceThreshold, -2.0f}, {kKitParamMaxAngularVelocity, 9.0f}, {kKitParamContinuousCD, 1.0f},
        {kKitParamCCDEpsilon, 0.02f}, {98, 0.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(kit->SetParameter(c.parameter, c.value));
        EXPECT_EQ(kit->GetParameter(c.parameter), c.value) << c.parameter;
    }
    EXPECT_FALSE(kit->SetParameter(-1, 1.0f));
    EXPECT_FALSE(kit->SetParameter(kKitParameterCount, 1.0f));
    EXPECT_FALSE(kit->SetParameter(kKitParamSkinWidth, NAN));
    EXPECT_EQ(kit->GetParameter(kKitParamSkinWidth), 0.01f);
    EXPECT_EQ(errors.codes.size(), 3u);

    // New bodies take the default sleep speeds (stored squared) and the angular speed limit.
    const KitActor box = Dynamic(At(0, 5, 0), BoxShape(0.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(kit->GetSleepLinearVelocity(box), 0.5f);
    EXPECT_FLOAT_EQ(kit->GetSleepAngularVelocity(box), 0.6f);
    EXPECT_FLOAT_EQ(kit->GetMaxAngularVelocity(box), 9.0f);

    // A default limit below 0 holds a new body's spin at 0; it turned the spin the other way.
    EXPECT_TRUE(kit->SetParameter(kKitParamMaxAngularVelocity, -1.0f));
    const KitActor spun = Dynamic(At(3, 5, 0), BoxShape(0.5f, 0.5f, 0.5f));
    kit->SetAngularVelocity(spun, KitVec3{0, 50, 0});
    Step(1);
    EXPECT_FLOAT_EQ(kit->GetAngularVelocity(spun).y, 0.0f);
}

TEST_F(PhysicsKitBodies, SimulateAdvancesExactlyTheTimeGivenInOneStep)
{
    const KitActor ball = Dynamic(At(0, 10, 0), SphereShape(0.5f));
    EXPECT_FALSE(kit->FetchResults(scene, true));
    ASSERT_TRUE(kit->Simulate(scene, 0.5f));
    EXPECT_FALSE(kit->Simulate(scene, 0.5f));
    EXPECT_EQ(kit->GetGlobalPose(ball).position.y, 10.0f);  // nothing moves before the fetch
    ASSERT_TRUE(kit->FetchResults(scene, true));
    // One semi-implicit step of 0.5 s: v = g t, y = y0 + v t (sub-steps would give other values).
    EXPECT_NEAR(kit->GetLinearVelocity(ball).y, -4.905f, 1e-4f);
    EXPECT_NEAR(kit->GetGlobalPose(ball).position.y, 10.0f - 2.4525f, 1e-4f);
    Step(1, 0.0f);
    EXPECT_NEAR(kit->GetGlobalPose(ball).position.y, 10.0f - 2.4525f, 1e-4f);
}

TEST_F(PhysicsKitBodies, BoxFallsOntoStaticBoxComesToRestAndSleeps)
{
    Static(At(0, 0, 0), BoxShape(5, 0.5f, 5));
    const KitActor box = Dynamic(At(0, 3, 0), BoxShape(0.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(kit->GetMass(box), 1.0f);
    Step(50);
    EXPECT_FALSE(kit->IsSleeping(box));
    Step(250);
    const KitPose pose = kit->GetGlobalPose(box);
    EXPECT_NEAR(pose.position.y, 1.0f, 0.04f);
    EXPECT_NEAR(pose.position.x, 0.0f, 1e-3f);
    EXPECT_TRUE(kit->IsSleeping(box));
    kit->WakeUp(box, 0.4f);
    EXPECT_FALSE(kit->IsSleeping(box));
    kit->PutToSleep(box);
    EXPECT_TRUE(kit->IsSleeping(box));
}

// A body asleep while the gravity changes falls by the new one once woken, as the awake ones do;
// the change itself wakes nobody. One without gravity stays without.
TEST_F(PhysicsKitBodies, ABodyAsleepWhileTheGravityChangesFallsByTheNewOneOnceWoken)
{
    Ground();
    const KitActor asleep = Dynamic(At(0, 3, 0), SphereShape(0.5f));
    const KitActor weightless = Dynamic(At(4, 3, 0), SphereShape(0.5f), 1.0f, kKitBodyDisableGravity);
    kit->PutToSleep(asleep);
    kit->PutToSleep(weightless);
    kit->SetGravity(scene, KitVec3{0, 100, 0});
    Step(5);
    EXPECT_TRUE(kit->IsSleeping(asleep));
    EXPECT_FLOAT_EQ(kit->GetGlobalPose(asleep).position.y, 3.0f);
    kit->WakeUp(asleep, 0.4f);
    kit->WakeUp(weightless, 0.4f);
    Step(25);
    EXPECT_NEAR(kit->GetLinearVelocity(asleep).y, 50.0f, 0.5f);
    EXPECT_GT(kit->GetGlobalPose(asleep).position.y, 10.0f);
    EXPECT_FLOAT_EQ(kit->GetLinearVelocity(weightless).y, 0.0f);
    EXPECT_FLOAT_EQ(kit->GetGlobalPose(weightless).position.y, 3.0f);
}

// A body that would cross a million units in one step (Bullet takes it out of the simulation for
// good) stops with one error, and falls again once put back; said once a body.
TEST_F(PhysicsKitBodies, ABodyFlungTooFarInOneStepStopsAndMovesOn)
{
    Ground();
    for (float speed : {1e10f, 1e20f, 3e38f})
    {
        SCOPED_TRACE(speed);
        const KitActor ball = Dynamic(At(0, 3, 0), SphereShape(0.5f));
        errors.messages.clear();
        kit->SetLinearVelocity(ball, KitVec3{speed, 0, 0});
        Step(1);
        ASSERT_EQ(errors.messages.size(), 1u);
        EXPECT_EQ(errors.messages[0], "simulate: a body moved too far in one step; the body was stopped");
        EXPECT_FLOAT_EQ(kit->GetLinearVelocity(ball).x, 0.0f);
        kit->SetGlobalPose(ball, At(0, 3, 0));
        kit->SetLinearVelocity(ball, KitVec3{speed, 0, 0});
        Step(1);
        kit->SetGlobalPose(ball, At(0, 3, 0));
        Step(50);
        EXPECT_EQ(errors.messages.size(), 1u);
        EXPECT_NEAR(kit->GetGlobalPose(ball).position.y, 0.5f, 0.05f);
        EXPECT_NEAR(kit->GetGlobalPose(ball).position.x, 0.0f, 0.01f);
        kit->ReleaseActor(ball);
    }
}

// A kinematic body that stays where it is lets what rests on it fall asleep, also while it is
// placed and targeted where it is at every step (a transform written back); moved, it wakes what
// rests on it and carries it, and placed away it lets it fall.
TEST_F(PhysicsKitBodies, ABoxOnAStillKinematicBodySleepsAndWakesWhenItMoves)
{
    const KitActor platform = Dynamic(At(0, 0, 0), BoxShape(3, 0.5f, 3), 1.0f, kKitBodyKinematic);
    const KitActor box = Dynamic(At(0, 1, 0), BoxShape(0.5f, 0.5f, 0.5f));
    for (int i = 0; i < 100; ++i)
    {
        kit->SetGlobalPosition(platform, KitVec3{0, 0, 0});
        kit->MoveGlobalPosition(platform, KitVec3{0, 0, 0});
        Step(1);
    }
    EXPECT_TRUE(kit->IsSleeping(box));
    for (int i = 1; i <= 50; ++i)
    {
        kit->MoveGlobalPosition(platform, KitVec3{0.01f * float(i), 0, 0});
        Step(1);
    }
    EXPECT_FALSE(kit->IsSleeping(box));
    EXPECT_NEAR(kit->GetGlobalPose(box).position.x, 0.5f, 0.05f);
    Step(100);
    EXPECT_TRUE(kit->IsSleeping(box));
    kit->SetGlobalPosition(platform, KitVec3{10, 0, 0});
    Step(20);
    EXPECT_LT(kit->GetGlobalPose(box).position.y, 0.5f);
}

// The one-look-up query of the write-back answers as the single queries do, for every kind of
// actor, and leaves what is not a body to them without reporting anything itself.
TEST_F(PhysicsKitBodies, AwakeBodyPoseAnswersAsTheSingleQueries)
{
    const KitActor falling = Dynamic(At(1, 5, 0), BoxShape(0.5f, 0.5f, 0.5f));
    KitShapeDesc offset = SphereShape(0.5f);
    offset.localPose = At(2, 0, 0);
    const KitActor shifted = Dynamic(At(0, 8, 0), offset);  // its mass frame lies 2 m along x
    kit->SetCMassOffsetLocalPose(shifted, KitPose{KitQuat{0, 0, 0.38268343f, 0.92387953f}, KitVec3{2, 0, 0}});
    kit->SetAngularVelocity(shifted, KitVec3{0, 1, 0});
    const KitActor moved = Dynamic(At(0, 3, 3), BoxShape(0.5f, 0.5f, 0.5f), 1.0f, kKitBodyKinematic);
    const KitActor sleeping = Dynamic(At(5, 3, 0), BoxShape(0.5f, 0.5f, 0.5f));
    const KitActor ground = Static(At(0, -10, 0), BoxShape(5, 0.5f, 5));
    const KitActor released = Dynamic(At(9, 3, 0), BoxShape(0.5f, 0.5f, 0.5f));
    kit->ReleaseActor(released);
    Step(5);
    kit->PutToSleep(sleeping);
    const size_t reported = errors.codes.size();

    const struct { KitActor actor; PhysicsKit::AwakeBodyState state; } cases[] = {
        {falling, PhysicsKit::kKitBodyAwake},       {shifted, PhysicsKit::kKitBodyAwake},
        {moved, PhysicsKit::kKitBodyAwakeKinematic}, {sleeping, PhysicsKit::kKitBodyAsleep},
        {ground, PhysicsKit::kKitBodyNotFound},     {released, PhysicsKit::kKitBodyNotFound},
        {KitActor(), PhysicsKit::kKitBodyNotFound},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        KitPose pose = At(-7, -7, -7);
        EXPECT_EQ(kit->GetAwakeBodyPose(cases[i].actor, pose), cases[i].state) << i;
        if (cases[i].state != PhysicsKit::kKitBodyAwake && cases[i].state != PhysicsKit::kKitBodyAwakeKinematic)
        {
            EXPECT_EQ(pose.position.x, -7.0f) << i;  // untouched
            continue;
        }
        const KitPose single = kit->GetGlobalPose(cases[i].actor);
        EXPECT_EQ(pose.position.x, single.position.x) << i;
        EXPECT_EQ(pose.position.y, single.position.y) << i;
        EXPECT_EQ(pose.position.z, single.position.z) << i;
        EXPECT_EQ(pose.rotation.x, single.rotation.x) << i;
        EXPECT_EQ(pose.rotation.y, single.rotation.y) << i;
        EXPECT_EQ(pose.rotation.z, single.rotation.z) << i;
        EXPECT_EQ(pose.rotation.w, single.rotation.w) << i;
    }
    EXPECT_EQ(errors.codes.size(), reported);
}

// An actor's pose is its own whatever its body's mass frame, however that frame came: the answers
// come from the body's transform and the frame, which is only skipped while it is the identity.
TEST_F(PhysicsKitBodies, ActorPosesStayTheActorsWhereverTheMassFrameLies)
{
    const KitQuat turned{0, 0.38268343f, 0, 0.92387953f};
    const KitPose set{turned, KitVec3{1, 5, -2}};
    KitShapeDesc offset = SphereShape(0.5f);
    offset.localPose = At(2, 0, 0);
    const KitActor fromShapes = Dynamic(set, offset);
    KitBodyDesc given;
    given.mass = 2.0f;
    given.massSpaceInertia = KitVec3{1, 1, 1};
    given.massLocalPose = KitPose{turned, KitVec3{0, 3, 0}};
    KitActorDesc desc;
    desc.globalPose = set;
    desc.body = &given;
    desc.shapes.push_back(BoxShape(0.5f, 0.5f, 0.5f));
    const KitActor fromDesc = kit->CreateActor(scene, desc);
    const KitActor fixed = Static(set, offset);
    const KitActor moved = Dynamic(set, BoxShape(0.5f, 0.5f, 0.5f));
    kit->SetCMassOffsetLocalPose(moved, KitPose{turned, KitVec3{0, 0, 1}});
    const KitActor movedBack = Dynamic(set, offset);
    kit->SetCMassOffsetLocalPose(movedBack, KitPose{});
    const KitActor recomputed = Dynamic(set, offset);
    kit->SetCMassOffsetLocalPose(recomputed, KitPose{});
    ASSERT_TRUE(kit->UpdateMassFromShapes(recomputed, 1.0f, 0.0f));

    const struct { KitActor actor; const char* how; bool body; } cases[] = {
        {fromShapes, "mass from offset shapes", true}, {fromDesc, "mass frame given", true},
        {fixed, "static with an offset shape", false}, {moved, "frame moved off the origin", true},
        {movedBack, "frame moved back to the origin", true}, {recomputed, "frame recomputed from shapes", true},
    };
    for (const auto& c : cases)
    {
        ASSERT_FALSE(c.actor.IsNull()) << c.how;
        KitPose poses[2] = {kit->GetGlobalPose(c.actor), KitPose{}};
        if (c.body)
        {
            EXPECT_EQ(kit->GetAwakeBodyPose(c.actor, poses[1]), PhysicsKit::kKitBodyAwake) << c.how;
        }
        for (int i = 0; i < (c.body ? 2 : 1); ++i)
        {
            const KitPose& pose = poses[i];
            EXPECT_NEAR(pose.position.x, 1.0f, 1e-5f) << c.how << " " << i;
            EXPECT_NEAR(pose.position.y, 5.0f, 1e-5f) << c.how << " " << i;
            EXPECT_NEAR(pose.position.z, -2.0f, 1e-5f) << c.how << " " << i;
            EXPECT_NEAR(std::fabs(pose.rotation.y), turned.y, 1e-5f) << c.how << " " << i;
            EXPECT_NEAR(std::fabs(pose.rotation.w), turned.w, 1e-5f) << c.how << " " << i;
        }
    }
    EXPECT_TRUE(errors.codes.empty());
}

// The step reads the values a body was given after its creation, also once bodies made before it
// have gone.
TEST_F(PhysicsKitBodies, StepValuesSetAfterCreationReachTheStep)
{
    const KitActor first = Dynamic(At(0, 0, 0), SphereShape(0.5f), 1.0f, kKitBodyDisableGravity);
    const KitActor damped = Dynamic(At(3, 0, 0), SphereShape(0.5f), 1.0f, kKitBodyDisableGravity);
    const KitActor capped = Dynamic(At(6, 0, 0), SphereShape(0.5f), 1.0f, kKitBodyDisableGravity);
    const KitActor driven = Dynamic(At(9, 0, 0), SphereShape(0.5f), 1.0f, kKitBodyDisableGravity);
    kit->ReleaseActor(first);
    kit->SetAngularVelocity(damped, KitVec3{0, 0, 4});
    kit->SetAngularDamping(damped, 1.0f);
    kit->SetAngularVelocity(capped, KitVec3{0, 0, 4});
    kit->SetMaxAngularVelocity(capped, 2.0f);
    kit->RaiseBodyFlag(driven, kKitBodyKinematic);
    kit->MoveGlobalPosition(driven, KitVec3{9, 1, 0});
    Step(1, 0.1f);
    EXPECT_NEAR(kit->GetAngularVelocity(damped).z, 4.0f * (1.0f - 0.1f), 1e-4f);
    EXPECT_NEAR(kit->GetAngularVelocity(capped).z, 2.0f, 1e-4f);
    EXPECT_NEAR(kit->GetGlobalPose(driven).position.y, 1.0f, 1e-4f);
}

TEST_F(PhysicsKitBodies, ForceModesChangeVelocityAsTheirUnitsSay)
{
    const struct { int mode; float atOnce; float afterStep; } cases[] = {
        {kKitForce, 0.0f, 1.0f},          // 4 N on 2 kg for 0.5 s
        {kKitAcceleration, 0.0f, 2.0f},   // 4 m/s^2 for 0.5 s
        {kKitImpulse, 2.0f, 2.0f},        // 4 N s on 2 kg
        {kKitVelocityChange, 4.0f, 4.0f},
    };
    for (const auto& c : cases)
    {
        const KitActor body = Dynamic(At(0, 0, 0), BoxShape(0.5f, 0.5f, 0.5f), 2.0f, kKitBodyDisableGravity);
        ASSERT_FLOAT_EQ(kit->GetMass(body), 2.0f);
        kit->AddForce(body, KitVec3{4, 0, 0}, c.mode, true);
        EXPECT_NEAR(kit->GetLinearVelocity(body).x, c.atOnce, 1e-5f) << c.mode;
        Step(1, 0.5f);
        EXPECT_NEAR(kit->GetLinearVelocity(body).x, c.afterStep, 1e-4f) << c.mode;
        kit->ReleaseActor(body);
    }
    // Torque at a point and local forces follow the body's frame.
    const KitActor body = Dynamic(At(0, 0, 0), BoxShape(0.5f, 0.5f, 0.5f), 1.0f, kKitBodyDisableGravity);
    kit->SetGlobalOrientation(body, KitQuat{0, 0, 0.70710677f, 0.70710677f});  // 90 degrees about Z
    kit->AddLocalForce(body, KitVec3{1, 0, 0}, kKitVelocityChange, true);
    EXPECT_NEAR(kit->GetLinearVelocity(body).y, 1.0f, 1e-5f);
    kit->AddForceAtPos(body, KitVec3{0, 0, 1}, KitVec3{1, 0, 0}, kKitImpulse, true);
    EXPECT_LT(kit->GetAngularVelocity(body).y, -0.5f);  // pushed +z at +x turns about -y
}

TEST_F(PhysicsKitBodies, KinematicAndStaticActorsRefuseForcesAndVelocities)
{
    const KitActor kinematic = Dynamic(At(0, 0, 0), BoxShape(0.5f, 0.5f, 0.5f), 1.0f, kKitBodyKinematic);
    const KitActor wall = Static(At(5, 0, 0), BoxShape(0.5f, 0.5f, 0.5f));
    kit->SetLinearVelocity(kinematic, KitVec3{1, 0, 0});
    kit->AddForce(kinematic, KitVec3{1, 0, 0}, kKitForce, true);
    kit->SetMass(wall, 3.0f);
    EXPECT_EQ(errors.codes.size(), 3u);
    // A kinematic target is reached by the end of the next step; placing it is immediate.
    kit->MoveGlobalPosition(kinematic, KitVec3{1, 2, 3});
    EXPECT_EQ(kit->GetGlobalPose(kinematic).position, (KitVec3{0, 0, 0}));
    Step(1);
    EXPECT_NEAR(kit->GetGlobalPose(kinematic).position.z, 3.0f, 1e-5f);
    EXPECT_NEAR(kit->GetLinearVelocity(kinematic).z, 150.0f, 1e-2f);
    Step(1);
    EXPECT_NEAR(kit->GetGlobalPose(kinematic).position.z, 3.0f, 1e-5f);
    kit->ClearBodyFlag(kinematic, kKitBodyKinematic);
    kit->SetLinearVelocity(kinematic, KitVec3{1, 0, 0});
    EXPECT_EQ(kit->GetLinearVelocity(kinematic).x, 1.0f);
}

TEST_F(PhysicsKitBodies, MassFollowsShapesAndItsFrameCanBeSet)
{
    KitBodyDesc body;
    body.flags = kKitBodyDisableGravity;
    KitActorDesc desc;
    desc.body = &body;
    desc.density = 2.0f;
    desc.shapes.push_back(BoxShape(1.0f, 0.5f, 0.25f));
    const KitActor box = kit->CreateActor(scene, desc);
    EXPECT_FLOAT_EQ(kit->GetMass(box), 2.0f);
    const KitVec3 inertia = kit->GetMassSpaceInertiaTensor(box);
    float sorted[3] = {inertia.x, inertia.y, inertia.z};
    std::sort(sorted, sorted + 3);
    EXPECT_NEAR(sorted[0], 2.0f / 3.0f * (0.25f + 0.0625f), 1e-4f);
    EXPECT_NEAR(sorted[2], 2.0f / 3.0f * (1.0f + 0.25f), 1e-4f);

    // Two equal spheres: centre of mass half way; a set total mass keeps the distribution.
    KitShapeDesc left = SphereShape(0.5f), right = SphereShape(0.5f);
    left.localPose = At(-1, 0, 0);
    right.localPose = At(3, 0, 0);
    desc.shapes = {left, right};
    desc.globalPose = At(0, 10, 0);
    const KitActor pair = kit->CreateActor(scene, desc);
    EXPECT_NEAR(kit->GetCMassGlobalPosition(pair).x, 1.0f, 1e-5f);
    EXPECT_NEAR(kit->GetCMassGlobalPosition(pair).y, 10.0f, 1e-5f);
    EXPECT_TRUE(kit->UpdateMassFromShapes(pair, 0.0f, 5.0f));
    EXPECT_FLOAT_EQ(kit->GetMass(pair), 5.0f);
    kit->SetCMassOffsetLocalPosition(pair, KitVec3{-1, 0, 0});
    EXPECT_NEAR(kit->GetCMassGlobalPosition(pair).x, -1.0f, 1e-5f);
    EXPECT_NEAR(kit->GetGlobalPose(pair).position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(kit->GetGlobalPose(kit->GetShape(pair, 1)).position.x, 3.0f, 1e-5f);

    // Spinning about z: a point 1 m along x moves along y.
    kit->SetAngularVelocity(pair, KitVec3{0, 0, 1});
    const KitVec3 v = kit->GetPointVelocity(pair, KitVec3{0, 10, 0});
    EXPECT_NEAR(v.y, 1.0f, 1e-5f);
    EXPECT_NEAR(kit->GetLocalPointVelocity(pair, KitVec3{0, 0, 0}).y, 1.0f, 1e-5f);
}

// The inverse of a subnormal mass overflows: setMass refuses such a mass, and a shape whose volume
// gives one (a box 1e-40 m thin) gives no mass, each with an error. Taken, the first left the body
// hanging in the air for good, the second made its inertia infinite and its pose NaN.
TEST_F(PhysicsKitBodies, SubnormalMassesAreRefusedAndTheBodyFallsOn)
{
    const KitActor body = Dynamic(At(0, 10, 0), BoxShape(0.5f, 0.5f, 0.5f));
    const size_t before = errors.codes.size();
    kit->SetMass(body, 1e-40f);
    EXPECT_FALSE(kit->UpdateMassFromShapes(body, 0.0f, 1e-40f));
    kit->SetBoxDimensions(kit->GetShape(body, 0), KitVec3{5e-41f, 0.5f, 0.5f});
    EXPECT_FALSE(kit->UpdateMassFromShapes(body, 0.0f, 1.0f));
    EXPECT_EQ(errors.codes.size(), before + 3);
    EXPECT_FLOAT_EQ(kit->GetMass(body), 1.0f);
    const KitVec3 inertia = kit->GetMassSpaceInertiaTensor(body);
    EXPECT_NEAR(inertia.x, 1.0f / 6.0f, 1e-5f);
    Step(10);
    const KitPose pose = kit->GetGlobalPose(body);
    EXPECT_TRUE(KitIsValidPose(pose));
    EXPECT_LT(pose.position.y, 9.9f);
}

TEST_F(PhysicsKitBodies, FreezeFlagsAndDampingShapeTheMotion)
{
    const KitActor body = Dynamic(At(0, 10, 0), BoxShape(0.5f, 0.5f, 0.5f), 1.0f, kKitBodyFrozenPosY | kKitBodyFrozenRotZ);
    kit->SetLinearVelocity(body, KitVec3{2, 5, 0});
    kit->AddTorque(body, KitVec3{0, 0, 5}, kKitImpulse, true);
    EXPECT_EQ(kit->GetLinearVelocity(body).y, 0.0f);
    EXPECT_EQ(kit->GetAngularVelocity(body).z, 0.0f);
    kit->SetLinearDamping(body, 2.0f);
    Step(1, 0.1f);
    EXPECT_NEAR(kit->GetLinearVelocity(body).x, 2.0f * (1.0f - 0.2f), 1e-5f);
    EXPECT_FLOAT_EQ(kit->GetGlobalPose(body).position.y, 10.0f);
    kit->SetLinearDamping(body, -1.0f);
    EXPECT_EQ(kit->GetLinearDamping(body), 2.0f);
}

TEST_F(PhysicsKitBodies, MovingABodyToAnotherSceneKeepsItsState)
{
    const KitScene holding = kit->CreateScene(KitSceneDesc());
    const KitActor body = Dynamic(At(1, 2, 3), BoxShape(0.5f, 0.5f, 0.5f), 3.0f);
    kit->SetLinearVelocity(body, KitVec3{3, 0, 0});
    kit->SetAngularVelocity(body, KitVec3{0, 1, 0});
    kit->SetLinearDamping(body, 0.5f);
    KitBodyDesc state;
    ASSERT_TRUE(kit->SaveBodyToDesc(body, state));
    KitActorDesc desc;
    desc.globalPose = kit->GetGlobalPose(body);
    desc.body = &state;
    const KitActor moved = kit->CreateActor(holding, desc);  // no shapes: mass and inertia come with the state
    ASSERT_FALSE(moved.IsNull());
    kit->ReleaseActor(body);
    EXPECT_EQ(kit->GetLinearVelocity(moved), (KitVec3{3, 0, 0}));
    EXPECT_EQ(kit->GetAngularVelocity(moved), (KitVec3{0, 1, 0}));
    EXPECT_FLOAT_EQ(kit->GetMass(moved), 3.0f);
    EXPECT_EQ(kit->GetLinearDamping(moved), 0.5f);
    EXPECT_EQ(kit->GetScene(moved), holding);
    EXPECT_EQ(kit->GetActorCount(scene), 0u);
    // The stale handle is refused.
    EXPECT_EQ(kit->GetMass(body), 0.0f);
    EXPECT_FALSE(errors.codes.empty());
}
} // namespace
