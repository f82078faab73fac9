/*
 * Checks the geometry code's box, plane, ray and sphere queries against expected values that
 * mostly come from simple arithmetic on small boxes. Many tests share kUnitBox and walk a table of
 * cases, streaming the failing input into the message. The transform test has no such hand-worked
 * values for an oblique matrix, so it compares two library routes with BruteForceBounds, which
 * moves the eight corners itself. Cases sit on and just beside the boundaries, because inclusive
 * and strict comparisons give different answers there.
 */
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Math/MathTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// Centre and extent, not minimum and maximum: the box spans -1 to 1 on each axis, so its sides are
// 2 long.
const AABB kUnitBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

// The tight box around the transformed corners, computed directly.
AABB BruteForceBounds(const AABB& box, const Matrix4x4f& m)
{
    // Starting from inverted infinities lets the first corner replace both bounds, whatever its
    // coordinates are.
    Vector3f lo = Vector3f::infinityVec, hi = -Vector3f::infinityVec;
    for (int sx = -1; sx <= 1; sx += 2)
        for (int sy = -1; sy <= 1; sy += 2)
            for (int sz = -1; sz <= 1; sz += 2)
            {
                // The signs are -1 or 1 per axis, so the three loops visit the eight corners.
                Vector3f corner = box.m_Center + Scale(box.m_Extent, Vector3f(float(sx), float(sy), float(sz)));
                Vector3f p = m.MultiplyPoint3(corner);
                lo = Min(lo, p);
                hi = Max(hi, p);
            }
    // Back from minimum and maximum to the centre and half-size that AABB stores.
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}
}

TEST(BoxDistance, SquaredDistanceAndClosestPoint)
{
    struct Case { Vector3f point; float sqrDistance; Vector3f closest; };
    // Only axes on which the point lies outside add to the distance. For (2, -3, 4) the overshoots
    // are 1, 2 and 3, giving 1 + 4 + 9 = 14; for (-2, 2, 0.5) z is inside, which leaves 1 + 1 = 2.
    // A point in the box or on its surface is its own closest point.
    const Case cases[] = {
        {Vector3f(0.5f, -0.2f, 1.0f), 0.0f, Vector3f(0.5f, -0.2f, 1.0f)},
        {Vector3f(3, 0, 0), 4.0f, Vector3f(1, 0, 0)},
        {Vector3f(-2, 2, 0.5f), 2.0f, Vector3f(-1, 1, 0.5f)},
        {Vector3f(2, -3, 4), 14.0f, Vector3f(1, -1, 1)},
    };
    for (const Case& c : cases)
    {
        Vector3f closest;
        // A squared distance can't be negative, so this value shows up if the call leaves the
        // output unwritten, even in the case that expects 0.
        float sqrDistance = -1.0f;
        CalculateClosestPoint(c.point, kUnitBox, closest, sqrDistance);
        EXPECT_FLOAT_EQ(sqrDistance, c.sqrDistance) << c.point;
        EXPECT_EQ(closest, c.closest) << c.point;
        EXPECT_FLOAT_EQ(SqrDistance(c.point, kUnitBox), c.sqrDistance);
    }
}

TEST(BoxContainment, FacesAreInsideAndEncapsulateGrows)
{
    EXPECT_TRUE(kUnitBox.IsInside(Vector3f(1, -1, 1)));
    EXPECT_TRUE(kUnitBox.IsInside(Vector3f(0, 0, 0)));
    EXPECT_FALSE(kUnitBox.IsInside(Vector3f(1.0001f, 0, 0)));

    AABB box = kUnitBox;
    // Each axis grows only on the side where the point sticks out: x to 3 at the top, z to -2 at
    // the bottom, and y not at all.
    box.Encapsulate(Vector3f(3, 0, -2));
    EXPECT_EQ(box.GetMin(), Vector3f(-1, -1, -2));
    EXPECT_EQ(box.GetMax(), Vector3f(3, 1, 1));
}

TEST(MinMaxBox, UnionIgnoresEmptyBoxes)
{
    // A default-constructed box holds nothing. Encapsulating into it must therefore yield exactly
    // the added box, without pulling in the origin.
    MinMaxAABB empty;
    EXPECT_TRUE(empty.IsEmpty());

    MinMaxAABB box(Vector3f(-1, 0, 2), Vector3f(1, 3, 4));
    MinMaxAABB result;
    result.Encapsulate(box);
    EXPECT_EQ(result.m_Min, box.m_Min);
    EXPECT_EQ(result.m_Max, box.m_Max);

    result.Encapsulate(empty);
    EXPECT_EQ(result.m_Min, box.m_Min);
    EXPECT_EQ(result.m_Max, box.m_Max);

    // The union is taken per component: the minimum keeps x = -1 and z = 2 but takes y = -5, and
    // the maximum takes only z = 9.
    result.Encapsulate(MinMaxAABB(Vector3f(0, -5, 3), Vector3f(0, 0, 9)));
    EXPECT_EQ(result.m_Min, Vector3f(-1, -5, 2));
    EXPECT_EQ(result.m_Max, Vector3f(1, 3, 9));

    // Conversion to centre and half-size: y runs from -5 to 3, so the centre is -1 and the extent
    // 4.
    AABB asCenter(result);
    EXPECT_EQ(asCenter.m_Center, Vector3f(0, -1, 5.5f));
    EXPECT_EQ(asCenter.m_Extent, Vector3f(1, 4, 3.5f));
}

TEST(BoxCorners, OrderOfBothCornerForms)
{
    Vector3f corners[8];
    // The index works as three bits: bit 0 picks the upper x, bit 1 the upper y and bit 2 the
    // upper z. Corner 6 is binary 110, hence lower x with upper y and z: (9, 22, 33).
    GetAABBCorners(AABB(Vector3f(10, 20, 30), Vector3f(1, 2, 3)), corners);
    EXPECT_EQ(corners[0], Vector3f(9, 18, 27));
    EXPECT_EQ(corners[1], Vector3f(11, 18, 27));
    EXPECT_EQ(corners[2], Vector3f(9, 22, 27));
    EXPECT_EQ(corners[6], Vector3f(9, 22, 33));
    EXPECT_EQ(corners[7], Vector3f(11, 22, 33));

    // This form walks around the lower z face and then around the upper one, so corners 2 and 3
    // trade places compared with the bit order above, as do 6 and 7. Code that indexes corners
    // can't swap one form for the other.
    GetMinMaxCorners(Vector3f(0, 0, 0), Vector3f(1, 2, 3), corners);
    const Vector3f ring[8] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 2, 0), Vector3f(0, 2, 0),
                              Vector3f(0, 0, 3), Vector3f(1, 0, 3), Vector3f(1, 2, 3), Vector3f(0, 2, 3)};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], ring[i]) << i;
}

TEST(BoxTransforms, AgreeWithTheCornersAndInvert)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    Quaternionf quarter = AxisAngleToQuaternion(Vector3f::zAxis, kPI / 2);

    AABB moved;
    // A quarter turn about z takes (x, y) to (-y, x). The centre (1, 2, 3) becomes (-2, 1, 3) and
    // then moves by 10 in x; the extents swap x and y but stay positive.
    TransformAABB(box, Vector3f(10, 0, 0), quarter, moved);
    EXPECT_VEC_NEAR(moved.m_Center, Vector3f(8, 1, 3), 1e-5f);
    EXPECT_VEC_NEAR(moved.m_Extent, Vector3f(2, 1, 3), 1e-5f);

    AABB back;
    // The round trip restores the original only because a quarter turn keeps the box aligned with
    // the axes. At an oblique angle each step would enclose a turned box and the result would
    // grow.
    InverseTransformAABB(moved, Vector3f(10, 0, 0), quarter, back);
    EXPECT_VEC_NEAR(back.m_Center, box.m_Center, 1e-5f);
    EXPECT_VEC_NEAR(back.m_Extent, box.m_Extent, 1e-5f);

    Matrix4x4f m;
    m.SetTRS(Vector3f(-4, 5, 1), AxisAngleToQuaternion(Normalize(Vector3f(1, 1, 1)), 0.7f), Vector3f(2, 1, 0.5f));
    AABB expected = BruteForceBounds(box, m);
    AABB byMatrix, byCorners;
    TransformAABBByMatrix(box, m, byMatrix);
    TransformAABBByCorners(box, m, byCorners);
    for (const AABB& result : {byMatrix, byCorners})
    {
        EXPECT_VEC_NEAR(result.m_Center, expected.m_Center, 1e-5f);
        EXPECT_VEC_NEAR(result.m_Extent, expected.m_Extent, 1e-5f);
    }
}

TEST(BoxOverlap, StrictAndInclusiveDifferOnlyWhenTouching)
{
    struct Case { AABB other; bool strict, inclusive; };
    // The centres of two such boxes must be less than 2 apart on every axis to overlap. At exactly
    // 2 they share a face, which only the inclusive test accepts. The third box touches in x but
    // has a gap of 0.5 in y, so both tests reject it.
    const Case cases[] = {
        {AABB(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1)), true, true},
        {AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), false, true},
        {AABB(Vector3f(2, 2.5f, 0), Vector3f(1, 1, 1)), false, false},
        {AABB(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f)), true, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IntersectAABBAABB(kUnitBox, c.other), c.strict) << c.other.m_Center;
        EXPECT_EQ(IntersectAABBAABBInclusive(kUnitBox, c.other), c.inclusive) << c.other.m_Center;
    }

    // The box surface is 2 away from the sphere's centre, so a radius of exactly 2 merely touches
    // and doesn't count.
    EXPECT_TRUE(IntersectAABBSphere(kUnitBox, Vector3f(3, 0, 0), 2.01f));
    EXPECT_FALSE(IntersectAABBSphere(kUnitBox, Vector3f(3, 0, 0), 2.0f));
}

TEST(RayBox, SlabTestCases)
{
    struct Case { Ray ray; bool hit; float tNear, tFar; };
    // Distances are in multiples of the ray's direction, which isn't normalised: with (2, 0, 0)
    // the faces at 4 and 6 units come out as 2 and 3. A ray starting inside reports a negative
    // near value, while a box entirely behind the origin is a miss.
    const Case cases[] = {
        {Ray(Vector3f(-5, 0, 0), Vector3f(1, 0, 0)), true, 4, 6},
        {Ray(Vector3f(-5, 0, 0), Vector3f(0, 1, 0)), false, 0, 0},
        {Ray(Vector3f(5, 0, 0), Vector3f(1, 0, 0)), false, 0, 0},
        {Ray(Vector3f(0, 0, 0), Vector3f(0, 0, -1)), true, -1, 1},
        {Ray(Vector3f(-5, 0.5f, 0), Vector3f(2, 0, 0)), true, 2, 3},
        // Lying in a face plane, parallel to it: touches the box.
        {Ray(Vector3f(-5, 1, 0), Vector3f(1, 0, 0)), true, 4, 6},
        {Ray(Vector3f(-5, 1.01f, 0), Vector3f(1, 0, 0)), false, 0, 0},
    };
    for (const Case& c : cases)
    {
        float tNear = 99, tFar = 99;
        ASSERT_EQ(IntersectRayAABB(c.ray, kUnitBox, &tNear, &tFar), c.hit) << c.ray.m_Origin << " " << c.ray.m_Direction;
        if (!c.hit)
            continue;
        EXPECT_FLOAT_EQ(tNear, c.tNear);
        EXPECT_FLOAT_EQ(tFar, c.tFar);
        float nearOnly = 99;
        // The far output can be left out; the near value must stay the same.
        EXPECT_TRUE(IntersectRayAABB(c.ray, kUnitBox, &nearOnly));
        EXPECT_FLOAT_EQ(nearOnly, c.tNear);
    }
}

TEST(PlaneTests, BoxAgainstPlaneSets)
{
    // Plane through the box centre, and a plane the box touches from behind at one corner.
    const Plane throughCentre(Vector3f(1, 0, 0), 0);
    Plane touching;
    // The signed distance to this plane is -x - 1, which is 0 at the box's x = -1 side and
    // negative in the rest of the box. Reaching 0 is enough to pass.
    touching.SetNormalAndPosition(Vector3f(-1, 0, 0), Vector3f(-1, 0, 0));
    // The distance is y - 1.5. The highest point of the box, at y = 1, gives -0.5, so the whole
    // box is behind.
    const Plane beyond(Vector3f(0, 1, 0), -1.5f);

    EXPECT_TRUE(TestPlanesAABB(&throughCentre, 1, kUnitBox));
    EXPECT_TRUE(TestPlanesAABB(&touching, 1, kUnitBox));
    EXPECT_FALSE(TestPlanesAABB(&beyond, 1, kUnitBox));
    // With no planes there is nothing to reject the box.
    EXPECT_TRUE(TestPlanesAABB(nullptr, 0, kUnitBox));

    // Only the last plane rejects the box. Mask bit i enables plane i, so 0x1F skips plane 5 and
    // passes, while 0x20 tests that plane alone and fails.
    const Plane set[6] = {throughCentre, touching, throughCentre, throughCentre, throughCentre, beyond};
    EXPECT_FALSE(TestPlanesAABB6(set, kUnitBox));
    EXPECT_TRUE(TestPlanesAABBMasked(set, 6, 0x1F, kUnitBox));
    EXPECT_FALSE(TestPlanesAABBMasked(set, 6, 0x20, kUnitBox));

    // The centre is 1.5 behind the plane, so a radius of 1.6 reaches the front side and 1.4 does
    // not.
    EXPECT_TRUE(IntersectSpherePlanes(Vector3f(0, 0, 0), 1.6f, &beyond, 1));
    EXPECT_FALSE(IntersectSpherePlanes(Vector3f(0, 0, 0), 1.4f, &beyond, 1));
}

TEST(PlaneTests, SegmentCrossingAndTriangleArea)
{
    const Plane ground(Vector3f(0, 1, 0), -1);
    Vector3f point;
    // The height rises from 0 to 4 and meets the plane y = 1 a quarter of the way along, at x =
    // 0.5.
    ASSERT_TRUE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(2, 4, 0), ground, &point));
    EXPECT_VEC_NEAR(point, Vector3f(0.5f, 1, 0), 1e-6f);
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(5, 0, 0), ground, &point)) << "parallel";
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(5, 1e-7f, 0), ground, &point)) << "nearly parallel";
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 2, 0), Vector3f(0, 3, 0), ground, &point)) << "does not reach";

    EXPECT_FLOAT_EQ(TriangleArea(Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(0, 3, 0)), 6.0f);
}
