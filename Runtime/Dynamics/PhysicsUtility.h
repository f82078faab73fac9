#pragma once
// Conversions between the engine's math types and the kit's, the smallest dimension the engine
// ever hands to the kit and the reach of sweeps.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <algorithm>
#include <cmath>

// Sizes below this would give the kit degenerate shapes.
constexpr float kMinColliderDimension = 1e-5f;
// How far an infinite sweep reaches, in metres, and the most hits a sweep for all hits reports.
constexpr float kInfiniteSweepDistance = 1000000.0f;
constexpr uint32_t kMaxSweepHits = 128;

// An upright capsule's kit sizes under a lossy scale: the radius follows the larger of the |x| and
// |z| scales, the height between the hemisphere centres the |y| scale less both (unclamped) caps;
// each at least kMinColliderDimension.
// The largest half extent, radius or height a collider's scaled size is held at (Collider::
// HoldScaledSize): every shape of that size has a finite volume and inertia.
constexpr float kHeldColliderExtent = 1e12f;

inline float CapsuleScaledRadius(float radius, const Vector3f& scale)
{
    return std::max(kMinColliderDimension, radius * std::max(std::fabs(scale.x), std::fabs(scale.z)));
}
inline float CapsuleScaledHeight(float height, float radius, const Vector3f& scale)
{
    const float caps = 2.0f * radius * std::max(std::fabs(scale.x), std::fabs(scale.z));
    return std::max(kMinColliderDimension, std::max(kMinColliderDimension, std::fabs(height * scale.y)) - caps);
}

inline KitVec3 ToKit(const Vector3f& v) { return KitVec3{v.x, v.y, v.z}; }
inline KitQuat ToKit(const Quaternionf& q) { return KitQuat{q.x, q.y, q.z, q.w}; }
inline KitPose ToKitPose(const Vector3f& position, const Quaternionf& rotation) { return KitPose{ToKit(rotation), ToKit(position)}; }
inline Vector3f FromKit(const KitVec3& v) { return Vector3f(v.x, v.y, v.z); }
inline Quaternionf FromKit(const KitQuat& q) { return Quaternionf(q.x, q.y, q.z, q.w); }

// Half a turn about X: turns the kit capsule's own Y axis onto the collider's -Y axis.
inline constexpr Quaternionf kHalfTurnAboutX = Quaternionf(1.0f, 0.0f, 0.0f, -4.371139e-8f);
