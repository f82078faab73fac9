// The scene queries over Bullet: layer masks, every hit along a ray, infinite reach, overlaps that
// follow the shape rather than its bounds, sweeps and the trigger setting of raycasts.

#include "Tests/Dynamics/ReportTestSupport.h"

#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Geometry/Ray.h"

#include <algorithm>
#include <limits>

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// In two's complement, -5 is ~(1 << 2): every layer bit is set but bit 2. A mask of -1 keeps that
// bit too.
constexpr int kDefaultMask = -5;

// Tests place boxes at known spots, query the manager, and compare collider pointers and distances
// worked out by hand. No step is run, so bodies stay where they were put.
class SceneQueries : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        EnsureReportTestClasses(TestKit::Bullet);
        PhysicsFixture::SetUp();
    }
    // The layer is set before the collider is added, so the collider starts out on it. Size means
    // full edge lengths: a default box at x = 3 spans 2.5 to 3.5.
    BoxCollider& Box(const char* name, const Vector3f& at, int layer = 0, const Vector3f& size = Vector3f(1, 1, 1))
    {
        GameObject& gameObject = Make(name, nullptr, at);
        gameObject.SetLayer(layer);
        BoxCollider& box = Add<BoxCollider>(gameObject);
        box.SetSize(size);
        return box;
    }
    // Sorts by address so that comparisons ignore hit order. Duplicates stay in, so a collider
    // reported twice fails the comparison. The result is a separate vector, which a later query
    // cannot overwrite.
    static std::vector<Collider*> CollidersOf(const std::vector<RaycastHit>& hits)
    {
        std::vector<Collider*> colliders;
        for (const RaycastHit& hit : hits)
            colliders.push_back(hit.collider);
        std::sort(colliders.begin(), colliders.end());
        return colliders;
    }
    // Takes its list by value so a braced list can be passed and sorted in place, giving the same
    // order as CollidersOf.
    static std::vector<Collider*> Sorted(std::vector<Collider*> colliders)
    {
        std::sort(colliders.begin(), colliders.end());
        return colliders;
    }
};

TEST_F(SceneQueries, TheDefaultMaskSkipsTheIgnoreRaycastLayer)
{
    BoxCollider& near = Box("Near", Vector3f(3, 0, 0), 2);
    BoxCollider& far = Box("Far", Vector3f(6, 0, 0));
    const Ray ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0));
    RaycastHit hit;
    // Near lies on layer 2, so the ray passes through it and meets Far's face at 6 - 0.5 = 5.5,
    // with the normal pointing back at the origin.
    ASSERT_TRUE(m_Manager->Raycast(ray, kInfinity, hit, kDefaultMask));
    EXPECT_EQ(hit.collider, &far);
    EXPECT_NEAR(hit.distance, 5.5f, 1e-4f);
    EXPECT_NEAR(hit.point.x, 5.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    ASSERT_TRUE(m_Manager->Raycast(ray, kInfinity, hit, -1));
    EXPECT_EQ(hit.collider, &near);
    EXPECT_EQ(CollidersOf(m_Manager->RaycastAll(ray, kInfinity, kDefaultMask)), std::vector<Collider*>{&far});
    // The only collider in reach is left out by a mask without its layer.
    EXPECT_FALSE(m_Manager->Raycast(ray, 4.0f, hit, kDefaultMask));
    // Four metres reach Near's face at 2.5 but not Far's at 5.5, so the layer mask alone decides
    // these answers.
    EXPECT_FALSE(m_Manager->RaycastTest(ray, 4.0f, kDefaultMask));
    EXPECT_TRUE(m_Manager->RaycastTest(ray, 4.0f, 1 << 2));
    // Overlaps with every layer find it.
    EXPECT_EQ(m_Manager->OverlapSphere(Vector3f(3, 0, 0), 0.1f, -1), std::vector<Collider*>{&near});
    EXPECT_TRUE(m_Manager->OverlapSphere(Vector3f(3, 0, 0), 0.1f, kDefaultMask).empty());
}

TEST_F(SceneQueries, RaycastAllThroughThreeStackedBoxesReturnsAllThree)
{
    BoxCollider& bottom = Box("Bottom", Vector3f(0, 0.5f, 0));
    BoxCollider& middle = Box("Middle", Vector3f(0, 1.5f, 0));
    GameObject& top = Make("Top", nullptr, Vector3f(0, 2.5f, 0));
    BoxCollider& topBox = Add<BoxCollider>(top);
    Add<Rigidbody>(top);
    // The tops lie at y = 3, 2 and 1, giving distances 7, 8 and 9. Top carries a Rigidbody, so the
    // list must mix a body's collider with two that have none.
    const std::vector<RaycastHit>& hits = m_Manager->RaycastAll(Ray(Vector3f(0.1f, 10, 0.1f), Vector3f(0, -1, 0)), kInfinity, kDefaultMask);
    EXPECT_EQ(CollidersOf(hits), Sorted({&bottom, &middle, &topBox}));
    for (const RaycastHit& hit : hits)
        EXPECT_NEAR(hit.distance, 10.0f - hit.point.y, 1e-4f);
    // A shorter ray stops at what it reaches; the list is the same one, overwritten.
    const std::vector<RaycastHit>& again = m_Manager->RaycastAll(Ray(Vector3f(0.1f, 10, 0.1f), Vector3f(0, -1, 0)), 8.5f, kDefaultMask);
    // Both references name one list, so `hits` now shows the second result. A caller that needs
    // the first must copy it before querying again.
    EXPECT_EQ(&again, &hits);
    // 8.5 m covers the tops at 7 and 8 m but not the one at 9 m.
    EXPECT_EQ(CollidersOf(again), Sorted({&middle, &topBox}));
}

TEST_F(SceneQueries, InfiniteRaysReachAnyDistanceAndInfiniteSweepsAMillionMetres)
{
    BoxCollider& near = Box("Near", Vector3f(5000, 0, 0));
    Box("Beyond", Vector3f(0, 0, 1500000));
    RaycastHit hit;
    ASSERT_TRUE(m_Manager->Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), kInfinity, hit, -1));
    // Floats near 1.5 million are 0.125 apart, hence the wide tolerance.
    EXPECT_NEAR(hit.distance, 1500000.0f - 0.5f, 1.0f);
    // Unlike the ray, an infinite sweep ends after a million metres, short of this box. With equal
    // end points the capsule is a sphere.
    EXPECT_FALSE(m_Manager->CapsuleCast(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.25f, Vector3f(0, 0, 1), kInfinity, hit, -1));
    EXPECT_TRUE(m_Manager->CapsuleCastAll(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.25f, Vector3f(0, 0, 1), kInfinity, -1).empty());

    ASSERT_TRUE(m_Manager->CapsuleCast(Vector3f(0, -0.1f, 0), Vector3f(0, 0.1f, 0), 0.25f, Vector3f(1, 0, 0), kInfinity, hit, -1));
    EXPECT_EQ(hit.collider, &near);
    EXPECT_NEAR(hit.distance, 5000.0f - 0.5f - 0.25f, 0.05f);
    EXPECT_EQ(hit.barycentricCoordinate.x, 0.0f);
    EXPECT_EQ(hit.barycentricCoordinate.y, 0.0f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    // A finite sweep that stops short finds nothing.
    EXPECT_FALSE(m_Manager->CapsuleCast(Vector3f(0, -0.1f, 0), Vector3f(0, 0.1f, 0), 0.25f, Vector3f(1, 0, 0), 4000.0f, hit, -1));
}

TEST_F(SceneQueries, CapsuleCastAllFindsEveryBoxAlongTheSweep)
{
    BoxCollider& a = Box("A", Vector3f(3, 0, 0));
    BoxCollider& b = Box("B", Vector3f(6, 0, 0));
    Box("Aside", Vector3f(6, 5, 0));
    // The capsule reaches up to y = 0.5 + 0.3 = 0.8, well under Aside's lower face at 4.5.
    const std::vector<RaycastHit>& hits = m_Manager->CapsuleCastAll(Vector3f(0, -0.5f, 0), Vector3f(0, 0.5f, 0), 0.3f, Vector3f(1, 0, 0), 10.0f, -1);
    EXPECT_EQ(CollidersOf(hits), Sorted({&a, &b}));
    // The sweep stops when the capsule's side touches: 3 - 0.5 - 0.3 = 2.2 for the first box and 6
    // - 0.5 - 0.3 = 5.2 for the second.
    for (const RaycastHit& hit : hits)
        EXPECT_NEAR(hit.distance, hit.collider == &a ? 2.2f : 5.2f, 0.02f);
    RaycastHit first;
    ASSERT_TRUE(m_Manager->CapsuleCast(Vector3f(0, -0.5f, 0), Vector3f(0, 0.5f, 0), 0.3f, Vector3f(1, 0, 0), 10.0f, first, -1));
    EXPECT_EQ(first.collider, &a);
}

TEST_F(SceneQueries, OverlapsFollowTheShapeNotItsBounds)
{
    // Turned a quarter about Y by half, the unit-half-size box's bounds reach 1.414 along X and Z.
    GameObject& diamond = Make("Diamond");
    TransformOf(diamond).SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.7853982f));
    BoxCollider& box = Add<BoxCollider>(diamond);
    box.SetSize(Vector3f(2, 2, 2));
    const Vector3f corner(1.2f, 0, 1.2f);  // inside the bounds, 0.697 m from the box
    // Guards the misses below: they tell shape from bounds only if the point really is inside the
    // bounds. Radius 0.3 falls short of the 0.697 m gap, while 0.8 crosses it.
    ASSERT_TRUE(box.GetBounds().IsInside(corner));
    EXPECT_TRUE(m_Manager->OverlapSphere(corner, 0.3f, -1).empty());
    EXPECT_FALSE(m_Manager->CheckSphere(corner, 0.3f, -1));
    // The capsule's axis rises from y = 0 to 0.5, within the box's height of -1 to 1, so the gap
    // stays 0.697 m along it.
    EXPECT_FALSE(m_Manager->CheckCapsule(corner, corner + Vector3f(0, 0.5f, 0), 0.3f, -1));
    EXPECT_EQ(m_Manager->OverlapSphere(corner, 0.8f, -1), std::vector<Collider*>{&box});
    EXPECT_TRUE(m_Manager->CheckSphere(corner, 0.8f, -1));
    EXPECT_TRUE(m_Manager->CheckCapsule(corner, corner + Vector3f(0, 0.5f, 0), 0.8f, -1));
    // Clears bit 0 as well, the box's layer, so a radius that reaches the box still finds nothing.
    EXPECT_FALSE(m_Manager->CheckSphere(corner, 0.8f, kDefaultMask & ~1));
}

TEST_F(SceneQueries, TriggersAreRayHitOnlyWhenTheSettingWasOnAsTheirShapeWasMade)
{
    m_Manager->SetRaycastsHitTriggers(false);
    BoxCollider& hidden = Box("Hidden", Vector3f(3, 0, 0));
    hidden.SetIsTrigger(true);
    // Turning the setting on now leaves Hidden's existing shape as it was; the ray still misses
    // it.
    m_Manager->SetRaycastsHitTriggers(true);
    const Ray ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0));
    RaycastHit hit;
    EXPECT_FALSE(m_Manager->Raycast(ray, kInfinity, hit, -1));
    // Made after the setting went on, and placed along z so that Hidden, on the x axis, is out of
    // this ray's way.
    BoxCollider& seen = Box("Seen", Vector3f(0, 0, 3));
    seen.SetIsTrigger(true);
    ASSERT_TRUE(m_Manager->Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), kInfinity, hit, -1));
    EXPECT_EQ(hit.collider, &seen);
}
} // namespace
