#pragma once
// The transform arithmetic every pose computation of the animation runtime shares: lane-wise float4
// operations, quaternions (x, y, z, w; w the scalar part; Hamilton product) and xforms. Every
// normalization maps a zero vector to zero without dividing by it. Fourth lanes ride along as the
// formulas say: rotate keeps v.w, dot and length use all four lanes, cross sets w to 0.
// Pure functions, callable from any thread.

#include "Runtime/Animation/vorrant/human/HumanPose.h"

#include <cmath>

namespace vorrant
{
namespace math
{
inline float4 operator+(const float4& a, const float4& b)
{
    return float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline float4 operator-(const float4& a, const float4& b)
{
    return float4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline float4 operator-(const float4& a)
{
    return float4(-a.x, -a.y, -a.z, -a.w);
}
// Lane-wise product.
inline float4 operator*(const float4& a, const float4& b)
{
    return float4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}
inline float4 operator*(const float4& a, float s)
{
    return float4(a.x * s, a.y * s, a.z * s, a.w * s);
}
inline float4 operator*(float s, const float4& a)
{
    return a * s;
}

inline float Dot(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
// Over the first three lanes; the fourth lane of the result is 0.
inline float4 Cross(const float4& a, const float4& b)
{
    return float4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
inline float Length(const float4& a)
{
    return std::sqrt(Dot(a, a));
}
// a · (1/|a|) over four lanes; (0, 0, 0, 0) when the squared length is exactly 0.
inline float4 Normalize(const float4& a)
{
    const float lengthSquared = Dot(a, a);
    const float r = lengthSquared == 0.0f ? 0.0f : 1.0f / std::sqrt(lengthSquared);
    return a * r;
}
// powf, without the call where the C library's rules make the result exactly 1 (a base of +1, an
// exponent of ±0): scales are mostly 1 and the fourth lane is, so blends skip most calls.
inline float PowLane(float x, float e)
{
    return (x == 1.0f || e == 0.0f) ? 1.0f : std::pow(x, e);
}
// Lane-wise powf.
inline float4 Pow(const float4& a, float e)
{
    return float4(PowLane(a.x, e), PowLane(a.y, e), PowLane(a.z, e), PowLane(a.w, e));
}
// Lane-wise 1/x.
inline float4 Reciprocal(const float4& a)
{
    return float4(1.0f / a.x, 1.0f / a.y, 1.0f / a.z, 1.0f / a.w);
}

inline float4 QuatIdentity()
{
    return float4(0.0f, 0.0f, 0.0f, 1.0f);
}
// Hamilton product a · b.
inline float4 QuatMul(const float4& a, const float4& b)
{
    return float4(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                  a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline float4 QuatConj(const float4& q)
{
    return float4(-q.x, -q.y, -q.z, q.w);
}
// The rotation of v by a unit q; the fourth lane is v.w unchanged.
inline float4 QuatRotate(const float4& q, const float4& v)
{
    const float ux = 2.0f * v.x, uy = 2.0f * v.y, uz = 2.0f * v.z;
    const float cx = q.y * uz - q.z * uy, cy = q.z * ux - q.x * uz, cz = q.x * uy - q.y * ux;
    const float d = q.x * ux + q.y * uy + q.z * uz;
    return float4(q.w * (cx + q.w * ux) + q.x * d - v.x, q.w * (cy + q.w * uy) + q.y * d - v.y,
                  q.w * (cz + q.w * uz) + q.z * d - v.z, v.w);
}
// -1 when the sign bit of x is set (negative or -0), else +1.
inline float SignFromBit(float x)
{
    return std::signbit(x) ? -1.0f : 1.0f;
}
// normalize(a + w·(σ·b − a)), σ by the sign bit of dot(a, b): the shorter way round.
inline float4 QuatNlerp(const float4& a, const float4& b, float w)
{
    const float sigma = SignFromBit(Dot(a, b));
    return Normalize(a + (b * sigma - a) * w);
}
// The same with a weight per lane.
inline float4 QuatNlerp(const float4& a, const float4& b, const float4& w)
{
    const float sigma = SignFromBit(Dot(a, b));
    return Normalize(a + w * (b * sigma - a));
}
// The rotation scaled toward identity: normalize(w·x, w·y, w·z, q.w).
inline float4 QuatWeight(const float4& q, float w)
{
    return Normalize(float4(w * q.x, w * q.y, w * q.z, q.w));
}
// The shortest rotation turning direction u into direction v; (0, 0, 0, 0) for opposite directions.
inline float4 QuatFromTo(const float4& u, const float4& v)
{
    const float4 c = Cross(u, v);
    return Normalize(float4(c.x, c.y, c.z, Dot(u, v) + std::sqrt(Dot(u, u) * Dot(v, v))));
}

// b expressed in a's frame.
inline xform XformMul(const xform& a, const xform& b)
{
    xform out;
    out.t = a.t + QuatRotate(a.q, a.s * b.t);
    out.q = Normalize(QuatMul(a.q, b.q));
    out.s = a.s * b.s;
    return out;
}
// b expressed relative to a: XformInvMul(a, XformMul(a, b)) is b for a unit rotation and non-zero
// scales.
inline xform XformInvMul(const xform& a, const xform& b)
{
    const float4 inverseScale = Reciprocal(a.s);
    const float4 inverseQ = QuatConj(a.q);
    xform out;
    out.t = QuatRotate(inverseQ, b.t - a.t) * inverseScale;
    out.q = Normalize(QuatMul(inverseQ, b.q));
    out.s = b.s * inverseScale;
    return out;
}
} // namespace math
} // namespace vorrant
