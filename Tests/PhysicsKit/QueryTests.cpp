// Scene queries, shape properties, descriptor refusal and character controllers.

#include "Tests/PhysicsKit/KitTestSupport.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Exercises scene queries, shape and mesh properties, descriptor refusal, materials and a capsule
// controller through one kit and scene taken from KitTest. SetUp lays out three static boxes, and
// the query tests compare their results with those handles and cast the shared +x ray at them.
// Expected distances, counts and masks below are worked out from the boxes' size, spacing and
// groups, so a change to the layout changes those numbers too. Tests that need more add their own
// actors to the same scene.
class PhysicsKitQueries : public KitTest
{
protected:
    // Three unit boxes along +x at 5, 10 and 15, in groups 0, 1 and 2.
    void SetUp() override
    {
        // The base set-up runs first, because the loop already creates actors through kit and
        // Static.
        KitTest::SetUp();
        for (int i = 0; i < 3; ++i)
        {
            // The sizes are half extents, so box i covers 5(i + 1) ± 0.5 along x and the near
            // faces lie at 4.5, 9.5 and 14.5.
            KitShapeDesc box = BoxShape(0.5f, 0.5f, 0.5f);
            // The group serves as a bit position in the query masks: 0b101 selects groups 0 and 2,
            // while ~1u leaves out group 0.
            box.group = uint16_t(i);
            boxes[i] = kit->GetShape(Static(At(5.0f * (i + 1), 0, 0), box), 0);
        }
    }
    KitShape boxes[3];
    const KitRay alongX{KitVec3{0, 0, 0}, KitVec3{1, 0, 0}};
};

TEST_F(PhysicsKitQueries, RaysFindTheClosestAnyAndAllShapesOfTheirGroups)
{
    KitRaycastHit hit;
    ASSERT_TRUE(kit->RaycastClosestShape(scene, alongX, kKitAllShapes, hit, 0xFFFFFFFFu, FLT_MAX));
    EXPECT_EQ(hit.shape, boxes[0]);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-5f);
    EXPECT_NEAR(hit.worldImpact.x, 4.5f, 1e-5f);
    EXPECT_EQ(hit.worldNormal, (KitVec3{-1, 0, 0}));

    // With bit 0 cleared the ray ignores the first box, although it is nearer, and goes on to the
    // second.
    ASSERT_TRUE(kit->RaycastClosestShape(scene, alongX, kKitAllShapes, hit, ~1u, 1e30f));
    EXPECT_EQ(hit.shape, boxes[1]);
    // The near face is at 4.5, so a limit of 4.4 falls short and 4.6 reaches it. The boxes are
    // static, which is why the dynamic filter finds nothing even at 100.
    EXPECT_FALSE(kit->RaycastAnyShape(scene, alongX, kKitAllShapes, 0xFFFFFFFFu, 4.4f));
    EXPECT_TRUE(kit->RaycastAnyShape(scene, alongX, kKitStaticShapes, 0xFFFFFFFFu, 4.6f));
    EXPECT_FALSE(kit->RaycastAnyShape(scene, alongX, kKitDynamicShapes, 0xFFFFFFFFu, 100.0f));

    std::vector<KitRaycastHit> hits;
    EXPECT_EQ(kit->RaycastAllShapes(scene, alongX, kKitAllShapes, 0xFFFFFFFFu, FLT_MAX, hits), 3u);
    EXPECT_EQ(kit->RaycastAllShapes(scene, alongX, kKitAllShapes, 0b101u, FLT_MAX, hits), 2u);
    // This also shapes the last count below: that ray starts inside box 0, box 2 no longer takes
    // part, and box 1 is the one hit left.
    kit->SetFlag(boxes[2], kKitShapeDisableRaycasting, true);
    EXPECT_EQ(kit->RaycastAllShapes(scene, alongX, kKitAllShapes, 0xFFFFFFFFu, FLT_MAX, hits), 2u);
    // A ray starting inside a shape does not hit it.
    EXPECT_EQ(kit->RaycastAllShapes(scene, KitRay{KitVec3{5, 0, 0}, KitVec3{1, 0, 0}}, kKitAllShapes, 0xFFFFFFFFu, 100.0f, hits), 1u);
}

TEST_F(PhysicsKitQueries, SingleShapeRaycastsAndBoundsOfEveryPrimitive)
{
    KitShapeDesc capsule;
    capsule.type = KitShapeType::Capsule;
    capsule.radius = 0.5f;
    // The height is the distance between the cap centres. The capsule therefore reaches 2.0 / 2 +
    // 0.5 = 1.5 above and below its position, not 1.0.
    capsule.height = 2.0f;
    const KitShape standing = kit->GetShape(Static(At(0, 0, 5), capsule), 0);
    const KitShape ball = kit->GetShape(Dynamic(At(0, 10, 5), SphereShape(0.25f)), 0);
    // Distances run from the ray's origin to the surface: 20 - 1.5 = 18.5 to the capsule's top, 3
    // - 0.5 = 2.5 to its side, and 5 - 0.25 = 4.75 to the ball.
    const struct { KitShape shape; KitRay ray; float distance; KitVec3 normal; } cases[] = {
        {boxes[0], alongX, 4.5f, KitVec3{-1, 0, 0}},
        {standing, KitRay{KitVec3{0, 20, 5}, KitVec3{0, -1, 0}}, 18.5f, KitVec3{0, 1, 0}},
        {standing, KitRay{KitVec3{-3, 0.5f, 5}, KitVec3{1, 0, 0}}, 2.5f, KitVec3{-1, 0, 0}},
        {ball, KitRay{KitVec3{0, 10, 0}, KitVec3{0, 0, 1}}, 4.75f, KitVec3{0, 0, -1}},
    };
    for (const auto& c : cases)
    {
        KitRaycastHit hit;
        ASSERT_TRUE(kit->Raycast(c.shape, c.ray, FLT_MAX, hit));
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        EXPECT_NEAR(hit.worldNormal.x, c.normal.x, 1e-4f);
        EXPECT_NEAR(hit.worldNormal.y, c.normal.y, 1e-4f);
        EXPECT_NEAR(hit.worldNormal.z, c.normal.z, 1e-4f);
        // The same ray cut 0.01 short has to miss, which shows that the distance limit is applied
        // to the exact surface of the shape.
        EXPECT_FALSE(kit->Raycast(c.shape, c.ray, c.distance - 0.01f, hit));
    }
    const KitBounds bounds = kit->GetWorldBounds(standing);
    EXPECT_NEAR(bounds.min.y, -1.5f, 1e-5f);
    EXPECT_NEAR(bounds.max.x, 0.5f, 1e-5f);
    // The new bounds are read without a step in between: 4.0 / 2 + 0.5 = 2.5.
    kit->SetHeight(standing, 4.0f);
    EXPECT_NEAR(kit->GetWorldBounds(standing).max.y, 2.5f, 1e-5f);
}

TEST_F(PhysicsKitQueries, TriangleMeshHitsGiveTheFaceAndBarycentricWeights)
{
    KitMeshDesc quad;
    quad.points = {KitVec3{0, 0, 0}, KitVec3{2, 0, 0}, KitVec3{2, 0, 2}, KitVec3{0, 0, 2}};
    // The corner order makes both faces look up, towards the ray that comes down on them: for 0,
    // 2, 1 the cross product (2,0,2) x (2,0,0) is (0,4,0).
    quad.triangles = {0, 2, 1, 0, 3, 2};
    const KitTriangleMesh mesh = kit->CreateTriangleMesh(quad);
    KitShapeDesc shape;
    shape.type = KitShapeType::TriangleMesh;
    shape.triangleMesh = mesh;
    const KitActor floor = Static(At(0, -3, 0), shape);
    // The one shape built from the mesh accounts for the single reference.
    EXPECT_EQ(kit->GetReferenceCount(mesh), 1u);
    KitRaycastHit hit;
    // The quad is split along the line x = z. The point (0.5, 1.5) has x < z and so lies in the
    // second triangle, face 1, and the actor's offset of -3 gives the distance of 3.
    ASSERT_TRUE(kit->RaycastClosestShape(scene, KitRay{KitVec3{0.5f, 0, 1.5f}, KitVec3{0, -1, 0}}, kKitAllShapes, hit, 0xFFFFFFFFu, 10.0f));
    EXPECT_EQ(hit.faceID, 1u);
    EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);
    // (0.5, 1.5) = 0.25 * (0,0) + 0.5 * (0,2) + 0.25 * (2,2) over the face (0, 3, 2).
    EXPECT_NEAR(hit.u, 0.5f, 1e-4f);
    // u weighs the face's second corner and v its third; the first gets the rest, 1 - 0.5 - 0.25 =
    // 0.25.
    EXPECT_NEAR(hit.v, 0.25f, 1e-4f);
    kit->ReleaseTriangleMesh(mesh);  // still used: refused
    EXPECT_EQ(errors.codes.back(), kKitErrorInvalidOperation);
    // Releasing the actor takes its shape along, which gives up the reference that blocked the
    // release above.
    kit->ReleaseActor(floor);
    EXPECT_EQ(kit->GetReferenceCount(mesh), 0u);
}

// The first sphere is 0.4 from the box on each axis, less than its radius of 0.6, but the box's
// corner is sqrt(3 * 0.16) = 0.69 away, so a test of bounds alone would wrongly report it.
TEST_F(PhysicsKitQueries, OverlapsTestTheShapesNotTheirBounds)
{
    std::vector<KitShape> found;
    // Near the corner of the first box: inside its bounds' reach but off the box itself.
    EXPECT_EQ(kit->OverlapSphereShapes(scene, KitVec3{5.9f, 0.9f, 0.9f}, 0.6f, kKitAllShapes, 0xFFFFFFFFu, found), 0u);
    EXPECT_EQ(kit->OverlapAABBShapes(scene, KitBounds{KitVec3{5.3f, 0.3f, 0.3f}, KitVec3{6.5f, 1.5f, 1.5f}}, kKitAllShapes, 0xFFFFFFFFu, 8, &found.emplace_back()), 1u);
    EXPECT_EQ(kit->OverlapSphereShapes(scene, KitVec3{5.9f, 0, 0}, 0.6f, kKitAllShapes, 0xFFFFFFFFu, found), 1u);
    EXPECT_EQ(found[0], boxes[0]);
    // The sphere covers x from 5.4 to 9.6 and so dips 0.1 into both box 0, which ends at 5.5, and
    // box 1, which starts at 9.5. The mask 0b10 in the next call keeps box 1.
    EXPECT_EQ(kit->OverlapSphereShapes(scene, KitVec3{7.5f, 0, 0}, 2.1f, kKitAllShapes, 0xFFFFFFFFu, found), 2u);
    EXPECT_EQ(kit->OverlapSphereShapes(scene, KitVec3{7.5f, 0, 0}, 2.1f, kKitAllShapes, 0b10u, found), 1u);
    // The capsule runs through the three boxes, and the mask leaves the one at its far end. The
    // second capsule's underside is at 2 - 1 = 1, clear of the box tops at 0.5.
    EXPECT_TRUE(kit->CheckOverlapCapsule(scene, KitCapsule{KitVec3{0, 0, 0}, KitVec3{15, 0, 0}, 0.1f}, kKitAllShapes, 0b100u));
    EXPECT_FALSE(kit->CheckOverlapCapsule(scene, KitCapsule{KitVec3{0, 2, 0}, KitVec3{15, 2, 0}, 1.0f}, kKitAllShapes, 0xFFFFFFFFu));
    EXPECT_TRUE(kit->CheckOverlapSphere(scene, KitVec3{10, 0.9f, 0}, 0.5f, kKitAllShapes, 0xFFFFFFFFu));
    // The quaternion is a turn of 45 degrees about z. A corner then points down to 1.1 - 0.707 =
    // 0.393, below the box top at 0.5; unturned, the underside would be at 0.6 and miss.
    const KitOrientedBox turned{KitVec3{10, 1.1f, 0}, KitVec3{0.5f, 0.5f, 0.5f}, KitQuat{0, 0, 0.38268343f, 0.92387953f}};
    EXPECT_EQ(kit->OverlapOBBShapes(scene, turned, kKitAllShapes, 0xFFFFFFFFu, found), 1u);  // its corner dips in
    EXPECT_TRUE(kit->OverlapSphere(boxes[1], KitVec3{10, 0.9f, 0}, 0.5f));
}

TEST_F(PhysicsKitQueries, SweepsReportHitsNearestFirst)
{
    KitSweepHit hits[4];
    // Without kKitSweepAllHits one hit comes back, the nearest, though the path crosses three
    // boxes.
    ASSERT_EQ(kit->LinearSphereSweep(scene, KitVec3{0, 0, 0}, 0.5f, KitVec3{20, 0, 0}, kKitSweepStatics | kKitSweepDynamics, 0xFFFFFFFFu, 4, hits), 1u);
    EXPECT_EQ(hits[0].hitShape, boxes[0]);
    // t is a fraction of the motion. The sphere's centre stops one radius before the face, at 4.5
    // - 0.5 = 4.0, so t is about 4 / 20 = 0.2.
    EXPECT_NEAR(hits[0].t * 20.0f, 4.0f, 0.02f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-3f);
    const KitCapsule capsule{KitVec3{0, -0.5f, 0}, KitVec3{0, 0.5f, 0}, 0.25f};
    ASSERT_EQ(kit->LinearCapsuleSweep(scene, capsule, KitVec3{20, 0, 0}, kKitSweepStatics | kKitSweepAllHits, 0xFFFFFFFFu, 4, hits), 3u);
    EXPECT_EQ(hits[0].hitShape, boxes[0]);
    EXPECT_EQ(hits[2].hitShape, boxes[2]);
    EXPECT_EQ(kit->LinearCapsuleSweep(scene, capsule, KitVec3{20, 0, 0}, kKitSweepDynamics | kKitSweepAllHits, 0xFFFFFFFFu, 4, hits), 0u);
    const KitOrientedBox box{KitVec3{10, 5, 0}, KitVec3{0.5f, 0.5f, 0.5f}, KitQuat{}};
    ASSERT_EQ(kit->LinearBoxSweep(scene, box, KitVec3{0, -10, 0}, kKitSweepStatics, 0xFFFFFFFFu, 4, hits), 1u);
    // The two half extents add up to 1, so the box touches with its centre at y = 1, after 4 of
    // the 10 units.
    EXPECT_NEAR(hits[0].t * 10.0f, 4.0f, 0.02f);

    // An actor's sweep moves all its shapes and never hits itself.
    const KitActor mover = Dynamic(At(10, 5, 0), BoxShape(0.5f, 0.5f, 0.5f));
    // Dynamics are included on purpose: mover is itself dynamic and would qualify as a hit if it
    // were not left out.
    ASSERT_EQ(kit->LinearSweep(mover, KitVec3{0, -10, 0}, kKitSweepStatics | kKitSweepDynamics, 4, hits), 1u);
    EXPECT_EQ(hits[0].hitShape, boxes[1]);
    EXPECT_EQ(hits[0].sweptShape, kit->GetShape(mover, 0));
}

TEST_F(PhysicsKitQueries, InvalidDescriptorsAreRefused)
{
    const float nan = std::nanf("");
    // No body is set here, so a case stays static unless it assigns one afterwards.
    auto withShape = [](KitShapeDesc shape) {
        KitActorDesc desc;
        desc.shapes.push_back(shape);
        return desc;
    };
    KitShapeDesc nanPose = BoxShape(1, 1, 1);
    nanPose.localPose.position.x = nan;
    KitShapeDesc badRotation = BoxShape(1, 1, 1);
    badRotation.localPose.rotation = KitQuat{0, 0, 0, 2};
    KitShapeDesc negativeBox = BoxShape(1, -1, 1);
    KitShapeDesc highGroup = BoxShape(1, 1, 1);
    // Groups are bits of a 32-bit mask, so 31 is the highest and 32 the first to be refused.
    highGroup.group = 32;
    KitShapeDesc noMesh;
    noMesh.type = KitShapeType::Convex;
    KitActorDesc nanActor = withShape(BoxShape(1, 1, 1));
    nanActor.globalPose.position.y = INFINITY;
    KitBodyDesc massless;
    KitActorDesc bodyWithoutShapes;
    // The descriptor stores a pointer, and the copies in cases share it, so the body descriptors
    // have to outlive the loop.
    bodyWithoutShapes.body = &massless;
    KitBodyDesc negativeMass;
    negativeMass.mass = -1.0f;
    KitActorDesc negativeMassActor = withShape(SphereShape(1));
    negativeMassActor.body = &negativeMass;
    negativeMassActor.density = 1.0f;
    KitActorDesc triggerOnly = withShape(SphereShape(1));
    // Refused although a density is given: the sole shape is a trigger, which is not accepted as
    // the source of a dynamic body's mass.
    triggerOnly.shapes[0].flags = kKitShapeTrigger;
    KitBodyDesc fromShapes;
    triggerOnly.body = &fromShapes;
    triggerOnly.density = 1.0f;
    const KitActorDesc cases[] = {
        withShape(nanPose), withShape(badRotation), withShape(negativeBox), withShape(SphereShape(0)), withShape(highGroup),
        withShape(noMesh), nanActor, bodyWithoutShapes, negativeMassActor, triggerOnly, KitActorDesc(),
    };
    int index = 0;
    for (const KitActorDesc& desc : cases)
    {
        EXPECT_FALSE(kit->IsValid(desc)) << index;
        EXPECT_TRUE(kit->CreateActor(scene, desc).IsNull()) << index;
        ++index;
    }
    // IsValid and CreateActor together leave one error per case, so a second report from either
    // would fail here.
    EXPECT_EQ(errors.codes.size(), std::size(cases));
    // The three are the boxes from SetUp; a refused descriptor must leave no actor behind.
    EXPECT_EQ(kit->GetActorCount(scene), 3u);
    // A flat box is valid; a shape added to an actor is checked the same way.
    const KitActor flat = Static(At(0, 0, 0), BoxShape(1, 0, 1));
    ASSERT_FALSE(flat.IsNull());
    EXPECT_TRUE(kit->CreateShape(flat, nanPose).IsNull());
    KitMaterialDesc material;
    material.restitution = 1.5f;
    // 0xFFFF is the index that stands for a refused material.
    EXPECT_EQ(kit->CreateMaterial(scene, material), 0xFFFF);
}

TEST_F(PhysicsKitQueries, ShapeSettersAndMaterialsKeepTheirValues)
{
    KitShapeDesc ballDesc = SphereShape(0.5f);
    ballDesc.userData = this;
    const KitActor actor = Dynamic(At(0, 5, 0), ballDesc);
    const KitShape ball = kit->GetShape(actor, 0);
    EXPECT_EQ(kit->GetUserData(ball), this);
    EXPECT_EQ(kit->GetActor(ball), actor);
    kit->SetRadius(ball, 1.5f);
    EXPECT_EQ(kit->GetRadius(ball), 1.5f);
    // The bounds follow the new radius at once: 5 + 1.5 = 6.5.
    EXPECT_NEAR(kit->GetWorldBounds(ball).max.y, 6.5f, 1e-5f);
    kit->SetGroup(ball, 9);
    EXPECT_EQ(kit->GetGroup(ball), 9);
    kit->SetFlag(ball, kKitShapeTrigger, true);
    // Setting kKitShapeTrigger also turns on the stay flag, as it combines several trigger flags.
    EXPECT_TRUE(kit->GetFlag(ball, kKitShapeTriggerOnStay));
    // The local pose is relative to the actor at y = 5, which puts the shape at 6 without a step.
    kit->SetLocalPose(ball, At(0, 1, 0));
    EXPECT_NEAR(kit->GetGlobalPose(ball).position.y, 6.0f, 1e-5f);
    kit->SetBoxDimensions(ball, KitVec3{1, 1, 1});  // wrong type: refused
    EXPECT_EQ(errors.codes.back(), kKitErrorInvalidOperation);

    KitMaterialDesc desc;
    desc.dynamicFriction = 0.3f;
    const uint16_t index = kit->CreateMaterial(scene, desc);
    // Index 0 is already taken in a new scene, so the first material created gets 1.
    EXPECT_EQ(index, 1);
    kit->SetMaterialValue(scene, index, KitMaterialValue::StaticFriction, 0.7f);
    kit->SetMaterialFrictionCombineMode(scene, index, kKitCombineMultiply);
    kit->SetMaterialFlags(scene, index, kKitMaterialAnisotropic);
    KitMaterialDesc back;
    ASSERT_TRUE(kit->GetMaterialDesc(scene, index, back));
    EXPECT_EQ(back.staticFriction, 0.7f);
    EXPECT_EQ(back.dynamicFriction, 0.3f);
    EXPECT_EQ(back.frictionCombineMode, kKitCombineMultiply);
    EXPECT_EQ(kit->GetMaterialFlags(scene, index), uint32_t(kKitMaterialAnisotropic));
    kit->ReleaseMaterial(scene, index);
    // A released index is handed out again, so an index kept past its release may name another
    // material.
    EXPECT_EQ(kit->CreateMaterial(scene, desc), index);
}

TEST_F(PhysicsKitQueries, ControllerSlidesAlongWallsAndStandsOnTheGround)
{
    Ground();
    Static(At(3, 1, 0), BoxShape(0.5f, 1, 5));
    KitCapsuleControllerDesc desc;
    // Caps of radius 0.5 on a height of 1.0 make the capsule 2 tall, so at y = 1 its foot is level
    // with the ground.
    desc.position = KitExtendedVec3{0, 1.0, 0};
    desc.radius = 0.5f;
    desc.height = 1.0f;
    desc.skinWidth = 0.01f;
    // The wall's top is at y = 2, far above this step, so the controller has to slide along it and
    // cannot climb it.
    desc.stepOffset = 0.3f;
    const KitControllerManager manager = kit->CreateControllerManager(nullptr);
    const KitController controller = kit->CreateController(manager, scene, desc);
    ASSERT_FALSE(controller.IsNull());
    EXPECT_EQ(kit->Move(controller, KitVec3{0, -0.5f, 0}, 0xFFFFFFFFu, 0.0f, 1.0f), uint32_t(kKitControllerDown));
    EXPECT_NEAR(kit->GetPosition(controller).y, 1.0f, 0.02f);
    // The small downward part keeps the controller pressed on the ground, which is what adds the
    // down flag to the side one.
    const uint32_t flags = kit->Move(controller, KitVec3{4, -0.1f, 1}, 0xFFFFFFFFu, 0.0f, 1.0f);
    EXPECT_EQ(flags, uint32_t(kKitControllerSides | kKitControllerDown));
    const KitExtendedVec3 extended = kit->GetPosition(controller);
    const KitVec3 at{float(extended.x), float(extended.y), float(extended.z)};
    EXPECT_NEAR(at.x, 2.0f, 0.03f);  // stopped by the wall's face at 2.5
    EXPECT_GT(at.z, 0.9f);           // slid along it
    // The move of 0.001 is below the minimum distance of 0.01 passed with it, so nothing moves and
    // no flag is set.
    EXPECT_EQ(kit->Move(controller, KitVec3{0.001f, 0, 0}, 0xFFFFFFFFu, 0.01f, 1.0f), 0u);
    EXPECT_EQ(kit->GetPosition(controller), extended);
    // The controller's capsule is a kinematic shape that reaches its place with the next step.
    EXPECT_FALSE(kit->CheckOverlapSphere(scene, at, 0.1f, kKitDynamicShapes, 0xFFFFFFFFu));
    Step(1);
    EXPECT_TRUE(kit->CheckOverlapSphere(scene, at, 0.1f, kKitDynamicShapes, 0xFFFFFFFFu));
}
} // namespace
