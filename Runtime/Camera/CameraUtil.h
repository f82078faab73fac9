#pragma once
// Rectangle rounding and flipping, frustum planes, and point projection through a camera's
// matrices. Pure functions of their arguments; any thread.

#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

struct RectInt
{
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
};

// x, y rounded half up (also below zero); width, height truncated after adding 0.5.
RectInt RoundToRectInt(const Rectf& rect);

// Turns a top-left-origin rectangle into a bottom-left one on a screen screenHeight pixels high,
// clipped at 0.
void FlipRectForScreen(RectInt& rect, int screenHeight);

enum FrustumPlane
{
    kPlaneFrustumLeft,
    kPlaneFrustumRight,
    kPlaneFrustumBottom,
    kPlaneFrustumTop,
    kPlaneFrustumNear,
    kPlaneFrustumFar,
    kPlaneFrustumNum
};

// The six planes of a clip matrix (left, right, bottom, top, near, far), normals of unit length,
// pointing inside.
void ExtractProjectionPlanes(const Matrix4x4f& worldToClip, Plane planes[kPlaneFrustumNum]);

// World point to screen (pixel) point in the viewport; z = distance in front of the camera. A point
// whose clip w has magnitude 1e-7 or less gives (0, 0, 0) and false.
bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const Rectf& viewport, Vector3f& result);
// Screen point (x, y in pixels of the viewport, z = distance in front of the camera) to world.
// (0, 0, 0) and false when the matrices are degenerate for the point.
bool CameraUnProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const Rectf& viewport, Vector3f& result);
