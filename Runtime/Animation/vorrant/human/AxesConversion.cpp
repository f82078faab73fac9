/*
 * Converts joint rotations to normalized muscle values and back, through an axis space defined by
 * a pre-rotation, a post-rotation, signs and limits per node. AxesFromMuscles scales muscles to
 * angles, turns them into half-angle tangents, builds a quaternion and takes it out of axis space;
 * AxesToMuscles walks the same steps backwards. The axes type picks how the three angles combine,
 * and both directions must agree on it. AxesAlignSwing works on rotations only and leaves muscles
 * aside. No state is kept between calls.
 */
#include "Runtime/Animation/vorrant/human/AxesConversion.h"

#include "Runtime/Animation/vorrant/skeleton/XformMath.h"

#include <cmath>

namespace vorrant
{
namespace human
{
using math::float4;

namespace
{
const float kHalfPi = 1.57079637f;
// The half angle's clamp before the tangent; the upper bound lies slightly above π/2.
const float kHalfAngleMin = -1.57079542f;
const float kHalfAngleMax = 1.57079732f;
// Gimbal threshold of the Euler decomposition.
const float kEulerPole = 0.499998987f;
// Stands in for an axis-space w of exactly 0 (a half turn) before dividing by it.
const float kZeroW = 1e-6f;

// The limit on the side of m's sign is the angle at muscle 1: with limits -0.5 and 1.2, -1 gives
// -0.5 and 0.5 gives 0.6. Nothing is clamped, so 2 gives 2.4. A zero limit locks that side at 0,
// and a limit of the wrong sign passes m through.
float MuscleToAngle(float m, float min, float max)
{
    if (m < 0.0f)
        return min < 0.0f ? m * std::fabs(min) : (min > 0.0f ? m : 0.0f);
    return max > 0.0f ? m * max : (max < 0.0f ? m : 0.0f);
}

// Inverse of MuscleToAngle: 0.6 with a maximum of 1.2 gives 0.5. A zero limit returns 0 instead of
// dividing by it.
float AngleToMuscle(float a, float min, float max)
{
    if (a < 0.0f)
        return min < 0.0f ? a / std::fabs(min) : (min > 0.0f ? a : 0.0f);
    return max > 0.0f ? a / max : (max < 0.0f ? a : 0.0f);
}

// A rational approximation of tan(h) on the clamped half angle (huge muscles saturate instead of
// overflowing).
float HalfAngleTangent(float h)
{
    // fmax returns the other operand when one is NaN, so a NaN ends up at the lower bound.
    h = std::fmin(std::fmax(h, kHalfAngleMin), kHalfAngleMax);
    const float h2 = h * h;
    // At h = 0.7854, a quarter of π, numerator and denominator are both about 0.739, giving the
    // expected 1.
    return (h - 0.0957823023f * h2 * h) / (1.0f - 0.429116189f * h2 + 0.00970993657f * h2 * h2);
}

// α/2 rounded as the runtime rounds it: through a value near π/2.
float HalfAngle(float alpha)
{
    const float sign = alpha > 0.0f ? 1.0f : (alpha < 0.0f ? -1.0f : 0.0f);
    // Adding and subtracting π/2 drops the low bits, so a half angle of 5e-9 becomes 0.
    // Reassociating the sum would remove this rounding.
    return sign * ((std::fabs(alpha) * 0.5f + kHalfPi) - kHalfPi);
}

float Lane(const float4& v, int i)
{
    return i == 0 ? v.x : (i == 1 ? v.y : (i == 2 ? v.z : v.w));
}

float Negated(float value, float sign)
{
    // Tests the sign bit rather than comparing with zero, so -0 flips the value too.
    return std::signbit(sign) ? -value : value;
}

float4 ToAxisSpace(const skeleton::Axes& axes, const float4& q)
{
    // Undoes the pre * a * conj(post) built at the end of AxesFromMuscles; it presumes unit pre-
    // and post-rotations.
    return math::Normalize(math::QuatMul(math::QuatMul(math::QuatConj(axes.m_PreQ), q), axes.m_PostQ));
}
} // namespace

const skeleton::Axes* GetNodeAxes(const skeleton::Skeleton& skeleton, UInt32 node)
{
    // A negative id marks a node without axes, and callers must handle the null. The node index
    // itself is not checked.
    const SInt32 axesId = skeleton.m_Node[node].m_AxesId;
    return axesId < 0 ? nullptr : &skeleton.m_AxesArray[UInt32(axesId)];
}

void AxesFromMuscles(const skeleton::Skeleton& skeleton, skeleton::SkeletonPose& local, const float4& v, UInt32 node)
{
    float4& out = local.m_X[node].q;
    const skeleton::Axes* axes = GetNodeAxes(skeleton, node);
    if (axes == nullptr)
    {
        // Without axes, v holds x, y and z of the quaternion relative to w = 1: a lone x of 1 is a
        // quarter turn about x.
        out = math::Normalize(float4(v.x, v.y, v.z, 1.0f));
        return;
    }
    float4 a;
    if (axes->m_Type == 3)
    {
        // Angles in radians about x, then y, then z (fixed axes).
        float c[4] = {}, s[4] = {};
        for (int i = 0; i < 4; ++i)
        {
            c[i] = std::cos(Lane(v, i) * 0.5f);
            s[i] = std::sin(Lane(v, i) * 0.5f);
        }
        a = float4(s[0] * c[1] * c[2] - c[0] * s[1] * s[2], c[0] * s[1] * c[2] + s[0] * c[1] * s[2], c[0] * c[1] * s[2] - s[0] * s[1] * c[2],
                   c[0] * c[1] * c[2] + s[0] * s[1] * s[2]);
    }
    else
    {
        float tau[3];
        for (int i = 0; i < 3; ++i)
        {
            const float alpha = MuscleToAngle(Lane(v, i), Lane(axes->m_Limit.m_Min, i), Lane(axes->m_Limit.m_Max, i));
            // A muscle of 1 with a limit of 1.5708 has half angle 0.7854 and tangent 1, a quarter
            // turn. The sign is applied to the tangent.
            tau[i] = Negated(HalfAngleTangent(HalfAngle(alpha)), Lane(axes->m_Sgn, i));
        }
        // Each branch is the product of a twist (tx, 0, 0, 1) and a swing (0, ty, tz, 1). The two
        // are perpendicular, so w stays 1 before normalizing, which lets AxesToMuscles recover the
        // terms by dividing by w.
        const float tx = tau[0], ty = tau[1], tz = tau[2];
        if (axes->m_Type == 1)
            a = math::Normalize(float4(tx, ty + tx * tz, tz - tx * ty, 1.0f)); // twist first, then swing
        else if (axes->m_Type == 2)
            a = math::Normalize(float4(tx, ty - tx * tz, tz + tx * ty, 1.0f)); // swing first, then twist
        else
            a = math::Normalize(float4(tx, ty, tz, 1.0f));
    }
    out = math::Normalize(math::QuatMul(math::QuatMul(axes->m_PreQ, a), math::QuatConj(axes->m_PostQ)));
}

float4 AxesToMuscles(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& local, UInt32 node)
{
    const float4& q = local.m_X[node].q;
    const skeleton::Axes* axes = GetNodeAxes(skeleton, node);
    if (axes == nullptr)
    {
        const float w = q.w == 0.0f ? kZeroW : q.w;
        return float4(q.x / w, q.y / w, q.z / w, 0.0f);
    }
    const float4 a = ToAxisSpace(*axes, q);
    const float x = a.x, y = a.y, z = a.z, w = a.w;
    float alpha[3];
    if (axes->m_Type == 3)
    {
        // -2t is the sine of the y angle. Near ±1 the x and z turns share one axis, so z is fixed
        // at 0 and x takes the whole turn; this also keeps asin's argument inside its range.
        const float t = z * x - w * y;
        if (t >= kEulerPole)
        {
            alpha[0] = std::atan2(w * x - z * y, -(z * x + w * y));
            alpha[1] = -kHalfPi;
            alpha[2] = 0.0f;
        }
        else if (t <= -kEulerPole)
        {
            alpha[0] = std::atan2(x * y - w * z, w * w + y * y - 0.5f);
            alpha[1] = kHalfPi;
            alpha[2] = 0.0f;
        }
        else
        {
            // Both arguments are half the usual matrix terms, a common factor that atan2 ignores;
            // the 0.5 relies on a unit quaternion.
            alpha[0] = std::atan2(w * x + z * y, w * w + z * z - 0.5f);
            alpha[1] = float(-std::asin(double(2.0f * t)));
            alpha[2] = std::atan2(w * z + x * y, w * w + x * x - 0.5f);
        }
    }
    else
    {
        const float wd = w == 0.0f ? kZeroW : w;
        const float p = x / wd, r1 = y / wd, r2 = z / wd;
        float tau[3];
        if (axes->m_Type == 1)
        {
            tau[0] = p;
            // Solves the type 1 product for the swing. With tangents 0.5, 0.2 and 0.4, r1 is 0.4
            // and r2 is 0.3; then (0.4 - 0.15) / 1.25 = 0.2 and (0.3 + 0.2) / 1.25 = 0.4.
            tau[1] = (r1 - p * r2) / (1.0f + p * p);
            tau[2] = (r2 + p * r1) / (1.0f + p * p);
        }
        else if (axes->m_Type == 2)
        {
            tau[0] = p;
            tau[1] = (r1 + p * r2) / (1.0f + p * p);
            tau[2] = (r2 - p * r1) / (1.0f + p * p);
        }
        else
        {
            tau[0] = p;
            tau[1] = r1;
            tau[2] = r2;
        }
        for (int i = 0; i < 3; ++i)
            alpha[i] = 2.0f * std::atan(Negated(tau[i], Lane(axes->m_Sgn, i)));
    }
    float muscle[3];
    for (int i = 0; i < 3; ++i)
        muscle[i] = AngleToMuscle(alpha[i], Lane(axes->m_Limit.m_Min, i), Lane(axes->m_Limit.m_Max, i));
    return float4(muscle[0], muscle[1], muscle[2], 0.0f);
}

// Turns rotation by the shortest way so that the bone's x axis points as it does under reference,
// without copying the reference's twist about that axis. A node without axes is left alone.
void AxesAlignSwing(const skeleton::Skeleton& skeleton, const float4& reference, float4& rotation, UInt32 node)
{
    const skeleton::Axes* axes = GetNodeAxes(skeleton, node);
    if (axes == nullptr)
        return;
    // The image of the x axis under a rotation.
    const auto xAxis = [](const float4& u) {
        return float4(2.0f * (u.x * u.x + u.w * u.w) - 1.0f, 2.0f * (u.x * u.y + u.z * u.w), 2.0f * (u.x * u.z - u.y * u.w), 0.0f);
    };
    const float4 u1 = math::Normalize(math::QuatMul(reference, axes->m_PostQ));
    const float4 u2 = math::Normalize(math::QuatMul(rotation, axes->m_PostQ));
    const float4 turn = math::QuatFromTo(xAxis(u2), xAxis(u1));
    // Opposite directions have no single shortest turn: a zero turn would collapse the bone.
    if (turn == float4())
        return;
    // Multiplied on the left, since the turn was measured between directions already rotated by
    // both quaternions.
    rotation = math::Normalize(math::QuatMul(turn, rotation));
}
} // namespace human
} // namespace vorrant
