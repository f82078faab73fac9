// Colliders over the recording kit: where the shape lives, the values its descriptor gets, the
// scaled dimensions of the primitive kinds, their context defaults and skeleton meshes.

#include "Tests/Dynamics/PhysicsTestSupport.h"

#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace
{
// Puts colliders on test objects and reads back, from a kit that records, the shape each collider
// made of its settings and its transform. The tests change a property, then either ask the kit
// about the shape or count logged calls such as CreateShape to tell an update in place from a
// rebuild. Shape handles are fetched again after each step that may rebuild, as a collider can
// hold a different shape afterwards. Expected values are worked out by hand from size, scale and
// pose, so a change to those rules has to be carried over here.
class Colliders : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        EnsurePhysicsClasses(TestKit::Recording);
        PhysicsFixture::SetUp();
        // Cleared last, so that calls logged during set-up do not count in a test.
        RecordingKit().ClearCalls();
    }
    GameObject& MakeScaled(const char* name, const Vector3f& scale, Transform* parent = nullptr)
    {
        GameObject& gameObject = Make(name, parent);
        // The scale is in place before the caller adds a collider, so the shape is created with
        // it.
        TransformOf(gameObject).SetLocalScale(scale);
        return gameObject;
    }
    // Goes by way of the shape, so it is for colliders that have one at that moment.
    static KitActor ActorOf(const Collider& collider) { return RecordingKit().GetActor(collider.GetShape()); }
};

TEST_F(Colliders, ScaledDimensionsOfThePrimitiveKinds)
{
    GameObject& boxObject = MakeScaled("Box", Vector3f(1.0f, -2.0f, 0.5f));
    BoxCollider& box = Add<BoxCollider>(boxObject);
    box.SetSize(Vector3f(2.0f, 4.0f, 6.0f));
    // The kit takes half sizes, and the sign of the scale is dropped: 2 * 1 / 2 = 1, 4 * 2 / 2 = 4
    // and 6 * 0.5 / 2 = 1.5.
    EXPECT_EQ(RecordingKit().GetBoxDimensions(box.GetShape()), (KitVec3{1.0f, 4.0f, 1.5f}));

    // The default radius of 0.5 is multiplied by the largest scale axis without its sign: 0.5 * 3
    // = 1.5 and 0.5 * 4 = 2. A zero scale gives the floor of 1e-5 and not 0.
    const struct { Vector3f scale; float radius; } spheres[] = {{Vector3f(1, 3, 2), 1.5f}, {Vector3f(0, 0, 0), 1e-5f}, {Vector3f(-4, 1, 1), 2.0f}};
    for (const auto& c : spheres)
    {
        SphereCollider& sphere = Add<SphereCollider>(MakeScaled("Sphere", c.scale));
        EXPECT_FLOAT_EQ(RecordingKit().GetRadius(sphere.GetShape()), c.radius);
    }

    // The kit height leaves out the round ends: height times Y scale, less twice the scaled
    // radius, with 1e-5 as the floor. The radius follows the larger of the X and Z scales without
    // sign. In the last row it is 0.5 * 4 = 2, so the height would be 2 - 4 = -2 and is raised to
    // 1e-5.
    const struct { float radius, height; int direction; Vector3f scale; float kitRadius, kitHeight; } capsules[] = {
        {0.5f, 1.0f, 1, Vector3f(1, 1, 1), 0.5f, 1e-5f},
        {0.5f, 3.0f, 1, Vector3f(1, 1, 1), 0.5f, 2.0f},
        // The height follows the Y scale whatever the axis.
        {0.5f, 3.0f, 0, Vector3f(1, 2, 1), 0.5f, 5.0f},
        // A negative radius stays negative in the subtraction.
        {-0.5f, 3.0f, 1, Vector3f(1, 1, 1), 1e-5f, 4.0f},
        {0.5f, 2.0f, 1, Vector3f(3, 1, -4), 2.0f, 1e-5f},
    };
    for (const auto& c : capsules)
    {
        CapsuleCollider& capsule = Add<CapsuleCollider>(MakeScaled("Capsule", c.scale));
        capsule.SetDirection(c.direction);
        capsule.SetRadius(c.radius);
        capsule.SetHeight(c.height);
        EXPECT_FLOAT_EQ(RecordingKit().GetRadius(capsule.GetShape()), c.kitRadius) << c.radius << " " << c.height;
        EXPECT_FLOAT_EQ(RecordingKit().GetHeight(capsule.GetShape()), c.kitHeight) << c.radius << " " << c.height;
    }

    // A radius changed at run time recomputes the height with the new unclamped scaled radius.
    CapsuleCollider& capsule = Add<CapsuleCollider>(MakeScaled("Capsule", Vector3f(2, 1, 1)));
    capsule.SetHeight(5.0f);
    capsule.SetRadius(1.0f);
    // The radius becomes 1 * 2 = 2 and the height 5 - 2 * 2 = 1. With the earlier scaled radius of
    // 1 the height would have stayed at 3.
    EXPECT_FLOAT_EQ(RecordingKit().GetRadius(capsule.GetShape()), 2.0f);
    EXPECT_FLOAT_EQ(RecordingKit().GetHeight(capsule.GetShape()), 1.0f);

    GameObject& rayObject = MakeScaled("Ray", Vector3f(1.0f, -1.5f, 1.0f));
    RaycastCollider& ray = Add<RaycastCollider>(rayObject);
    ray.SetLength(2.0f);
    // Length 2 times a Y scale of 1.5, its sign dropped.
    EXPECT_FLOAT_EQ(RecordingKit().GetHeight(ray.GetShape()), 3.0f);
    EXPECT_FLOAT_EQ(RecordingKit().GetRadius(ray.GetShape()), 1e-5f);
    // The radius is chosen at creation: a trigger ray is thicker from its next creation on.
    ray.SetIsTrigger(true);
    EXPECT_FLOAT_EQ(RecordingKit().GetRadius(ray.GetShape()), 1e-5f);
    // Switching off drops the shape and switching on creates a new one, which is the creation the
    // new radius waits for.
    ray.SetEnabled(false);
    ray.SetEnabled(true);
    EXPECT_FLOAT_EQ(RecordingKit().GetRadius(ray.GetShape()), 0.05f);
}

TEST_F(Colliders, CapsuleAxisTurnsTheKitCapsuleAndUnknownDirectionsActAsY)
{
    GameObject& body = Make("Body");
    Add<Rigidbody>(body);
    // The capsule sits under a body, so its local pose is relative to that body. Neither object is
    // turned, which leaves only the turn that comes from the axis.
    CapsuleCollider& capsule = Add<CapsuleCollider>(Make("Capsule", &TransformOf(body)));
    // Read as x, y, z, w, these are a quarter turn about Z, a half turn about X and a quarter turn
    // about X. The -4.371139e-8 is what float arithmetic gives for the cosine of 90 degrees, half
    // the angle of a half turn, so it is spelled out instead of 0. Direction 7 comes after 2 on
    // purpose: the pose has to change back to that of Y, which a setter that ignored unknown
    // values would not do.
    const struct { int direction; KitQuat rotation; } cases[] = {
        {0, KitQuat{0, 0, 0.70710677f, 0.70710677f}},
        {1, KitQuat{1, 0, 0, -4.371139e-8f}},
        {2, KitQuat{0.70710677f, 0, 0, 0.70710677f}},
        {7, KitQuat{1, 0, 0, -4.371139e-8f}},
    };
    for (const auto& c : cases)
    {
        capsule.SetDirection(c.direction);
        EXPECT_EQ(RecordingKit().GetLocalPose(capsule.GetShape()).rotation, c.rotation) << c.direction;
    }
}

TEST_F(Colliders, TheNearestActiveBodyOwnsTheShape)
{
    GameObject& root = Make("Root");
    Rigidbody& rootBody = Add<Rigidbody>(root);
    GameObject& middle = Make("Middle", &TransformOf(root), Vector3f(0, 1, 0));
    Rigidbody& middleBody = Add<Rigidbody>(middle);
    GameObject& leaf = Make("Leaf", &TransformOf(middle), Vector3f(2, 0, 0));
    BoxCollider& leafBox = Add<BoxCollider>(leaf);
    BoxCollider& middleBox = Add<BoxCollider>(middle);
    EXPECT_EQ(leafBox.GetAttachedRigidbody(), &middleBody);
    EXPECT_EQ(middleBox.GetAttachedRigidbody(), &middleBody);
    // The body passed in is left out of the search, so the next one up the hierarchy is found.
    EXPECT_EQ(leafBox.FindAttachedRigidbody(&middleBody), &rootBody);
    // Posed relative to the body, without scale.
    EXPECT_EQ(RecordingKit().GetLocalPose(leafBox.GetShape()).position, (KitVec3{2, 0, 0}));

    // Moved out from under the bodies, the leaf's shape is rebuilt on a static actor.
    TransformOf(leaf).SetParent(nullptr);
    EXPECT_EQ(leafBox.GetAttachedRigidbody(), nullptr);
    EXPECT_FALSE(leafBox.GetShape().IsNull());
    // Null user data is how the test recognises an actor without a Rigidbody.
    EXPECT_EQ(RecordingKit().GetUserData(ActorOf(leafBox)), nullptr);
}

TEST_F(Colliders, DisabledOrInactiveCollidersHaveNoShapeAndAPointForBounds)
{
    GameObject& wall = Make("Wall", nullptr, Vector3f(3, 4, 5));
    BoxCollider& box = Add<BoxCollider>(wall);
    // Kept to show further down that switching the collider off and on ends in another actor, so
    // an actor handle must not be held across that.
    const KitActor first = ActorOf(box);
    EXPECT_EQ(RecordingKit().GetUserData(first), nullptr);
    box.SetEnabled(false);
    EXPECT_TRUE(box.GetShape().IsNull());
    // Without a shape the bounds shrink to a box of no extent at the object's position.
    EXPECT_EQ(box.GetBounds(), AABB(Vector3f(3, 4, 5), Vector3f(0, 0, 0)));
    Vector3f closest;
    float sqrDistance;
    box.ClosestPointOnBounds(Vector3f(3, 4, 7), closest, sqrDistance);
    EXPECT_EQ(closest, Vector3f(3, 4, 5));
    // The distance is squared: from z = 5 to z = 7 is 2, which gives 4.
    EXPECT_EQ(sqrDistance, 4.0f);
    box.SetEnabled(true);
    EXPECT_NE(ActorOf(box), first);
    // The collider itself stays enabled here; an inactive object is enough to take its shape away.
    wall.Deactivate();
    EXPECT_TRUE(box.GetShape().IsNull());
    EXPECT_EQ(box.GetAttachedRigidbody(), nullptr);
    wall.Activate();
    EXPECT_FALSE(box.GetShape().IsNull());
}

TEST_F(Colliders, LayerTriggerAndMaterialChangesKeepTheShape)
{
    // Decides which flag bits a trigger gets. With the setting off, 0x40 is added to the three low
    // bits, making 0x47; with it on, at the end of the test, only 0x07 remains.
    m_Manager->SetRaycastsHitTriggers(false);
    GameObject& zone = Make("Zone");
    BoxCollider& box = Add<BoxCollider>(zone);
    const KitShape shape = box.GetShape();
    // Forgets the creation of the box, so that the empty CreateShape and CreateActor lists below
    // speak for the changes alone.
    RecordingKit().ClearCalls();
    zone.SetLayer(9);
    EXPECT_EQ(RecordingKit().GetGroup(shape), 9);
    box.SetIsTrigger(true);
    EXPECT_EQ(RecordingKit().GetFlags(shape) & 0x47u, 0x47u);
    box.SetIsTrigger(false);
    EXPECT_EQ(RecordingKit().GetFlags(shape) & 0x47u, 0u);
    PhysicMaterial& rubber = MakeMaterial("Rubber");
    box.SetMaterial(&rubber);
    EXPECT_EQ(RecordingKit().GetMaterial(shape), UInt16(rubber.GetMaterialIndex()));
    // The same handle after all the changes, so they were applied to the live shape.
    EXPECT_EQ(box.GetShape(), shape);
    EXPECT_TRUE(RecordingKit().CallsStartingWith("CreateShape").empty());
    EXPECT_TRUE(RecordingKit().CallsStartingWith("CreateActor").empty());

    // A trigger from the start carries the bits in its descriptor; raycasts see it again once
    // they may hit triggers.
    m_Manager->SetRaycastsHitTriggers(true);
    box.SetIsTrigger(true);
    box.SetEnabled(false);
    box.SetEnabled(true);
    EXPECT_EQ(RecordingKit().GetFlags(box.GetShape()) & 0x47u, 0x07u);
    // The new shape takes its group from the object's layer, which was set while the old shape
    // existed.
    EXPECT_EQ(RecordingKit().GetGroup(box.GetShape()), 9);
}

TEST_F(Colliders, ANonFinitePoseLeavesNoShapeButStillUpdatesTheMass)
{
    GameObject& body = Make("Body");
    Add<Rigidbody>(body);
    GameObject& child = Make("Child", &TransformOf(body));
    BoxCollider& box = Add<BoxCollider>(child);
    const KitPose before = RecordingKit().GetLocalPose(box.GetShape());
    {
        ConsoleCapture capture;
        // The collider keeps the bad centre even though the live shape stays where it was. That is
        // why creating the shape anew fails further down.
        box.SetCenter(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0));
        EXPECT_NE(capture.Text().find("Invalid parameter because it was infinity or nan."), std::string::npos);
        EXPECT_EQ(RecordingKit().GetLocalPose(box.GetShape()), before);
    }
    // The first capture has ended with its block, so this one counts only what switching off and
    // on writes.
    ConsoleCapture capture;
    RecordingKit().ClearCalls();
    box.SetEnabled(false);
    box.SetEnabled(true);
    EXPECT_TRUE(box.GetShape().IsNull());
    EXPECT_EQ(capture.EntryCount(), 1);
    EXPECT_NE(capture.Text().find("Invalid parameter because it was infinity or nan."), std::string::npos);
    EXPECT_TRUE(RecordingKit().CallsStartingWith("CreateShape").empty());
    // One update covers the pair of calls: the body's mass is worked out again even though no new
    // shape came of it.
    EXPECT_EQ(RecordingKit().CallsStartingWith("UpdateMassFromShapes").size(), 1u);
}

TEST_F(Colliders, ContextDefaultsFitTheLocalBounds)
{
    // Stands in for the bounds of an object's geometry. Returning false means there are none, and
    // the collider keeps its plain defaults.
    SetCalculateLocalBoundsFunction([](GameObject& gameObject, Vector3f& center, Vector3f& extents) {
        if (std::string(gameObject.GetName()) != "Fitted")
            return false;
        center = Vector3f(0, 1, 0);
        extents = Vector3f(0.5f, 1.0f, 0.25f);
        return true;
    });
    GameObject& fitted = Make("Fitted");
    GameObject& plain = Make("Plain");
    BoxCollider& box = Add<BoxCollider>(fitted);
    // Extents are half sizes, so the box takes twice their value on each axis.
    EXPECT_EQ(box.GetSize(), Vector3f(1, 2, 0.5f));
    EXPECT_EQ(box.GetCenter(), Vector3f(0, 1, 0));
    EXPECT_EQ(Add<BoxCollider>(plain).GetSize(), Vector3f(1, 1, 1));
    SphereCollider& sphere = Add<SphereCollider>(Make("Fitted"));
    // The largest of the three extents, 1.0 on Y, becomes the radius.
    EXPECT_EQ(sphere.GetRadius(), 1.0f);
    EXPECT_EQ(sphere.GetCenter(), Vector3f(0, 1, 0));
    EXPECT_EQ(Add<SphereCollider>(Make("Plain")).GetRadius(), 0.5f);
    CapsuleCollider& capsule = Add<CapsuleCollider>(Make("Fitted"));
    // The radius takes the larger of the X and Z extents, 0.5 over 0.25, and the height is twice
    // the Y extent.
    EXPECT_EQ(capsule.GetRadius(), 0.5f);
    EXPECT_EQ(capsule.GetHeight(), 2.0f);
    EXPECT_EQ(capsule.GetDirection(), 1);
    RaycastCollider& ray = Add<RaycastCollider>(Make("Fitted"));
    EXPECT_EQ(ray.GetLength(), 1.0f);
    EXPECT_EQ(ray.GetCenter(), Vector3f(0, 1, 0));
    // The function was set outside the fixture, so it is taken back here to keep it from sizing
    // colliders elsewhere.
    SetCalculateLocalBoundsFunction(nullptr);
}

// Every edge of a closed, consistently wound mesh is walked once in each direction.
void ExpectClosedMesh(const KitMeshDesc& mesh, const char* kind)
{
    // Keyed by start and end point, so the two directions of an edge are separate entries.
    std::map<std::pair<UInt32, UInt32>, int> edges;
    ASSERT_EQ(mesh.triangles.size() % 3, 0u) << kind;
    for (size_t t = 0; t < mesh.triangles.size(); t += 3)
        for (int i = 0; i < 3; ++i)
        {
            const UInt32 a = mesh.triangles[t + size_t(i)], b = mesh.triangles[t + size_t((i + 1) % 3)];
            ASSERT_LT(a, mesh.points.size()) << kind;
            ++edges[{a, b}];
        }
    // A count above 1 means two triangles run along an edge in the same direction, so one is wound
    // the wrong way or repeated. A missing reverse means a hole.
    for (const auto& [edge, count] : edges)
    {
        EXPECT_EQ(count, 1) << kind << " " << edge.first << "-" << edge.second;
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << kind << " " << edge.first << "-" << edge.second;
    }
    // Euler's formula, points + faces - edges = 2. The map holds each edge twice, hence the
    // halving: a box with 8 points and 12 triangles has 36 entries, and 8 + 12 - 18 = 2. A point
    // that no triangle uses would upset the sum as well.
    EXPECT_EQ(mesh.points.size() + mesh.triangles.size() / 3 - edges.size() / 2, 2u) << kind << ": a closed mesh of genus 0";
}

TEST_F(Colliders, SkeletonMeshesAreClosedAndShrunkByTheFactor)
{
    GameObject& gameObject = Make("Shapes");
    // Shared by the three builds, so each must replace what the last one left; leftovers would
    // spoil the counts.
    KitMeshDesc mesh;
    BoxCollider& box = Add<BoxCollider>(gameObject);
    box.SetSize(Vector3f(2, 4, 6));
    box.BuildCCDSkeletonMesh(0.5f, mesh);
    ExpectClosedMesh(mesh, "box");
    // The corner at half size (1, 2, 3), times 0.5.
    EXPECT_EQ(mesh.points[3], (KitVec3{0.5f, 1.0f, 1.5f}));
    SphereCollider& sphere = Add<SphereCollider>(Make("Sphere"));
    sphere.BuildCCDSkeletonMesh(0.5f, mesh);
    ExpectClosedMesh(mesh, "sphere");
    EXPECT_EQ(mesh.points[5], (KitVec3{0.0f, 0.25f, 0.0f}));
    CapsuleCollider& capsule = Add<CapsuleCollider>(Make("Capsule"));
    capsule.SetHeight(3.0f);
    capsule.BuildCCDSkeletonMesh(0.5f, mesh);
    ExpectClosedMesh(mesh, "capsule");
    // Only the radius shrinks. The straight part reaches 1.5 - 0.5 = 1 above the centre, and the
    // cap adds 0.5 * 0.5 = 0.25.
    EXPECT_EQ(mesh.points[9], (KitVec3{0.0f, 1.25f, 0.0f}));
}

TEST_F(Colliders, ContinuousDetectionGivesSkeletonsAndTheDynamicBitOnlyInMode2)
{
    GameObject& gameObject = Make("Body");
    Rigidbody& body = Add<Rigidbody>(gameObject);
    BoxCollider& box = Add<BoxCollider>(gameObject);
    EXPECT_TRUE(RecordingKit().GetCCDSkeleton(box.GetShape()).IsNull());
    // The order matters: each mode differs from the one before, beginning with a body that has no
    // skeleton, so each step must rebuild exactly once.
    const struct { int mode; bool skeleton; bool dynamicBit; } cases[] = {{1, true, false}, {2, true, true}, {0, false, false}};
    for (const auto& c : cases)
    {
        // Read before the mode changes, because the rebuild replaces the shape it is read from.
        const KitCCDSkeleton previous = RecordingKit().GetCCDSkeleton(box.GetShape());
        RecordingKit().ClearCalls();
        body.SetCollisionDetectionMode(c.mode);
        EXPECT_EQ(RecordingKit().CallsStartingWith("CreateShape").size(), 1u) << c.mode;
        // The rebuild releases the previous skeleton with its shape.
        const std::vector<std::string> released = RecordingKit().CallsStartingWith("ReleaseCCDSkeleton");
        EXPECT_EQ(released.size(), previous.IsNull() ? 0u : 1u) << c.mode;
        if (!released.empty())
        {
            EXPECT_EQ(released[0], "ReleaseCCDSkeleton(#" + std::to_string(previous.index) + ")");
        }
        EXPECT_EQ(!RecordingKit().GetCCDSkeleton(box.GetShape()).IsNull(), c.skeleton) << c.mode;
        EXPECT_EQ((RecordingKit().GetFlags(box.GetShape()) & kKitShapeDynamicDynamicCCD) != 0, c.dynamicBit) << c.mode;
        // The same mode again rebuilds nothing.
        RecordingKit().ClearCalls();
        body.SetCollisionDetectionMode(c.mode);
        EXPECT_TRUE(RecordingKit().CallsStartingWith("CreateShape").empty()) << c.mode;
    }
}

TEST_F(Colliders, SettingTheCentreMovesTheShape)
{
    GameObject& staticObject = Make("Static", nullptr, Vector3f(1, 0, 0));
    SphereCollider& sphere = Add<SphereCollider>(staticObject);
    sphere.SetCenter(Vector3f(0, 2, 0));
    // The object's position (1, 0, 0) plus the centre (0, 2, 0).
    EXPECT_EQ(RecordingKit().GetGlobalPose(sphere.GetShape()).position, (KitVec3{1, 2, 0}));

    GameObject& bodyObject = Make("Body");
    Add<Rigidbody>(bodyObject);
    BoxCollider& box = Add<BoxCollider>(Make("Child", &TransformOf(bodyObject), Vector3f(0, 1, 0)));
    RecordingKit().ClearCalls();
    box.SetCenter(Vector3f(0, 0, 3));
    // The child's offset from the body (0, 1, 0) plus the centre (0, 0, 3).
    EXPECT_EQ(RecordingKit().GetLocalPose(box.GetShape()).position, (KitVec3{0, 1, 3}));
    // Moving a shape on a body shifts its mass, so it is worked out again, once.
    EXPECT_EQ(RecordingKit().CallsStartingWith("UpdateMassFromShapes").size(), 1u);
}
} // namespace
