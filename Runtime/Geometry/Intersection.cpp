/*
 * Answers overlap questions with plain arithmetic on box centers, half-extents and signed plane
 * distances. The box-against-planes tests share one helper that looks at the box corner farthest
 * along the normal, and the shorter ray overload runs the full slab test and drops the exit.
 * Nothing is kept between calls, and output pointers are written only on a hit.
 */
#include "Runtime/Geometry/Intersection.h"

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"

namespace
{
// Segments whose direction has less than this along the plane normal count as parallel to it.
constexpr float kParallelSegmentEpsilon = 1e-6f;

// reach is the box's half-size along the normal, so the sum is the signed distance of its foremost
// corner. Normal (0, 1, 0), distance 0, center y -3 and extent y 2 give -1: behind. A longer
// normal scales every term alike and leaves the sign as it is.
bool IsBehindPlane(const Plane& p, const AABB& box)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    float reach = Abs(p.normal.x) * e.x + Abs(p.normal.y) * e.y + Abs(p.normal.z) * e.z;
    return Dot(p.normal, c) + p.distance + reach < 0.0f;
}
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    // Written as a negated "less than" so that a NaN reports no overlap.
    for (int i = 0; i < 3; ++i)
        if (!(Abs(a.m_Center[i] - b.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(Abs(a.m_Center[i] - b.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Vector3f& center, float radius)
{
    return SqrDistance(center, box) < radius * radius;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float* tNear, float* tFar)
{
    float nearT = -kInfinity;
    float farT = kInfinity;
    for (int i = 0; i < 3; ++i)
    {
        float d = box.m_Center[i] - ray.m_Origin[i];
        float e = box.m_Extent[i];
        float dir = ray.m_Direction[i];
        if (dir == 0.0f)
        {
            // Parallel to this slab: the slab holds the whole ray or none of it (faces included).
            if (d + e < 0.0f || d - e > 0.0f)
                return false;
            continue;
        }
        float t1 = (d + e) / dir;
        float t2 = (d - e) / dir;
        // Min and max sort the two crossings, whose order flips with the sign of dir. Center 5,
        // extent 1, origin 0 and dir 2 give 3 and 2: entry 2, exit 3.
        nearT = FloatMax(nearT, FloatMin(t1, t2));
        farT = FloatMin(farT, FloatMax(t1, t2));
        if (farT < nearT || farT < 0.0f)
            return false;
    }
    *tNear = nearT;
    *tFar = farT;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float* tNear)
{
    float tFar;
    return IntersectRayAABB(ray, box, tNear, &tFar);
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f* point)
{
    Vector3f ab = b - a;
    float g = Dot(ab, plane.normal);
    if (Abs(g) < kParallelSegmentEpsilon)
        return false;
    // Signed distances of 3 at a and -1 at b give g = -4 and t = -3 / -4 = 0.75.
    float t = (-Dot(a, plane.normal) - plane.distance) / g;
    if (t < 0.0f || t > 1.0f)
        return false;
    *point = a + ab * t;
    return true;
}

// A box outside the volume still passes when no single plane has it wholly behind.
bool TestPlanesAABB(const Plane* planes, int planeCount, const AABB& box)
{
    for (int i = 0; i < planeCount; ++i)
        if (IsBehindPlane(planes[i], box))
            return false;
    return true;
}

bool TestPlanesAABB6(const Plane planes[6], const AABB& box)
{
    return TestPlanesAABB(planes, 6, box);
}

bool TestPlanesAABBMasked(const Plane* planes, int planeCount, uint32_t planeMask, const AABB& box)
{
    // Shifting a 32-bit value by 32 or more is undefined, hence the cap.
    int count = planeCount < 32 ? planeCount : 32;
    for (int i = 0; i < count; ++i)
        if ((planeMask & (1u << i)) != 0 && IsBehindPlane(planes[i], box))
            return false;
    return true;
}

bool IntersectSpherePlanes(const Vector3f& center, float radius, const Plane* planes, int planeCount)
{
    for (int i = 0; i < planeCount; ++i)
        if (planes[i].GetDistanceToPoint(center) + radius < 0.0f)
            return false;
    return true;
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return Magnitude(Cross(b - a, c - a)) * 0.5f;
}
