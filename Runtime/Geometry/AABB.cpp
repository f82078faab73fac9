/*
 * Queries and transforms on boxes kept as center and half sizes. The distance functions work on
 * the offset from the center, clamped per axis to the half sizes. The transforms move the center
 * as a point and the half sizes through absolute matrix entries, except the corner variant, which
 * rebuilds the box from eight moved points.
 */
#include "Runtime/Geometry/AABB.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// With the signs gone, a row times the half sizes gives the farthest reach along that axis: half
// sizes (1, 1, 1) turned 45 degrees about z reach 0.707 + 0.707 = 1.414 in x and y.
Matrix3x3f AbsoluteMatrix(const Matrix3x3f& m)
{
    Matrix3x3f result;
    for (int i = 0; i < 9; ++i)
        result[i] = Abs(m[i]);
    return result;
}

// The offset is added before the rotation, so it is in the box's own frame. The result is written
// last, so it may be the same object as the box.
void TransformByRotation(const AABB& box, const Vector3f& offset, const Matrix3x3f& rotation, AABB& result)
{
    Vector3f center = rotation.MultiplyVector3(box.m_Center + offset);
    Vector3f extent = AbsoluteMatrix(rotation).MultiplyVector3(box.m_Extent);
    result = AABB(center, extent);
}
}

bool AABB::IsInside(const Vector3f& point) const
{
    for (int i = 0; i < 3; ++i)
    {
        if (point[i] < m_Center[i] - m_Extent[i] || point[i] > m_Center[i] + m_Extent[i])
            return false;
    }
    return true;
}

void AABB::Encapsulate(const Vector3f& point)
{
    MinMaxAABB box(*this);
    box.Encapsulate(point);
    *this = AABB(box);
}

void CalculateClosestPoint(const Vector3f& point, const AABB& box, Vector3f& closest, float& sqrDistance)
{
    Vector3f offset = point - box.m_Center;
    float sum = 0.0f;
    bool clamped = false;
    for (int i = 0; i < 3; ++i)
    {
        float e = box.m_Extent[i];
        if (offset[i] < -e)
        {
            // Only the overshoot counts: offset -3 with half size 1 adds 4 and is clamped to -1.
            sum += Sqr(offset[i] + e);
            offset[i] = -e;
            clamped = true;
        }
        else if (offset[i] > e)
        {
            sum += Sqr(offset[i] - e);
            offset[i] = e;
            clamped = true;
        }
    }
    if (!clamped)
    {
        // Returning the point itself avoids the rounding of subtracting and re-adding the center.
        closest = point;
        sqrDistance = 0.0f;
        return;
    }
    closest = box.m_Center + offset;
    sqrDistance = sum;
}

float SqrDistance(const Vector3f& point, const AABB& box)
{
    Vector3f closest;
    float sqrDistance;
    CalculateClosestPoint(point, box, closest, sqrDistance);
    return sqrDistance;
}

void GetAABBCorners(const AABB& box, Vector3f corners[8])
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int i = 0; i < 8; ++i)
    {
        corners[i] = Vector3f(c.x + ((i & 1) ? e.x : -e.x),
                              c.y + ((i & 2) ? e.y : -e.y),
                              c.z + ((i & 4) ? e.z : -e.z));
    }
}

void GetMinMaxCorners(const Vector3f& min, const Vector3f& max, Vector3f corners[8])
{
    // The order differs from GetAABBCorners: indices 2 and 3, and 6 and 7, are swapped.
    corners[0] = Vector3f(min.x, min.y, min.z);
    corners[1] = Vector3f(max.x, min.y, min.z);
    corners[2] = Vector3f(max.x, max.y, min.z);
    corners[3] = Vector3f(min.x, max.y, min.z);
    corners[4] = Vector3f(min.x, min.y, max.z);
    corners[5] = Vector3f(max.x, min.y, max.z);
    corners[6] = Vector3f(max.x, max.y, max.z);
    corners[7] = Vector3f(min.x, max.y, max.z);
}

void TransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result)
{
    Matrix3x3f m;
    QuaternionToMatrix(rotation, m);
    TransformByRotation(box, Vector3f::zero, m, result);
    result.m_Center += position;
}

void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result)
{
    Matrix3x3f m;
    // The conjugate inverts the rotation only for a unit quaternion.
    QuaternionToMatrix(Conjugate(rotation), m);
    TransformByRotation(box, -position, m, result);
}

void TransformAABBByMatrix(const AABB& box, const Matrix4x4f& matrix, AABB& result)
{
    Vector3f center = matrix.MultiplyPoint3(box.m_Center);
    Vector3f extent = AbsoluteMatrix(Matrix3x3f(matrix)).MultiplyVector3(box.m_Extent);
    result = AABB(center, extent);
}

void TransformAABBByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& result)
{
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    MinMaxAABB bounds;
    for (const Vector3f& corner : corners)
        bounds.Encapsulate(matrix.MultiplyPoint3(corner));
    result = AABB(bounds);
}
