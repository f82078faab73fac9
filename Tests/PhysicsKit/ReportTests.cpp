// Collision filtering, materials on real contacts, and contact and trigger reports.

#include "Tests/PhysicsKit/KitTestSupport.h"

#include <algorithm>

namespace
{
// Runs small scenes of boxes and balls and checks what the kit reports and how filters, materials,
// solver iterations and a breakable joint change the motion. The log types store the callbacks'
// arguments during a step, and the tests read them afterwards. Actor groups choose which contacts
// are reported, while shape groups choose which shapes collide; the two are set separately. Tests
// that loop over cases share one scene, so they release their actors and restore scene-wide flags
// at the end of a round.
struct ContactLog : KitContactReport
{
    struct Entry
    {
        // Held by value, so the tests can still read actors and points after the callback has
        // returned.
        KitContactPair pair;
        uint32_t events;
    };
    void OnContactNotify(const KitContactPair& pair, uint32_t events) override { entries.push_back({pair, events}); }
    std::vector<Entry> entries;
};

// Keeps three parallel vectors: index i in triggers, others and statuses belongs to the same
// report.
struct TriggerLog : KitTriggerReport
{
    void OnTrigger(KitShape trigger, KitShape other, uint32_t status) override
    {
        triggers.push_back(trigger);
        others.push_back(other);
        statuses.push_back(status);
    }
    std::vector<KitShape> triggers, others;
    std::vector<uint32_t> statuses;
};

struct BreakLog : KitUserNotify
{
    bool OnJointBreak(float impulse, KitJoint joint) override
    {
        broken.push_back(joint);
        impulses.push_back(impulse);
        // With true returned here, BreakableJointBreaksAndIsReleased finds the joint broken and no
        // longer counted in the scene.
        return true;
    }
    std::vector<KitJoint> broken;
    std::vector<float> impulses;
};

class PhysicsKitReports : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        kit->SetUserContactReport(scene, &contacts);
        kit->SetUserTriggerReport(scene, &triggerLog);
        // Reports cover actor group 1 against group 0. A test has to put its body in group 1, or
        // set flags for another pair, before contacts show up.
        kit->SetActorGroupPairFlags(scene, 1, 0, kKitNotifyOnStartTouch | kKitNotifyOnEndTouch | kKitNotifyOnTouch);
    }
    ContactLog contacts;
    TriggerLog triggerLog;
};

TEST_F(PhysicsKitReports, ContactsBeginContinueAndEndWithPoints)
{
    const KitActor ground = Ground();
    // The underside starts 0.1 above the ground, so the contact begins during the run and its
    // start is seen.
    const KitActor box = Dynamic(At(0, 0.6f, 0), BoxShape(0.5f, 0.5f, 0.5f));
    kit->SetGroup(box, 1);
    Step(20);
    ASSERT_FALSE(contacts.entries.empty());
    // A reference into the vector, good until the clear further down.
    const ContactLog::Entry& first = contacts.entries.front();
    EXPECT_EQ(first.events, uint32_t(kKitNotifyOnStartTouch | kKitNotifyOnTouch));
    ASSERT_FALSE(first.pair.points.empty());
    // The order of the two actors in a pair is not fixed, so the test looks up where the box is
    // and flips the indexes and the sign of the normal to match.
    const bool boxFirst = first.pair.actor[0] == box;
    EXPECT_EQ(first.pair.actor[boxFirst ? 1 : 0], ground);
    for (const KitContactPoint& point : first.pair.points)
    {
        // The normal points from actor 1 towards actor 0.
        EXPECT_NEAR(point.normal.y, boxFirst ? 1.0f : -1.0f, 1e-3f);
        EXPECT_NEAR(point.position.y, 0.0f, 0.05f);
        EXPECT_EQ(point.shape[boxFirst ? 0 : 1], kit->GetShape(box, 0));
    }
    for (size_t i = 1; i < contacts.entries.size(); ++i)
        EXPECT_EQ(contacts.entries[i].events, uint32_t(kKitNotifyOnTouch));

    // Emptied so that the single entry counted below can be nothing but the end of the touch.
    contacts.entries.clear();
    kit->SetGlobalPosition(box, KitVec3{0, 5, 0});
    Step(1);
    ASSERT_EQ(contacts.entries.size(), 1u);
    EXPECT_EQ(contacts.entries[0].events, uint32_t(kKitNotifyOnEndTouch));
    // Once the shapes are apart there is nothing left to touch, so an end report carries no
    // points.
    EXPECT_TRUE(contacts.entries[0].pair.points.empty());
}

TEST_F(PhysicsKitReports, PairFlagsChooseWhatIsReportedAndSleepingPairsFallSilent)
{
    Ground();
    const KitActor box = Dynamic(At(0, 0.5f, 0), BoxShape(0.5f, 0.5f, 0.5f));
    // kKitNotifyOnTouch is left out for group 2, so a hundred steps of resting contact give one
    // entry, the start.
    kit->SetActorGroupPairFlags(scene, 2, 0, kKitNotifyOnStartTouch | kKitNotifyOnEndTouch);
    kit->SetGroup(box, 2);
    Step(100);
    EXPECT_TRUE(kit->IsSleeping(box));
    ASSERT_EQ(contacts.entries.size(), 1u);
    EXPECT_EQ(contacts.entries[0].events, uint32_t(kKitNotifyOnStartTouch));
    // The group changes before the box is lifted, so the end of the touch is judged by the new
    // group and the count stays at 1.
    kit->SetGroup(box, 0);  // group 0 reports nothing
    kit->SetGlobalPosition(box, KitVec3{0, 5, 0});
    kit->WakeUp(box, 0.4f);
    Step(1);
    EXPECT_EQ(contacts.entries.size(), 1u);
}

TEST_F(PhysicsKitReports, ZeroTimeStepsDetectContactsWithoutMoving)
{
    Ground();
    // The box starts 0.01 deep in the ground, so there is a contact to find without moving
    // anything.
    const KitActor box = Dynamic(At(0, 0.49f, 0), BoxShape(0.5f, 0.5f, 0.5f));
    kit->SetGroup(box, 1);
    Step(1, 0.0f);
    ASSERT_EQ(contacts.entries.size(), 1u);
    EXPECT_EQ(contacts.entries[0].events & kKitNotifyOnStartTouch, uint32_t(kKitNotifyOnStartTouch));
    // Compared exactly: a step of zero length must not push the box out of the ground either.
    EXPECT_EQ(kit->GetGlobalPose(box).position.y, 0.49f);
    Step(1);
    // The touch that began in the zero step goes on here and is not reported as a second start.
    EXPECT_EQ(contacts.entries.back().events, uint32_t(kKitNotifyOnTouch));
}

TEST_F(PhysicsKitReports, GroupFlagsAndPairIgnoresLetShapesPassThrough)
{
    const struct { bool collide; bool ignorePair; bool fallsThrough; } cases[] = {
        {true, false, false},
        {false, false, true},
        {true, true, true},
    };
    for (const auto& c : cases)
    {
        KitShapeDesc floor = BoxShape(5, 0.5f, 5);
        // This is the group of the shape, which decides collisions, not the actor group that
        // selects reports.
        floor.group = 5;
        const KitActor ground = Static(At(0, -0.5f, 0), floor);
        KitShapeDesc cube = BoxShape(0.5f, 0.5f, 0.5f);
        cube.group = 3;
        const KitActor box = Dynamic(At(0, 1, 0), cube);
        kit->SetGroupCollisionFlag(scene, 5, 3, c.collide);
        EXPECT_EQ(kit->GetGroupCollisionFlag(scene, 3, 5), c.collide);
        if (c.ignorePair)
            kit->SetShapePairFlags(kit->GetShape(ground, 0), kit->GetShape(box, 0), kKitIgnorePair);
        Step(50);
        // A box that lands rests at y = 0.5 and one that passes through keeps falling, so -1 tells
        // them apart with room to spare.
        EXPECT_EQ(kit->GetGlobalPose(box).position.y < -1.0f, c.fallsThrough) << c.collide << c.ignorePair;
        kit->ReleaseActor(box);
        kit->ReleaseActor(ground);
        // The flag belongs to the scene and outlives the actors, so it is put back for the next
        // round.
        kit->SetGroupCollisionFlag(scene, 5, 3, true);
    }
}

// Filters changed after a pair met hold from the next step on, however long the pair lasts,
// whether it was asleep or not when the filter changed.
TEST_F(PhysicsKitReports, AFilterChangedWhileShapesTouchLetsThemPassThrough)
{
    enum Change { kGroupsStopColliding, kPairIgnored, kGroundShapeDisabled };
    for (const Change change : {kGroupsStopColliding, kPairIgnored, kGroundShapeDisabled})
        for (const bool asleep : {false, true})
        {
            KitShapeDesc floor = BoxShape(5, 0.5f, 5);
            floor.group = 5;
            const KitActor ground = Static(At(0, -0.5f, 0), floor);
            KitShapeDesc cube = BoxShape(0.5f, 0.5f, 0.5f);
            cube.group = 3;
            const KitActor box = Dynamic(At(0, 0.6f, 0), cube);
            // Ten steps bring the box down from its 0.1 gap while it is still awake; a hundred let
            // it fall asleep. The asserts that follow make sure of both.
            Step(asleep ? 100 : 10);
            ASSERT_EQ(kit->IsSleeping(box), asleep) << change;
            // Confirms that the box was being held up, at about 0.5, before the filter changes;
            // otherwise the fall at the end would prove nothing.
            ASSERT_GT(kit->GetGlobalPose(box).position.y, 0.4f) << change;
            if (change == kGroupsStopColliding)
                kit->SetGroupCollisionFlag(scene, 5, 3, false);
            else if (change == kPairIgnored)
                kit->SetShapePairFlags(kit->GetShape(ground, 0), kit->GetShape(box, 0), kKitIgnorePair);
            else
                kit->SetFlag(kit->GetShape(ground, 0), kKitShapeDisableCollision, true);
            // These steps run with the new filter while a sleeping box is still asleep, so the
            // change has to survive until the box wakes.
            Step(5);
            // A sleeping body does not fall by itself when its support stops counting, so it is
            // woken to let gravity act.
            kit->WakeUp(box, 0.4f);
            Step(60);
            EXPECT_LT(kit->GetGlobalPose(box).position.y, -1.0f) << change << " asleep " << asleep;
            kit->ReleaseActor(box);
            kit->ReleaseActor(ground);
            kit->SetGroupCollisionFlag(scene, 5, 3, true);
        }
}

// A shape moved into a group that collides with the ground is stopped by it, and moved back out
// it falls through again; the same for a shape whose collision is switched back on.
TEST_F(PhysicsKitReports, AShapeMovedIntoACollidingGroupOrSwitchedOnIsStopped)
{
    for (const bool byGroup : {true, false})
    {
        KitShapeDesc floor = BoxShape(5, 0.5f, 5);
        floor.group = 5;
        const KitActor ground = Static(At(0, -0.5f, 0), floor);
        KitShapeDesc cube = BoxShape(0.5f, 0.5f, 0.5f);
        // Group 4 is kept from colliding with the floor's group 5, while group 3 collides with it.
        // In the second round the box is in group 3 from the start and its collision is switched
        // off instead.
        cube.group = byGroup ? 4 : 3;
        const KitActor box = Dynamic(At(0, 3, 0), cube);
        const KitShape shape = kit->GetShape(box, 0);
        kit->SetGroupCollisionFlag(scene, 5, 4, false);
        if (!byGroup)
            kit->SetFlag(shape, kKitShapeDisableCollision, true);
        // Two steps high above the ground let the scene take in the shape as non-colliding before
        // it is changed.
        Step(2);
        if (byGroup)
            kit->SetGroup(shape, 3);
        else
            kit->SetFlag(shape, kKitShapeDisableCollision, false);
        Step(100);
        // At rest the centre is at 0.5, so anything above 0.4 means that the ground stopped it.
        EXPECT_GT(kit->GetGlobalPose(box).position.y, 0.4f) << byGroup;
        if (byGroup)
            kit->SetGroup(shape, 4);
        else
            kit->SetFlag(shape, kKitShapeDisableCollision, true);
        // After a hundred steps the box may be asleep, and it would then stay in place whatever
        // its filter says.
        kit->WakeUp(box, 0.4f);
        Step(60);
        EXPECT_LT(kit->GetGlobalPose(box).position.y, -1.0f) << byGroup;
        kit->ReleaseActor(box);
        kit->ReleaseActor(ground);
        kit->SetGroupCollisionFlag(scene, 5, 4, true);
    }
}

// The solver gives a body the iterations it asks for: a heavy box on a light one sinks the light
// one into the ground less with many iterations than with one.
TEST_F(PhysicsKitReports, ABodysSolverIterationCountReachesTheSolver)
{
    float sink[2] = {0, 0};
    const uint32_t counts[2] = {1, 50};
    for (int i = 0; i < 2; ++i)
    {
        const KitActor ground = Ground();
        const KitActor light = Dynamic(At(0, 0.5f, 0), BoxShape(0.5f, 0.5f, 0.5f), 1.0f);
        // The boxes have the same size, so the densities of 1 and 200 make the upper one 200 times
        // as heavy, a ratio that few iterations solve poorly.
        const KitActor heavy = Dynamic(At(0, 1.5f, 0), BoxShape(0.5f, 0.5f, 0.5f), 200.0f);
        kit->SetSolverIterationCount(light, counts[i]);
        kit->SetSolverIterationCount(heavy, counts[i]);
        EXPECT_EQ(kit->GetSolverIterationCount(light), counts[i]);
        Step(30);
        // The light box rests with its centre at 0.5, so this is how far it has been pressed into
        // the ground.
        sink[i] = 0.5f - kit->GetGlobalPose(light).position.y;
        kit->ReleaseActor(heavy);
        kit->ReleaseActor(light);
        kit->ReleaseActor(ground);
    }
    // The margin of 0.005 keeps rounding noise from passing as an effect of the iteration count.
    EXPECT_GT(sink[0], sink[1] + 0.005f) << sink[0] << " " << sink[1];
}

TEST_F(PhysicsKitReports, CompoundChildrenKeepTheirOwnGroups)
{
    Ground();
    KitShapeDesc solid = BoxShape(0.5f, 0.5f, 0.5f), ghost = BoxShape(0.5f, 0.5f, 0.5f);
    ghost.group = 7;
    // The two boxes weigh the same, so the centre of mass lies at x = 1.5, well past the solid
    // box's edge at 0.5. With the ghost unsupported, the body has to tip.
    ghost.localPose = At(3, 0, 0);
    KitBodyDesc body;
    KitActorDesc desc;
    desc.body = &body;
    desc.density = 1.0f;
    desc.globalPose = At(0, 2, 0);
    desc.shapes = {solid, ghost};
    // The ground's shape is in group 0, so the ghost in group 7 passes through it while the solid
    // one, left in the default group, does not.
    kit->SetGroupCollisionFlag(scene, 7, 0, false);
    const KitActor pair = kit->CreateActor(scene, desc);
    Step(100);
    // The solid child rests on the ground (tipped over its edge); the other end sank through.
    EXPECT_GT(kit->GetGlobalPose(kit->GetShape(pair, 0)).position.y, 0.45f);
    EXPECT_LT(kit->GetGlobalPose(kit->GetShape(pair, 1)).position.y, 0.0f);
}

// A body falling through a sleeping one of a group it does not collide with leaves it asleep,
// single shapes or compounds either way; a compound that has one colliding shape is still woken.
TEST_F(PhysicsKitReports, ABodyPassingThroughAnIgnoredGroupLeavesItAsleep)
{
    struct Case
    {
        // In the last row the sleeper's second shape is in group 0, which still collides with the
        // faller's group 8. That one shape is enough to expect a wake.
        bool fallerCompound, sleeperCompound, sleeperShapeCollides, wakes;
    } cases[] = {{false, false, false, false}, {false, true, false, false}, {true, false, false, false},
                 {true, true, false, false}, {false, true, true, true}};
    kit->SetGroupCollisionFlag(scene, 8, 9, false);
    for (const Case& c : cases)
    {
        const KitActor ground = Ground();
        const auto make = [&](float y, uint16_t group, bool compound, uint16_t secondGroup) {
            KitShapeDesc first = BoxShape(0.5f, 0.5f, 0.5f), second = BoxShape(0.2f, 0.2f, 0.2f);
            first.group = group;
            second.group = secondGroup;
            // The small box stands on the large one: 0.5 + 0.2 = 0.7 puts its underside level with
            // the other's top.
            second.localPose = At(0, 0.7f, 0);
            // A local is enough here, as the descriptor that points to it is used up before the
            // lambda returns.
            KitBodyDesc body;
            KitActorDesc desc;
            desc.body = &body;
            desc.density = 1.0f;
            desc.globalPose = At(0, y, 0);
            // A single-shape body drops the second box, so secondGroup has no effect on it.
            desc.shapes = compound ? std::vector<KitShapeDesc>{first, second} : std::vector<KitShapeDesc>{first};
            return kit->CreateActor(scene, desc);
        };
        const KitActor sleeper = make(0.5f, 9, c.sleeperCompound, c.sleeperShapeCollides ? 0 : 9);
        // The sleeper settles before the faller exists, so a later wake can be put down to the
        // faller.
        Step(150);
        ASSERT_TRUE(kit->IsSleeping(sleeper)) << c.fallerCompound << c.sleeperCompound;
        const KitActor faller = make(4, 8, c.fallerCompound, 8);
        bool woken = false;
        for (int i = 0; i < 60; ++i)
        {
            Step(1);
            // Checked after each step and accumulated, since a body woken briefly could be asleep
            // again by the end of the run.
            woken |= !kit->IsSleeping(sleeper);
        }
        EXPECT_EQ(woken, c.wakes) << c.fallerCompound << c.sleeperCompound << c.sleeperShapeCollides;
        if (!c.wakes)
        {
            // Standing on the sleeper, whose top is at 1.0, the faller's centre would be at 1.5.
            // Below 1.0 it must have gone into the sleeper's space.
            EXPECT_LT(kit->GetGlobalPose(faller).position.y, 1.0f) << c.fallerCompound << c.sleeperCompound;
        }
        kit->ReleaseActor(faller);
        kit->ReleaseActor(sleeper);
        kit->ReleaseActor(ground);
    }
    kit->SetGroupCollisionFlag(scene, 8, 9, true);
}

TEST_F(PhysicsKitReports, TriggersReportEnterStayLeaveAndDoNotCollide)
{
    KitShapeDesc zone = BoxShape(1, 1, 1);
    zone.flags = kKitShapeTrigger;
    const KitActor trigger = Static(At(0, 0, 0), zone);
    // The ball's underside is at 1.1, just above the zone's top at 1, so it starts outside and the
    // enter report falls within the run. Gravity is off, which leaves the set speed to carry it
    // through.
    const KitActor ball = Dynamic(At(0, 1.6f, 0), SphereShape(0.5f), 1.0f, kKitBodyDisableGravity);
    kit->SetLinearVelocity(ball, KitVec3{0, -5, 0});
    Step(40);
    // The ball is clear of the zone once its centre is below -1 - 0.5 = -1.5, so at -2 the leave
    // report must have come.
    EXPECT_LT(kit->GetGlobalPose(ball).position.y, -2.0f);
    ASSERT_GE(triggerLog.statuses.size(), 3u);
    EXPECT_EQ(triggerLog.statuses.front(), uint32_t(kKitTriggerOnEnter));
    EXPECT_EQ(triggerLog.statuses.back(), uint32_t(kKitTriggerOnLeave));
    // Leaves out the first and last reports, enter and leave, and expects the ones between to be
    // stays.
    for (size_t i = 1; i + 1 < triggerLog.statuses.size(); ++i)
        EXPECT_EQ(triggerLog.statuses[i], uint32_t(kKitTriggerOnStay));
    EXPECT_EQ(triggerLog.triggers.front(), kit->GetShape(trigger, 0));
    EXPECT_EQ(triggerLog.others.front(), kit->GetShape(ball, 0));
    EXPECT_TRUE(contacts.entries.empty());
}

// Rebound speed over impact speed of a ball dropped on the ground, for two materials.
class PhysicsKitMaterials : public KitTest
{
protected:
    // Creates the materials and both actors, shoots the ball down and releases everything again,
    // so calls within a test do not affect one another. The result is 1 for a full bounce and 0
    // for none.
    float Rebound(const KitMaterialDesc& ballMaterial, const KitMaterialDesc& groundMaterial)
    {
        KitShapeDesc floor = BoxShape(5, 0.5f, 5);
        floor.materialIndex = kit->CreateMaterial(scene, groundMaterial);
        const KitActor ground = Static(At(0, -0.5f, 0), floor);
        KitShapeDesc shape = SphereShape(0.25f);
        shape.materialIndex = kit->CreateMaterial(scene, ballMaterial);
        // The gap is 0.001, so the ball hits almost at the speed it was given and gravity adds
        // next to nothing.
        const KitActor ball = Dynamic(At(0, 0.251f, 0), shape);
        kit->SetLinearVelocity(ball, KitVec3{0, -6, 0});
        float rebound = 0.0f;
        for (int i = 0; i < 10; ++i)
        {
            Step(1, 0.01f);
            // The maximum is kept because the step of the impact is not known beforehand and
            // gravity slows the ball again afterwards.
            rebound = std::max(rebound, kit->GetLinearVelocity(ball).y);
        }
        // The actors go before the materials that their shapes use.
        kit->ReleaseActor(ball);
        kit->ReleaseActor(ground);
        kit->ReleaseMaterial(scene, shape.materialIndex);
        kit->ReleaseMaterial(scene, floor.materialIndex);
        return rebound / 6.0f;
    }
};

TEST_F(PhysicsKitMaterials, BouncinessCombinesWithTheLargerMode)
{
    // A skin lets contacts start early, which eats into the rebound of a single step.
    kit->SetParameter(kKitParamSkinWidth, 0.0f);
    // When the modes differ, one of them decides for the pair. Min 0.8 against multiply 0.5 gives
    // 0.8 * 0.5 = 0.4, where min would give 0.5; average 0.8 against min 0.4 gives 0.4, where the
    // average would be 0.6.
    const struct { int modeA; float a; int modeB; float b; float expected; } cases[] = {
        {kKitCombineAverage, 1.0f, kKitCombineAverage, 0.0f, 0.5f},
        {kKitCombineMax, 1.0f, kKitCombineAverage, 0.0f, 1.0f},
        {kKitCombineMin, 1.0f, kKitCombineAverage, 0.0f, 0.0f},
        {kKitCombineMin, 0.8f, kKitCombineMultiply, 0.5f, 0.4f},
        {kKitCombineAverage, 0.8f, kKitCombineMin, 0.4f, 0.4f},
    };
    for (const auto& c : cases)
    {
        KitMaterialDesc a, b;
        a.restitution = c.a;
        a.restitutionCombineMode = c.modeA;
        b.restitution = c.b;
        b.restitutionCombineMode = c.modeB;
        EXPECT_NEAR(Rebound(a, b), c.expected, 0.06f) << c.modeA << " " << c.modeB;
    }
    // Below the bounce threshold nothing bounces.
    kit->SetParameter(kKitParamBounceThreshold, -7.0f);
    // Both sides are fully bouncy, yet the impact at 6 is slower than the threshold of 7, so no
    // rebound is expected.
    KitMaterialDesc bouncy;
    bouncy.restitution = 1.0f;
    EXPECT_NEAR(Rebound(bouncy, bouncy), 0.0f, 0.02f);
}

TEST_F(PhysicsKitMaterials, FrictionStopsSlidingUnlessDisabledOrAlongTheEasyDirection)
{
    // In the two anisotropic rows the box moves along x, across the given z direction, and the
    // expected outcome follows friction, not frictionV: 1.0 stops it and 0.0 lets it slide.
    const struct { float friction; uint32_t flags; KitVec3 easy; float frictionV; bool slides; } cases[] = {
        {1.0f, 0, KitVec3{1, 0, 0}, 0.0f, false},
        {1.0f, kKitMaterialDisableFriction, KitVec3{1, 0, 0}, 0.0f, true},
        {1.0f, kKitMaterialAnisotropic, KitVec3{0, 0, 1}, 0.0f, false},  // slides along x, hard across z
        {0.0f, kKitMaterialAnisotropic, KitVec3{0, 0, 1}, 1.0f, true},   // easy along x
    };
    for (const auto& c : cases)
    {
        KitMaterialDesc rough;
        rough.dynamicFriction = rough.staticFriction = c.friction;
        rough.dynamicFrictionV = rough.staticFrictionV = c.frictionV;
        rough.dirOfAnisotropy = c.easy;
        rough.flags = c.flags;
        // The smaller value decides: a floor of 1.0 gives min(1.0, 0.5) = 0.5, enough to stop the
        // box, and a floor of 0 gives 0.
        rough.frictionCombineMode = kKitCombineMin;  // against the box's default 0.5
        KitShapeDesc floor = BoxShape(20, 0.5f, 20);
        floor.materialIndex = kit->CreateMaterial(scene, rough);
        const KitActor ground = Static(At(0, -0.5f, 0), floor);
        const KitActor box = Dynamic(At(0, 0.5f, 0), BoxShape(0.5f, 0.5f, 0.5f));
        kit->SetLinearVelocity(box, KitVec3{3, 0, 0});
        Step(50);
        // The box starts at 3, so more than 2.5 left after 50 steps means that friction hardly
        // acted.
        EXPECT_EQ(kit->GetLinearVelocity(box).x > 2.5f, c.slides) << c.flags << " " << kit->GetLinearVelocity(box).x;
        kit->ReleaseActor(box);
        kit->ReleaseActor(ground);
    }
}

TEST_F(PhysicsKitReports, BreakableJointBreaksAndIsReleased)
{
    BreakLog breaks;
    kit->SetUserNotify(scene, &breaks);
    const KitActor weight = Dynamic(At(0, 5, 0), BoxShape(0.5f, 0.5f, 0.5f), 10.0f);  // 10 kg
    KitJointDesc fixed;
    fixed.type = KitJointType::D6;
    // The second actor is left null, which ties the weight to the world. The anchor on that side
    // is therefore a world position, (0, 5, 0), where the weight already is.
    fixed.actor[0] = weight;
    // With the three motions along the axes and the three rotations locked, the joint holds the
    // weight rigidly.
    fixed.d6.xMotion = fixed.d6.yMotion = fixed.d6.zMotion = kKitMotionLocked;
    fixed.d6.twistMotion = fixed.d6.swing1Motion = fixed.d6.swing2Motion = kKitMotionLocked;
    fixed.localAnchor[1] = KitVec3{0, 5, 0};
    const KitJoint joint = kit->CreateJoint(scene, fixed);
    ASSERT_FALSE(joint.IsNull());
    EXPECT_EQ(kit->GetJointCount(scene), 1u);
    // The joint is not breakable yet, so it has to hold the weight in place without a break
    // report.
    Step(50);
    EXPECT_NEAR(kit->GetGlobalPose(weight).position.y, 5.0f, 0.01f);
    EXPECT_TRUE(breaks.broken.empty());
    kit->SetBreakable(joint, 50.0f, 50.0f);  // it weighs about 98 N
    // The weight has hung still for 50 steps and may be asleep; awake, it loads the joint again
    // and the new limit can be exceeded.
    kit->WakeUp(weight, 0.4f);
    Step(5);
    ASSERT_EQ(breaks.broken.size(), 1u);
    EXPECT_GE(breaks.impulses[0], 50.0f);
    EXPECT_EQ(kit->GetJointState(joint), kKitJointBroken);
    EXPECT_EQ(kit->GetJointCount(scene), 0u);
    Step(50);
    // With the joint gone, nothing holds the weight and it falls from 5.
    EXPECT_LT(kit->GetGlobalPose(weight).position.y, 4.0f);
}
} // namespace
