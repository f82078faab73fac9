/*
 * Converts between pixel rectangles, clip space and world space. The matrix pointers are read
 * column by column, so element (row, column) sits at index row + 4 * column. CameraProject and
 * CameraUnProject undo each other when they get the same camera and viewport and matrices that are
 * inverses. Both take the camera to look down its negative Z axis.
 */
#include "Runtime/Camera/CameraUtil.h"

#include <algorithm>
#include <cmath>

RectInt RoundToRectInt(const Rectf& rect)
{
    RectInt result;
    // A bare cast truncates toward zero and would turn -1.2 into 0 instead of -1.
    result.x = static_cast<int>(std::floor(rect.x + 0.5f));
    result.y = static_cast<int>(std::floor(rect.y + 0.5f));
    result.width = static_cast<unsigned>(rect.width + 0.5f);
    result.height = static_cast<unsigned>(rect.height + 0.5f);
    return result;
}

void FlipRectForScreen(RectInt& rect, int screenHeight)
{
    // On a screen 100 high, y = 80 and height = 30 give a = 20 and b = -10, so the result is y = 0
    // with height 20.
    const int a = screenHeight - rect.y;
    const int b = a - static_cast<int>(rect.height);
    const int y = std::max(0, std::min(a, b));
    rect.y = y;
    rect.height = static_cast<unsigned>(std::max(0, std::max(a, b) - y));
}

namespace
{
Plane PlaneFromRows(const Matrix4x4f& m, int row, float sign)
{
    // A point is inside when -w <= x <= w, so row 3 plus the axis row gives the lower bound and
    // row 3 minus it the upper one.
    Plane p(m.Get(3, 0) + sign * m.Get(row, 0), m.Get(3, 1) + sign * m.Get(row, 1), m.Get(3, 2) + sign * m.Get(row, 2),
            m.Get(3, 3) + sign * m.Get(row, 3));
    p.Normalize();
    return p;
}
} // namespace

void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[kPlaneFrustumNum])
{
    planes[kPlaneFrustumLeft] = PlaneFromRows(m, 0, 1.0f);
    planes[kPlaneFrustumRight] = PlaneFromRows(m, 0, -1.0f);
    planes[kPlaneFrustumBottom] = PlaneFromRows(m, 1, 1.0f);
    planes[kPlaneFrustumTop] = PlaneFromRows(m, 1, -1.0f);
    planes[kPlaneFrustumNear] = PlaneFromRows(m, 2, 1.0f);
    planes[kPlaneFrustumFar] = PlaneFromRows(m, 2, -1.0f);
}

bool CameraProject(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const Rectf& viewport, Vector3f& result)
{
    const float* m = worldToClip.GetPtr();
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (std::fabs(w) <= 1.0e-7f)
    {
        result = Vector3f::zero;
        return false;
    }
    const float clipX = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const float clipY = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    result.x = viewport.x + (clipX / w + 1.0f) * viewport.width * 0.5f;
    result.y = viewport.y + (clipY / w + 1.0f) * viewport.height * 0.5f;
    result.z = -Dot(cameraToWorld.GetAxisZ(), p - cameraToWorld.GetPosition());
    return true;
}

bool CameraUnProject(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const Rectf& viewport, Vector3f& result)
{
    result = Vector3f::zero;
    const float x = (p.x - viewport.x) * 2.0f / viewport.width - 1.0f;
    const float y = (p.y - viewport.y) * 2.0f / viewport.height - 1.0f;
    // This depth only picks some point on the pixel's line; the distance asked for in p.z is
    // applied further down.
    const float z = 0.95f;
    const float* m = clipToWorld.GetPtr();
    const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (std::fabs(w) <= 1.0e-7f)
        return false;
    Vector3f world(m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                   m[2] * x + m[6] * y + m[10] * z + m[14]);
    world = world / w;

    const Vector3f cameraPosition = cameraToWorld.GetPosition();
    const Vector3f viewAxis = -cameraToWorld.GetAxisZ();
    const float distance = Dot(world - cameraPosition, viewAxis);
    if (std::fabs(distance) < 1.0e-6f)
        return false;
    // A last row of 0, 0, 0, 1 means parallel rays, so the point slides along the view axis.
    // Otherwise the ray from the camera is scaled: from depth 50 to a wanted 10, by 0.2.
    const bool perspective = m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f;
    if (perspective)
        result = cameraPosition + (world - cameraPosition) * (p.z / distance);
    else
        result = world + viewAxis * (p.z - distance);
    return true;
}
