#include "Runtime/Animation/vorrant/human/FootGoal.h"

#include "Runtime/Animation/vorrant/skeleton/XformMath.h"

#include <cmath>

namespace vorrant
{
namespace human
{
using math::float4;
using math::xform;

namespace
{
const float kFootHalfPi = 1.57079637f;
const float kHoldLinear = 0.1f;
const float kDoubleLinear = 1.0f;
const float kHoldAngular = 0.17453292f;  // 10 degrees per second
const float kDoubleAngular = 1.7453293f; // 100 degrees per second

float4 RotationVector(const float4& q)
{
    const float length = std::sqrt(math::Dot(q, q));
    const float4 n = length < 1e-6f ? float4() : q * (1.0f / length);
    const float w = n.w == 0.0f ? 1.0f : n.w;
    return float4(2.0f * std::atan(n.x / w), 2.0f * std::atan(n.y / w), 2.0f * std::atan(n.z / w), 0.0f);
}

// The allowed speed: none below the hold threshold (a speed that is not a number compares as not
// above it), twice the speed above the doubling one.
float Allowed(float speed, float hold, float twice)
{
    if (!(speed > hold))
        return 0.0f;
    return speed > twice ? 2.0f * speed : speed;
}

// The share of a motion of the given size that the allowed speed lets through in deltaTime. A
// share that is not a number (a zero delta time with an unbounded speed) holds the motion.
float Share(float size, float allowed, float deltaTime)
{
    const float speed = size / deltaTime;
    const float share = std::fmin(speed, allowed) / speed;
    return std::isfinite(share) && share >= 0.0f ? share : 0.0f;
}
} // namespace

float RotationVectorLength(const float4& q)
{
    return math::Length(RotationVector(q));
}

xform StabilizeFootGoal(const xform& previous, const xform& goal, float linearSpeed, float angularSpeed, float deltaTime)
{
    xform relative = math::XformInvMul(previous, goal);

    const float distance = math::Length(relative.t);
    if (distance > 0.0f)
        relative.t = relative.t * Share(distance, Allowed(linearSpeed, kHoldLinear, kDoubleLinear), deltaTime);

    const float4 turn = RotationVector(relative.q);
    const float angle = math::Length(turn);
    const float share = angle > 0.0f ? Share(angle, Allowed(angularSpeed, kHoldAngular, kDoubleAngular), deltaTime) : 1.0f;
    // A turn within the allowed speed is kept as it is; a limited one is rebuilt about the same
    // axis from the shortened half angle.
    if (share < 1.0f)
    {
        const float4 half = turn * (0.5f * share);
        const float halfAngle = math::Length(half);
        if (halfAngle > 0.0f)
        {
            const float clamped = std::fmin(halfAngle, kFootHalfPi);
            const float4 axis = half * (1.0f / halfAngle);
            relative.q = float4(axis.x * std::sin(clamped), axis.y * std::sin(clamped), axis.z * std::sin(clamped), std::cos(clamped));
        }
        else
            relative.q = math::QuatIdentity();
    }
    return math::XformMul(previous, relative);
}

float4 FeetSpacingOffset(const float4& goalRotation, bool left, float scale, float feetSpacing)
{
    const float side = left ? -1.0f : 1.0f;
    float4 offset = math::QuatRotate(goalRotation, float4(0.0f, 0.0f, side * scale * feetSpacing, 0.0f));
    offset.y = 0.0f;
    return offset;
}
} // namespace human
} // namespace vorrant
