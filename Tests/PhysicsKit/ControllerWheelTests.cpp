// Character controllers and wheel shapes of the kit over Bullet: slopes and steps, what a move
// reports, the manager's allocator, and the wheel descriptor's checks and contacts.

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
        ++allocations;
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    void Free(void* memory) override
    {
        ++frees;
        std::free(memory);
    }
    int allocations = 0;
    int frees = 0;
};

class Hits : public KitControllerHitReport
{
public:
    KitControllerAction OnShapeHit(const KitControllerShapeHit& hit) override
    {
        shapes.push_back(hit.shape);
        return kKitControllerActionNone;
    }
    KitControllerAction OnControllerHit(const KitControllersHit& hit) override
    {
        controllers.push_back(hit.other);
        return kKitControllerActionNone;
    }
    std::vector<KitShape> shapes;
    std::vector<KitController> controllers;
};

class KitControllers : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        manager = kit->CreateControllerManager(&allocator);
    }
    // A capsule 2 m tall standing on the ground at x.
    KitController Stand(float x, float z = 0.0f, KitControllerHitReport* report = nullptr)
    {
        KitCapsuleControllerDesc desc;
        desc.position = KitExtendedVec3{x, 1.08, z};
        desc.radius = 0.3f;
        desc.height = 1.4f;
        desc.skinWidth = 0.08f;
        desc.stepOffset = 0.3f;
        desc.slopeLimit = std::cos(45.0f / 180.0f * float(M_PI));
        desc.callback = report;
        return kit->CreateController(manager, scene, desc);
    }
    // Walks 4 m along +x with a little fall each move.
    KitExtendedVec3 Walk(KitController controller)
    {
        for (int i = 0; i < 80; ++i)
            kit->Move(controller, KitVec3{0.05f, -0.02f, 0}, 0xFFFFFFFFu, 0.0f, 1.0f);
        return kit->GetPosition(controller);
    }
    CountingAllocator allocator;
    KitControllerManager manager;
};

TEST_F(KitControllers, SlopesUpToTheLimitAreWalkedAndStepsUpToTheOffsetClimbed)
{
    const struct { const char* what; float rampDegrees; float stepHeight; bool climbs; } cases[] = {
        {"30 degree ramp", 30.0f, 0.0f, true},
        {"60 degree ramp", 60.0f, 0.0f, false},
        {"0.2 m step", 0.0f, 0.2f, true},
        {"0.5 m step", 0.0f, 0.5f, false},
    };
    for (const auto& c : cases)
    {
        kit->ReleaseScene(scene);
        scene = kit->CreateScene(KitSceneDesc());
        Ground();
        if (c.rampDegrees > 0.0f)
        {
            // The ramp's top face rises along +x from (1, 0, 0).
            const float angle = c.rampDegrees / 180.0f * float(M_PI);
            const float cx = 1.0f + std::cos(angle) * 5.0f + std::sin(angle) * 0.5f;
            const float cy = std::sin(angle) * 5.0f - std::cos(angle) * 0.5f;
            Static(KitPose{KitQuat{0, 0, std::sin(angle / 2), std::cos(angle / 2)}, KitVec3{cx, cy, 0}}, BoxShape(5, 0.5f, 3));
        }
        else
            Static(At(3, c.stepHeight / 2, 0), BoxShape(2, c.stepHeight / 2, 3));
        manager = kit->CreateControllerManager(&allocator);
        const KitExtendedVec3 end = Walk(Stand(0));
        if (c.climbs)
        {
            EXPECT_GT(end.x, 3.0) << c.what;
            EXPECT_GT(end.y, 1.08 + (c.stepHeight > 0 ? c.stepHeight - 0.05 : 1.0)) << c.what;
        }
        else
        {
            EXPECT_LT(end.x, 1.4) << c.what;
            EXPECT_LT(end.y, 1.3) << c.what;
        }
    }
}

// A controller standing at its skin's distance over the ground touches it at every move with a
// fall, however small, standing or walking: a fall shorter than the skin used to sink it into the
// skin on one move without touching anything (grounded on every other move only) and lift it out
// on the next.
TEST_F(KitControllers, AControllerOnTheGroundTouchesItAtEveryFallAndStaysAtItsSkin)
{
    Ground();
    const struct { const char* what; float side; } cases[] = {{"standing", 0.0f}, {"walking", 0.05f}};
    for (const auto& c : cases)
    {
        const KitController controller = Stand(c.side > 0 ? 5.0f : 0.0f);
        for (int i = 0; i < 12; ++i)
        {
            const uint32_t flags = kit->Move(controller, KitVec3{c.side, -0.02f, 0}, 0xFFFFFFFFu, 0.0f, 1.0f);
            EXPECT_EQ(flags & kKitControllerDown, uint32_t(kKitControllerDown)) << c.what << ", move " << i;
            EXPECT_NEAR(kit->GetPosition(controller).y, 1.08, 1e-3) << c.what << ", move " << i;
        }
    }
}

TEST_F(KitControllers, MovesReportShapesAndControllersTheyMeetAndRecordsComeFromTheAllocator)
{
    Ground();
    const KitActor wall = Static(At(0, 1, 3), BoxShape(3, 1, 0.5f));
    Hits hits;
    const KitController mover = Stand(0, 0, &hits);
    const KitController other = Stand(2);
    EXPECT_GE(allocator.allocations, 2);
    kit->Move(mover, KitVec3{3, 0, 0}, 0xFFFFFFFFu, 0.0f, 1.0f);
    ASSERT_EQ(hits.controllers.size(), 1u);
    EXPECT_EQ(hits.controllers[0], other);
    EXPECT_LT(kit->GetPosition(mover).x, 1.5);
    hits.shapes.clear();
    EXPECT_EQ(kit->Move(mover, KitVec3{0, 0, 5}, 0xFFFFFFFFu, 0.0f, 1.0f) & kKitControllerSides, uint32_t(kKitControllerSides));
    EXPECT_NE(std::find(hits.shapes.begin(), hits.shapes.end(), kit->GetShape(wall, 0)), hits.shapes.end());
    // A sharpness outside (0, 1] is refused.
    EXPECT_EQ(kit->Move(mover, KitVec3{0, -1, 0}, 0xFFFFFFFFu, 0.0f, 0.0f), 0u);
    kit->ReleaseControllerManager(manager);
    EXPECT_EQ(kit->GetActor(mover), KitActor{});
    EXPECT_EQ(allocator.frees, allocator.allocations);
}

// A size its shape refuses, or a step offset whose climb no sweep can take, is refused with an
// error and the controller walks on as it was: it used to sweep the refused capsule (and fall
// through the ground) or climb 1e38 m (and end at NaN).
TEST_F(KitControllers, SizesAndStepOffsetsTheKitRefusesLeaveTheControllerWalking)
{
    Ground();
    const struct
    {
        const char* what;
        void (*change)(PhysicsKit&, KitController);
    } cases[] = {
        {"height 1e38", [](PhysicsKit& k, KitController c) { k.SetControllerHeight(c, 1e38f); }},
        {"radius 1e38", [](PhysicsKit& k, KitController c) { k.SetControllerRadius(c, 1e38f); }},
        {"step offset 1e38", [](PhysicsKit& k, KitController c) { k.SetStepOffset(c, 1e38f); }},
        {"step offset -1", [](PhysicsKit& k, KitController c) { k.SetStepOffset(c, -1.0f); }},
    };
    float z = -6.0f;
    for (const auto& c : cases)
    {
        const KitController controller = Stand(0, z += 3.0f);
        const size_t before = errors.codes.size();
        c.change(*kit, controller);
        EXPECT_EQ(errors.codes.size(), before + 1) << c.what;
        const KitExtendedVec3 end = Walk(controller);
        EXPECT_NEAR(end.x, 4.0, 0.05) << c.what;
        EXPECT_NEAR(end.y, 1.04, 0.06) << c.what;
    }
}

class KitWheels : public KitTest
{
protected:
    KitShapeDesc WheelShape() const
    {
        KitShapeDesc shape;
        shape.type = KitShapeType::Wheel;
        shape.radius = 0.4f;
        shape.wheel.suspensionTravel = 0.3f;
        shape.wheel.suspension = KitSpringDesc{1000.0f, 100.0f, 0.5f};
        shape.wheel.wheelFlags = kKitWheelInputLateralSlipVelocity | kKitWheelInputLongitudinalSlipVelocity;
        return shape;
    }
};

TEST_F(KitWheels, DescriptorsWithFallingCurvesOrNegativeSpringsAreRefused)
{
    const KitActor body = Dynamic(At(0, 2, 0), BoxShape(1, 0.2f, 2));
    const struct { const char* what; void (*spoil)(KitShapeDesc&); } cases[] = {
        {"asymptote slip at the extremum slip", [](KitShapeDesc& d) { d.wheel.lateral.asymptoteSlip = d.wheel.lateral.extremumSlip; }},
        {"negative spring", [](KitShapeDesc& d) { d.wheel.suspension.spring = -1.0f; }},
        {"negative damper", [](KitShapeDesc& d) { d.wheel.suspension.damper = -0.5f; }},
    };
    EXPECT_TRUE(kit->IsValid(WheelShape()));
    for (const auto& c : cases)
    {
        KitShapeDesc shape = WheelShape();
        c.spoil(shape);
        EXPECT_FALSE(kit->IsValid(shape)) << c.what;
        EXPECT_TRUE(kit->CreateShape(body, shape).IsNull()) << c.what;
    }
    EXPECT_EQ(kit->GetShapeCount(body), 1u);
}

TEST_F(KitWheels, AWheelTouchesTheGroundUntilTheGroundGoes)
{
    const KitActor ground = Ground();
    const KitActor body = Dynamic(At(0, 0.5f, 0), BoxShape(1, 0.2f, 2));
    const KitShape wheel = kit->CreateShape(body, WheelShape());
    ASSERT_FALSE(wheel.IsNull());
    // The wheel is a ray: it adds no mass and no solid.
    EXPECT_NEAR(kit->GetMass(body), 3.2f, 1e-4f);
    Step(1);
    KitWheelContactData contact;
    EXPECT_EQ(kit->GetContact(wheel, contact), kit->GetShape(ground, 0));
    EXPECT_NEAR(contact.contactNormal.y, 1.0f, 1e-4f);
    EXPECT_GT(contact.contactForce, 0.0f);
    kit->ReleaseActor(ground);
    EXPECT_TRUE(kit->GetContact(wheel, contact).IsNull());
}
} // namespace
