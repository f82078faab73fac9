#pragma once
// Axis-aligned boxes in two forms: AABB as center and half sizes (serialized as "AABB":
// "m_Center", "m_Extent"), MinMaxAABB as two corners (for growing a box point by point).

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;
struct Quaternionf;
class MinMaxAABB;

class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}
    explicit AABB(const MinMaxAABB& box);

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    void SetCenterAndExtent(const Vector3f& center, const Vector3f& extent) { m_Center = center; m_Extent = extent; }
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }

    // Every coordinate within [center - extent, center + extent]: the faces count as inside.
    bool IsInside(const Vector3f& point) const;
    // Grows the box (through its corners) until it holds the point.
    void Encapsulate(const Vector3f& point);
    // Adds amount to every half size.
    void Expand(float amount) { m_Extent += Vector3f(amount, amount, amount); }

    bool operator==(const AABB& b) const { return m_Center == b.m_Center && m_Extent == b.m_Extent; }
    bool operator!=(const AABB& b) const { return !(*this == b); }

    static const char* GetTypeString() { return "AABB"; }
};
static_assert(sizeof(AABB) == 24, "AABB is center and extent");

class MinMaxAABB
{
public:
    // Empty: the union operations then take the first box or point as it is.
    Vector3f m_Min = Vector3f::infinityVec;
    Vector3f m_Max = -Vector3f::infinityVec;

    constexpr MinMaxAABB() = default;
    constexpr MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    void Init() { *this = MinMaxAABB(); }
    // Empty when min is (+inf, +inf, +inf) or max is (-inf, -inf, -inf).
    bool IsEmpty() const { return m_Min == Vector3f::infinityVec || m_Max == -Vector3f::infinityVec; }
    bool IsValid() const { return !IsEmpty(); }

    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    Vector3f GetSize() const { return m_Max - m_Min; }

    void Encapsulate(const Vector3f& point)
    {
        m_Min = Min(m_Min, point);
        m_Max = Max(m_Max, point);
    }
    // Union; an empty box adds nothing.
    void Encapsulate(const MinMaxAABB& box)
    {
        if (box.IsEmpty())
            return;
        m_Min = Min(m_Min, box.m_Min);
        m_Max = Max(m_Max, box.m_Max);
    }
};
static_assert(sizeof(MinMaxAABB) == 24, "MinMaxAABB is two corners");

inline AABB::AABB(const MinMaxAABB& box) : m_Center(box.GetCenter()), m_Extent(box.GetExtent()) {}

// Squared distance from point to the box, 0 inside; closest is the nearest point of the box
// (point itself when inside).
void CalculateClosestPoint(const Vector3f& point, const AABB& box, Vector3f& closest, float& sqrDistance);
float SqrDistance(const Vector3f& point, const AABB& box);

// The 8 corners with x changing fastest, then y, then z: (-,-,-), (+,-,-), (-,+,-), (+,+,-), (-,-,+) ...
void GetAABBCorners(const AABB& box, Vector3f corners[8]);
// The ring (min.x, min.y), (max.x, min.y), (max.x, max.y), (min.x, max.y) at min.z, then at max.z.
void GetMinMaxCorners(const Vector3f& min, const Vector3f& max, Vector3f corners[8]);

// The box after rotating about its frame origin and moving by position.
void TransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result);
// The world box expressed in the frame of position and rotation.
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result);
// Center through the 3x4 part of the matrix, extents through the absolute 3x3.
void TransformAABBByMatrix(const AABB& box, const Matrix4x4f& matrix, AABB& result);
// The tight box around the 8 corners moved by the 3x4 part of the matrix.
void TransformAABBByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& result);
