#pragma once
// Overlap tests between boxes, spheres, rays, segments and plane sets.

#include "Runtime/Math/Vector3.h"

#include <cstdint>

class AABB;
class Ray;
struct Plane;

// Strict overlap on all three axes: boxes that only touch do not intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
// As above with touching boxes counted as intersecting.
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
// The box comes closer to the center than radius.
bool IntersectAABBSphere(const AABB& box, const Vector3f& center, float radius);

// Slab test. On a hit, t of the entry (negative when the ray starts inside) and of the exit, in
// units of the direction's length. False when the box lies beside the ray or wholly behind it.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float* tNear, float* tFar);
bool IntersectRayAABB(const Ray& ray, const AABB& box, float* tNear);

// Where the segment a-b crosses the plane; false when it runs parallel to it or does not reach it.
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f* point);

// False as soon as the box lies wholly behind one of the planes; true for no planes.
bool TestPlanesAABB(const Plane* planes, int planeCount, const AABB& box);
// The six frustum planes (left, right, bottom, top, near, far).
bool TestPlanesAABB6(const Plane planes[6], const AABB& box);
// Only the planes whose bit is set in planeMask (plane i is bit i; at most 32 planes).
bool TestPlanesAABBMasked(const Plane* planes, int planeCount, uint32_t planeMask, const AABB& box);
// False as soon as the sphere lies wholly behind one of the planes (normals of unit length).
bool IntersectSpherePlanes(const Vector3f& center, float radius, const Plane* planes, int planeCount);

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);
