#pragma once
// Frustum constructions for culling and shadow casting. Frustum corners are 8 points: the near
// face at normalized device (x, y) = (-1,-1), (1,-1), (1,1), (-1,1), then the far face in the same
// order.

#include "Runtime/Math/Vector3.h"

#include <vector>

class Matrix4x4f;
class MinMaxAABB;
struct Plane;

// Corners of the frustum whose clip-to-world matrix (the inverse of a view-projection) is given:
// each is the projective transform of (x, y, z, 1) with z = -1 near and 1 far. A corner whose
// fourth coordinate has magnitude 1e-7 or less becomes (0, 0, 0).
void CalculateFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[8]);

// The part of the frustum between two fractions of the way from its near face to its far face.
// sliced may be corners.
void SliceFrustumCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f sliced[8]);

// Sutherland-Hodgman clip of a polygon, keeping the side in front of the plane (distance 0 or more).
// Fewer than 3 points give nothing. outPoints needs room for 2 * count points. Every intersection
// emitted is also appended to planePoints (room for count more points after *planePointCount),
// unless planePoints is null. Answers whether any point remains.
bool ClipPolygonAgainstPlane(const Vector3f* points, int count, const Plane& plane, Vector3f* outPoints, int* outCount,
                             Vector3f* planePoints, int* planePointCount);

// Clips each polygon by the plane, projects what remains through the matrix (with the perspective
// divide) and grows bounds by it; then the x and y of bounds are limited to [-1, 1].
void ProjectClippedPolygonsBounds(const Vector3f* const* polygons, const int* pointCounts, int polygonCount,
                                  const Plane& plane, const Matrix4x4f& matrix, MinMaxAABB& bounds);

// The part of the frustum inside the box, as the points of the faces of the clipped solid
// (duplicates included): enough to bound it. outPoints is replaced.
void ClipFrustumByBox(const Vector3f corners[8], const Vector3f& boxMin, const Vector3f& boxMax, std::vector<Vector3f>& outPoints);

// A sphere around a frustum slice from its corners 0, 3, 5 and 7.
void CalculateBoundingSphere(const Vector3f corners[8], Vector3f& center, float& radius);
// The sphere through four points; false (outputs untouched) when they lie in one plane.
bool CalculateSphereFrom4Points(const Vector3f points[4], Vector3f& center, float& radius);
