#pragma once
// Plane dot(normal, p) + distance = 0. A point is in front (on the kept side) when its signed
// distance is 0 or more. The normal is not necessarily unit length.

#include "Runtime/Math/Vector3.h"

struct Plane
{
    Vector3f normal;
    float distance = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(const Vector3f& inNormal, float inDistance) : normal(inNormal), distance(inDistance) {}
    constexpr Plane(float a, float b, float c, float d) : normal(a, b, c), distance(d) {}

    // The plane through point with the given normal (used as given).
    void SetNormalAndPosition(const Vector3f& inNormal, const Vector3f& point)
    {
        normal = inNormal;
        distance = -Dot(inNormal, point);
    }
    // Scales normal and distance so that the normal has unit length.
    void Normalize()
    {
        float inverseLength = 1.0f / Magnitude(normal);
        normal *= inverseLength;
        distance *= inverseLength;
    }

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
    bool IsInFront(const Vector3f& p) const { return GetDistanceToPoint(p) >= 0.0f; }
};
static_assert(sizeof(Plane) == 16, "Plane is four floats");
