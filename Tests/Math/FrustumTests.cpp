/*
 * Covers frustum corners, polygon clipping, the solid left when a box cuts a frustum, and bounding
 * spheres. The eight corners are the shared input: a helper gets them by inverting a projection,
 * or takes the plain clip cube, and the tests pass them on to the function under test. Their order
 * matters throughout: 0 to 3 are the near face, 4 to 7 the far face, and corner i + 4 lies on the
 * same side edge as corner i. Clipped solids are compared through their bounds, so the order of
 * the output points plays no part.
 */
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Frustum.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Math/MathTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A camera at the origin looking down -z: 90 degrees, square, near 1, far 10. At depth d the
// frustum reaches d to either side.
void CameraCorners(Vector3f corners[8], float fieldOfView = 90, float zFar = 10)
{
    Matrix4x4f projection, clipToWorld;
    projection.SetPerspective(fieldOfView, 1, 1, zFar);
    // ASSERT_TRUE works only in a function returning void, and on failure it returns from this
    // helper, not from the test that called it.
    ASSERT_TRUE(Matrix4x4f::InvertGeneral(projection, clipToWorld));
    CalculateFrustumCorners(clipToWorld, corners);
}

// The corners of the cube [-1, 1]^3 in frustum order (near face at z = -1).
void CubeCorners(Vector3f corners[8])
{
    // With the identity as clip-to-world matrix, the corners of the clip cube come out unchanged.
    CalculateFrustumCorners(Matrix4x4f::identity, corners);
}

MinMaxAABB BoundsOf(const std::vector<Vector3f>& points)
{
    // The box starts empty, so an empty list of points gives an empty box.
    MinMaxAABB bounds;
    for (const Vector3f& p : points)
        bounds.Encapsulate(p);
    return bounds;
}
}

TEST(FrustumCorners, OfAKnownProjectionInCornerOrder)
{
    Vector3f corners[8];
    CameraCorners(corners);
    // Both faces run lower left, lower right, upper right, upper left.
    const Vector3f expected[8] = {
        Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
        Vector3f(-10, -10, -10), Vector3f(10, -10, -10), Vector3f(10, 10, -10), Vector3f(-10, 10, -10),
    };
    for (int i = 0; i < 8; ++i)
        EXPECT_VEC_NEAR(corners[i], expected[i], 1e-4f) << i;

    // Through a camera placed in the world, the corners move with it.
    Vector3f position(3, -2, 7);
    Quaternionf rotation = AxisAngleToQuaternion(Normalize(Vector3f(0, 1, 0.3f)), 0.8f);
    Matrix4x4f projection, view, clipToWorld;
    projection.SetPerspective(90, 1, 1, 10);
    view.SetTRInverse(position, rotation);
    // The view matrix is the inverse of the camera's placement, and projection * view takes world
    // to clip space. Inverting the product leads from clip space back to the world, so each corner
    // is the local one rotated first and then moved.
    ASSERT_TRUE(Matrix4x4f::InvertGeneral(projection * view, clipToWorld));
    CalculateFrustumCorners(clipToWorld, corners);
    for (int i = 0; i < 8; ++i)
        EXPECT_VEC_NEAR(corners[i], position + RotateVectorByQuat(rotation, expected[i]), 2e-4f) << i;
}

TEST(FrustumCorners, CornerWithoutProjectionIsZero)
{
    // The fourth coordinate is z + 1: 0 on the whole near face.
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(3, 2) = 1.0f;
    Vector3f corners[8];
    CalculateFrustumCorners(m, corners);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(corners[i], Vector3f(0, 0, 0));
    // Corner 6 is (1, 1, 1), where the fourth coordinate is 2; dividing by it gives 0.5 on each
    // axis.
    EXPECT_VEC_NEAR(corners[6], Vector3f(0.5f, 0.5f, 0.5f), 1e-6f);
}

TEST(FrustumCorners, SliceInterpolatesBetweenNearAndFar)
{
    Vector3f corners[8];
    CameraCorners(corners);
    Vector3f sliced[8];
    // The fractions run along the edge from near to far corner. Corner 0 goes from -1 to -10, so
    // 0.25 gives -1 - 0.25 * 9 = -3.25; corner 6 uses 0.5, so x becomes 1 + 0.5 * 9 = 5.5.
    SliceFrustumCorners(corners, 0.25f, 0.5f, sliced);
    EXPECT_VEC_NEAR(sliced[0], Vector3f(-3.25f, -3.25f, -3.25f), 1e-4f);
    EXPECT_VEC_NEAR(sliced[6], Vector3f(5.5f, 5.5f, -5.5f), 1e-4f);

    // Input and output are the same array here. Both corners of an edge have to be read before
    // either is written, or the far result would start from the already moved near corner.
    SliceFrustumCorners(corners, 0.25f, 0.5f, corners);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], sliced[i]) << "in place, corner " << i;
}

TEST(PolygonClipping, KeepsTheFrontSide)
{
    const Plane up(Vector3f(0, 1, 0), 0);
    Vector3f out[8];
    Vector3f onPlane[8];
    int outCount = -1, planeCount = 0;

    const Vector3f front[3] = {Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(0, 2, 0)};
    // The polygon lies wholly in front, yet the output starts at its second vertex: each edge
    // contributes its end point, and the closing edge supplies vertex 0 last.
    ASSERT_TRUE(ClipPolygonAgainstPlane(front, 3, up, out, &outCount, onPlane, &planeCount));
    ASSERT_EQ(outCount, 3);
    EXPECT_EQ(out[0], front[1]);
    EXPECT_EQ(out[1], front[2]);
    EXPECT_EQ(out[2], front[0]);
    EXPECT_EQ(planeCount, 0);

    const Vector3f behind[3] = {Vector3f(0, -1, 0), Vector3f(1, -1, 0), Vector3f(0, -2, 0)};
    EXPECT_FALSE(ClipPolygonAgainstPlane(behind, 3, up, out, &outCount, onPlane, &planeCount));
    EXPECT_EQ(outCount, 0);
    // Two points don't make a polygon, so the call fails although both are in front.
    EXPECT_FALSE(ClipPolygonAgainstPlane(front, 2, up, out, &outCount, onPlane, &planeCount));

    // The lower edge gives nothing. The right edge enters at (1, 0, 0) and adds its end (1, 1, 0),
    // the top edge adds (-1, 1, 0), and the left edge leaves at (-1, 0, 0). That makes four
    // points, and the two crossings are also reported as points on the plane.
    const Vector3f square[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    ASSERT_TRUE(ClipPolygonAgainstPlane(square, 4, up, out, &outCount, onPlane, &planeCount));
    const Vector3f expected[4] = {Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0), Vector3f(-1, 0, 0)};
    ASSERT_EQ(outCount, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_VEC_NEAR(out[i], expected[i], 1e-6f) << i;
    ASSERT_EQ(planeCount, 2);
    EXPECT_VEC_NEAR(onPlane[0], Vector3f(1, 0, 0), 1e-6f);
    EXPECT_VEC_NEAR(onPlane[1], Vector3f(-1, 0, 0), 1e-6f);
}

TEST(PolygonClipping, EdgeAlongThePlaneYieldsDefinedPoints)
{
    // The first edge runs from on the plane to a hair behind it: too flat for the segment test.
    const Plane up(Vector3f(0, 1, 0), 0);
    const Vector3f triangle[3] = {Vector3f(0, 0, 0), Vector3f(1, -1e-7f, 0), Vector3f(0, 1, 0)};
    Vector3f out[6];
    int outCount = 0;
    // The outputs for points on the plane may be null.
    ASSERT_TRUE(ClipPolygonAgainstPlane(triangle, 3, up, out, &outCount, nullptr, nullptr));
    // The first edge counts as a crossing and adds one point, the second adds a crossing and its
    // end, and the closing edge adds vertex 0: four in total.
    ASSERT_EQ(outCount, 4);
    for (int i = 0; i < outCount; ++i)
    {
        EXPECT_TRUE(IsFinite(out[i])) << i;
        EXPECT_GE(up.GetDistanceToPoint(out[i]), -1e-6f) << out[i];
    }
    // Since the segment test can't give a crossing for the flat edge, the edge's start point
    // stands in for it.
    EXPECT_EQ(out[0], triangle[0]);
}

TEST(PolygonClipping, ProjectedBoundsAreLimitedToTheViewport)
{
    // Clipping at x = 0 leaves x from 0 to 3 and y from -3 to 3; the viewport then limits both to
    // at most 1 in size, while z stays 0.5. The second polygon is entirely at negative x, so it
    // must not widen the result.
    const Vector3f square[4] = {Vector3f(-3, -3, 0.5f), Vector3f(3, -3, 0.5f), Vector3f(3, 3, 0.5f), Vector3f(-3, 3, 0.5f)};
    const Vector3f hidden[3] = {Vector3f(-5, 0, 0), Vector3f(-4, 1, 0), Vector3f(-4, -1, 0)};
    const Vector3f* polygons[2] = {square, hidden};
    const int counts[2] = {4, 3};
    const Plane right(Vector3f(1, 0, 0), 0);

    MinMaxAABB bounds;
    ProjectClippedPolygonsBounds(polygons, counts, 2, right, Matrix4x4f::identity, bounds);
    EXPECT_VEC_NEAR(bounds.m_Min, Vector3f(0, -1, 0.5f), 1e-6f);
    EXPECT_VEC_NEAR(bounds.m_Max, Vector3f(1, 1, 0.5f), 1e-6f);

    MinMaxAABB untouched;
    // Passes the hidden polygon alone. Nothing survives the clip, so the box has to stay empty.
    ProjectClippedPolygonsBounds(&polygons[1], &counts[1], 1, right, Matrix4x4f::identity, untouched);
    EXPECT_TRUE(untouched.IsEmpty());
}

TEST(FrustumByBox, ClippedSolidIsBoundedByBothShapes)
{
    struct Case { const char* name; bool camera; Vector3f boxMin, boxMax; bool empty; Vector3f min, max; };
    // The expected bounds are those of the common part. In the cutting case the box stops at y = 0
    // and z = -4, so the far face still sets x to ±10, the lowest y to -10 and the lowest z to
    // -10. The box beside the frustum starts at x = 20, but at its depth of 4 to 5 the frustum
    // reaches only 5 sideways.
    const Case cases[] = {
        {"cube by an overlapping box", false, Vector3f(0, 0, 0), Vector3f(2, 2, 2), false, Vector3f(0, 0, 0), Vector3f(1, 1, 1)},
        {"box inside the frustum", true, Vector3f(-0.5f, -0.5f, -5), Vector3f(0.5f, 0.5f, -3), false, Vector3f(-0.5f, -0.5f, -5), Vector3f(0.5f, 0.5f, -3)},
        {"box around the frustum", true, Vector3f(-20, -20, -20), Vector3f(20, 20, 20), false, Vector3f(-10, -10, -10), Vector3f(10, 10, -1)},
        {"box cutting the frustum", true, Vector3f(-20, -20, -20), Vector3f(20, 0, -4), false, Vector3f(-10, -10, -10), Vector3f(10, 0, -4)},
        {"box beside the frustum", true, Vector3f(20, 20, -5), Vector3f(21, 21, -4), true, Vector3f(), Vector3f()},
    };
    for (const Case& c : cases)
    {
        Vector3f corners[8];
        if (c.camera)
            CameraCorners(corners);
        else
            CubeCorners(corners);
        std::vector<Vector3f> points;
        ClipFrustumByBox(corners, c.boxMin, c.boxMax, points);
        if (c.empty)
        {
            EXPECT_TRUE(points.empty()) << c.name;
            continue;
        }
        MinMaxAABB bounds = BoundsOf(points);
        EXPECT_VEC_NEAR(bounds.m_Min, c.min, 1e-4f) << c.name;
        EXPECT_VEC_NEAR(bounds.m_Max, c.max, 1e-4f) << c.name;
    }
}

TEST(FrustumSphere, EachConstructionHoldsTheCorners)
{
    // A negative radius marks a case without a fixed expected sphere; it is checked by its
    // distances to the corners instead.
    struct Case { const char* name; Vector3f corners[8]; Vector3f center; float radius; };
    std::vector<Case> cases(3);

    // A wide frustum: the sphere on the far diagonal already holds the near face.
    cases[0].name = "far face";
    CameraCorners(cases[0].corners);
    // Half the far diagonal is sqrt(10² + 10²) = sqrt(200), about 14.1. The near corners are
    // sqrt(1 + 1 + 81), about 9.1, from this centre and so well inside.
    cases[0].center = Vector3f(0, 0, -10);
    cases[0].radius = std::sqrt(200.0f);

    // The near face, shrunk to a long edge, with the far face small beside it.
    cases[1].name = "near edge";
    // Corners 0 and 2 are 20 apart, so the sphere on their midpoint has radius 10. The far corners
    // are only sqrt(3) from that centre.
    const Vector3f skewed[8] = {Vector3f(0, -10, 0), Vector3f(0, -10, 0), Vector3f(0, 10, 0), Vector3f(0, 10, 0),
                                Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1)};
    std::copy(skewed, skewed + 8, cases[1].corners);
    cases[1].center = Vector3f(0, 0, 0);
    cases[1].radius = 10;

    // A long narrow frustum needs the sphere through all four corners.
    cases[2].name = "four corners";
    // The far face is about 17.6 to either side, so a sphere on its diagonal has a radius of about
    // 25, while the near face is 99 away from its centre.
    CameraCorners(cases[2].corners, 20, 100);
    cases[2].radius = -1;

    for (Case& c : cases)
    {
        Vector3f center;
        float radius = 0;
        CalculateBoundingSphere(c.corners, center, radius);
        if (c.radius >= 0)
        {
            EXPECT_VEC_NEAR(center, c.center, 1e-4f) << c.name;
            EXPECT_NEAR(radius, c.radius, 1e-4f) << c.name;
        }
        else
        {
            // Being equally far from these four corners shows that the sphere passes through them.
            for (int i : {0, 3, 5, 7})
                EXPECT_NEAR(Magnitude(c.corners[i] - center), radius, 1e-3f) << c.name << " corner " << i;
        }
        // Whichever construction was chosen, the sphere has to hold the eight corners, apart from
        // a little rounding.
        for (int i = 0; i < 8; ++i)
            EXPECT_LE(Magnitude(c.corners[i] - center), radius * (1 + 1e-5f) + 1e-4f) << c.name << " corner " << i;
    }
}

TEST(FrustumSphere, FourPointSphereAndItsDegenerateCase)
{
    // Offsets from (1, 2, 3) are 5 along each axis for the first three points and (-3, 4, 0) for
    // the last, which also has length 5.
    const Vector3f onSphere[4] = {Vector3f(6, 2, 3), Vector3f(1, 7, 3), Vector3f(1, 2, 8), Vector3f(-2, 6, 3)};
    Vector3f center;
    float radius = 0;
    ASSERT_TRUE(CalculateSphereFrom4Points(onSphere, center, radius));
    EXPECT_VEC_NEAR(center, Vector3f(1, 2, 3), 1e-5f);
    EXPECT_NEAR(radius, 5.0f, 1e-5f);

    const Vector3f coplanar[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    // A recognisable value, to show that a failed call leaves the centre alone.
    center = Vector3f(9, 9, 9);
    EXPECT_FALSE(CalculateSphereFrom4Points(coplanar, center, radius));
    EXPECT_EQ(center, Vector3f(9, 9, 9));

    // Corners 0, 3, 5 and 7 in one plane, too far apart for either midpoint sphere.
    Vector3f flat[8];
    flat[0] = Vector3f(0, 0, 0);
    flat[3] = Vector3f(0, 1, 0);
    flat[5] = Vector3f(10, 0, 0);
    flat[7] = Vector3f(10, 1, 0);
    // Four coplanar corners don't determine a sphere, so the result must come from another route.
    // It need not be the tightest one: the test asks for a finite centre and a radius that reaches
    // these four corners.
    CalculateBoundingSphere(flat, center, radius);
    EXPECT_TRUE(IsFinite(center));
    for (int i : {0, 3, 5, 7})
        EXPECT_LE(Magnitude(flat[i] - center), radius * (1 + 1e-5f));
}
