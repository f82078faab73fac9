/*
 * Gives scripts the engine's vector, quaternion, matrix, bounds and scalar math. Arguments arrive
 * as references to records whose layout the assertions below pin down, and results are written
 * through a reference or returned. Much of the work lies in preparing input: ClampT limits blend
 * factors, ScaleDown and DirectionOf keep squared lengths from overflowing, and UnitOrIdentity
 * repairs quaternions that are not of unit length. The functions keep no state between calls,
 * which is why the whole table is registered for use from any thread.
 */
#include "Runtime/ExportGenerated/MathBindings.h"

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

// The managed value types pass by reference as these records: consecutive floats in field order.
static_assert(sizeof(Vector3f) == 12 && offsetof(Vector3f, y) == 4 && offsetof(Vector3f, z) == 8);
static_assert(sizeof(Quaternionf) == 16 && offsetof(Quaternionf, z) == 8 && offsetof(Quaternionf, w) == 12);
static_assert(sizeof(Matrix4x4f) == 64 && offsetof(Matrix4x4f, m_Data) == 0);
// Centre comes first and extent second, 12 bytes each; the ray likewise has its origin before its
// direction. If the members were swapped the code would still compile, but the bounds calls would
// take one vector for the other.
static_assert(sizeof(AABB) == 24 && offsetof(AABB, m_Center) == 0 && offsetof(AABB, m_Extent) == 12);
static_assert(sizeof(Ray) == 24 && offsetof(Ray, m_Origin) == 0 && offsetof(Ray, m_Direction) == 12);

namespace
{
namespace MathBindings
{
// Axes no longer than this give the identity rotation.
constexpr float kMinAxisLength = 0.000001f;
// The float nearest 5/12 that the gamma curve has always used; not 1/2.4 (0x3ED55555).
constexpr float kLinearToGammaExponent = 0.41666f;
// The two exponents are not exact reciprocals: 2.4 * 0.41666 = 0.999984. A value converted to
// linear and back can therefore differ slightly from where it started.
constexpr float kGammaToLinearExponent = 2.4f;
// Maps the noise to roughly [0, 1].
constexpr float kNoiseOffset = 0.69f;
constexpr float kNoiseScale = 1.483f;

float ClampT(float t)
{
    // NaN fails both comparisons and comes out as NaN.
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// The axis need not have unit length, because the sine is divided by its length. For axis (0, 2,
// 0) and half angle pi/4, s is 0.7071 / 2 = 0.3536, so y = 0.7071 and w = 0.7071: a quarter turn
// about y.
Quaternionf AxisRotation(const Vector3f& axis, float halfAngle)
{
    const float length = Magnitude(axis);
    // Written as a negated test so that a NaN length also takes the identity branch; "length <=
    // kMinAxisLength" would let it through.
    if (!(length > kMinAxisLength))
        return Quaternionf::identity;
    const float s = std::sin(halfAngle) / length;
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(halfAngle));
}

// The unit quaternion of q's direction; the identity where q has none, as a rotation a script
// gives a transform is: zero (a quaternion field never set), shorter than 1e-5 (denormal ones), or
// not finite. Components too large for the squared length are scaled down first.
Quaternionf UnitOrIdentity(const Quaternionf& q)
{
    const float length = Magnitude(q);
    if (length > Vector3f::epsilon && std::isfinite(length))
        return q / length;
    // Here the length is too short, NaN or infinite. Only the infinite case goes on, since it may
    // come from finite components whose squares overflowed.
    if (!std::isinf(length))
        return Quaternionf::identity;
    const float largest = std::max({std::fabs(q.x), std::fabs(q.y), std::fabs(q.z), std::fabs(q.w)});
    if (!std::isfinite(largest))
        return Quaternionf::identity;
    // After the division the largest component is 1 in magnitude, so the squared length lies
    // between 1 and 4. For example (1e20, 0, 0, 1e20) has squares beyond float range; scaled it is
    // (1, 0, 0, 1), and the result is (0.7071, 0, 0, 0.7071).
    const Quaternionf scaled = q / largest;
    return scaled / Magnitude(scaled);
}

// Vectors much longer than 2^30 made the functions below divide by lengths, or normalize cross
// products, whose squares overflow: they gave NaN, or no axis at all (a Slerp of two vectors of
// length 1e10 turned about nothing). Such vectors are taken scaled down by a power of two that
// brings their largest component to [1, 2), and the functions that scale with their arguments
// give the same result scaled back exactly; shorter vectors pass unchanged.
float ScaleDown(const Vector3f& a, const Vector3f& b)
{
    // Both vectors share one scale, taken from the largest of the six components, so the ratio of
    // their lengths is kept.
    const float largest = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z), std::fabs(b.x), std::fabs(b.y), std::fabs(b.z)});
    if (!(largest > 1073741824.0f) || !std::isfinite(largest))
        return 1.0f;
    int exponent = 0;
    // frexp returns a fraction in [0.5, 1), so the power of two at or below the value is
    // 2^(exponent - 1). For 3 * 2^31 the exponent is 33, the scale is 2^32, and the component
    // becomes 1.5.
    std::frexp(largest, &exponent);
    return std::ldexp(1.0f, exponent - 1);
}
Vector3f DirectionOf(const Vector3f& v)
{
    // The result keeps the direction but is not normalised. The vector is passed twice because
    // ScaleDown measures a pair.
    return v / ScaleDown(v, v);
}

// Smallest power of two not below v. The shifts copy the highest set bit into all lower ones, and
// adding 1 carries into the next power. Subtracting 1 first keeps exact powers unchanged: 8
// becomes 7 and then 8, while 9 becomes 8, 15 and then 16. Zero wraps to all ones and returns to
// 0, as does anything above 2^31.
uint32_t NextPowerOfTwo(uint32_t v)
{
    v -= 1;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return v + 1;
}

// Vector3

void Vector3_CUSTOM_INTERNAL_CALL_Slerp(const Vector3f& from, const Vector3f& to, float t, Vector3f& value)
{
    const float scale = ScaleDown(from, to);
    value = Slerp(from / scale, to / scale, ClampT(t)) * scale;
}

// Both vectors are input and output: the results replace the script's values in place.
void Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize2(Vector3f& a, Vector3f& b)
{
    OrthoNormalize(&a, &b);
}

void Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize3(Vector3f& a, Vector3f& b, Vector3f& c)
{
    OrthoNormalize(&a, &b, &c);
}

void Vector3_CUSTOM_INTERNAL_CALL_RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadiansDelta,
                                                float maxMagnitudeDelta, Vector3f& value)
{
    // maxMagnitudeDelta is a length and has to shrink with the vectors, while the angle does not
    // depend on scale. With vectors of length 2^32 along an axis and a delta of 2^31,
    // RotateTowards sees 1 and 0.5, and its result is multiplied back by 2^32.
    const float scale = ScaleDown(current, target);
    value = RotateTowards(current / scale, target / scale, maxRadiansDelta, maxMagnitudeDelta / scale) * scale;
}

// Quaternion

void Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis(float angle, const Vector3f& axis, Quaternionf& value)
{
    // Converts degrees to half the angle in radians: 90 / 360 * 2 * pi * 0.5 = pi/4.
    const float halfAngle = angle / 360.0f * 2.0f * kPI * 0.5f;
    value = AxisRotation(axis, halfAngle);
}

void Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation(const Vector3f& from, const Vector3f& to, Quaternionf& value)
{
    value = FromToQuaternion(DirectionOf(from), DirectionOf(to));
}

void Quaternion_CUSTOM_INTERNAL_CALL_LookRotation(const Vector3f& givenForward, const Vector3f& givenUp, Quaternionf& value)
{
    const Vector3f forward = DirectionOf(givenForward);
    const Vector3f up = DirectionOf(givenUp);
    Quaternionf q = Quaternionf::identity;
    // When forward and up do not yield a rotation, the fallback turns the z axis onto forward and
    // ignores up. It divides by the length, so that length is checked first; a forward that is too
    // short is logged instead.
    if (!LookRotation(forward, up, &q))
    {
        const float length = Magnitude(forward);
        if (length > Vector3f::epsilon)
            q = FromToQuaternion(Vector3f::zAxis, forward / length);
        else
            LogString("Look rotation viewing vector is zero");
    }
    value = q;
}

void Quaternion_CUSTOM_INTERNAL_CALL_Slerp(const Quaternionf& from, const Quaternionf& to, float t, Quaternionf& value)
{
    value = Slerp(from, to, ClampT(t));
}

void Quaternion_CUSTOM_INTERNAL_CALL_Lerp(const Quaternionf& from, const Quaternionf& to, float t, Quaternionf& value)
{
    t = ClampT(t);
    // q and -q are the same rotation, so a negative dot product means the other sign is nearer and
    // gives the shorter way round. Between (0, 0, 0, 1) and (0, 0, 0, -1), t = 0.5 would otherwise
    // blend to zero.
    const Quaternionf target = Dot(from, to) < 0.0f ? -to : to;
    // A straight blend of two unit quaternions falls inside the unit sphere, so its length has to
    // be restored.
    value = UnitOrIdentity(from + (target - from) * t);
}

void Quaternion_CUSTOM_INTERNAL_CALL_UnclampedSlerp(const Quaternionf& from, const Quaternionf& to, float t, Quaternionf& value)
{
    // Here t goes in as given, so values outside [0, 1] reach Slerp, unlike in the clamped version
    // above.
    value = Slerp(from, to, t);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Inverse(const Quaternionf& rotation, Quaternionf& value)
{
    // The conjugate equals the inverse only for a unit quaternion. For one of length 2 the true
    // inverse would be the conjugate divided by 4, so callers must pass a normalised rotation.
    value = Conjugate(rotation);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf& rotation, Vector3f& value)
{
    // Normalising first means that a quaternion field never set, all zeros, is converted as the
    // identity.
    value = QuaternionToEuler(UnitOrIdentity(rotation));
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f& euler, Quaternionf& value)
{
    value = EulerToQuaternion(euler);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToAxisAngleRad(const Quaternionf& rotation, Vector3f& axis, float& angle)
{
    const Quaternionf q = UnitOrIdentity(rotation);
    // Normalising may leave |w| a step above 1, outside the arc cosine's domain.
    const float w = q.w < -1.0f ? -1.0f : (q.w > 1.0f ? 1.0f : q.w);
    // The angle lies in [0, 2 pi]. For a quarter turn about y, w = 0.7071 gives an angle of 1.5708
    // and sinSquared of 0.5, so y = 0.7071 is multiplied by 1.4142 and the axis is (0, 1, 0).
    angle = 2.0f * std::acos(w);
    const float sinSquared = 1.0f - w * w;
    // w = -1 is a full turn with no axis of its own, like the identity.
    if (Abs(angle) < kMinAxisLength || !(sinSquared > 0.0f))
        axis = Vector3f::xAxis;
    else
        axis = Vector3f(q.x, q.y, q.z) * (1.0f / std::sqrt(sinSquared));
}

void Quaternion_CUSTOM_INTERNAL_CALL_AxisAngle(const Vector3f& axis, float angle, Quaternionf& value)
{
    // The angle is in radians here, whereas AngleAxis takes degrees.
    value = AxisRotation(axis, angle * 0.5f);
}

// Matrix4x4

void Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(const Matrix4x4f& m, Matrix4x4f& value)
{
    // A singular matrix inverts to the zero matrix.
    Matrix4x4f::InvertGeneral(m, value);
}

void Matrix4x4_CUSTOM_INTERNAL_CALL_Transpose(const Matrix4x4f& m, Matrix4x4f& value)
{
    // Built in a local matrix because value may be the same object as m; writing directly would
    // overwrite elements that are still to be read.
    Matrix4x4f result;
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            result.Get(row, column) = m.Get(column, row);
    }
    value = result;
}

bool Matrix4x4_CUSTOM_INTERNAL_CALL_Invert(const Matrix4x4f& m, Matrix4x4f& value)
{
    // Same computation as Inverse, but the success flag goes back to the script.
    return Matrix4x4f::InvertGeneral(m, value);
}

bool Matrix4x4_Get_Custom_PropIsIdentity(const Matrix4x4f& self)
{
    // Compares within a tolerance, so a matrix with small rounding errors still counts as the
    // identity.
    return self.IsIdentity(Vector3f::epsilon);
}

void Matrix4x4_CUSTOM_INTERNAL_CALL_TRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale, Matrix4x4f& value)
{
    value.SetTRS(position, rotation, scale);
}

// Maps the box to [-1, 1] on each axis, looking down negative z. With left 0 and right 10 the x
// scale is 0.2 and the offset -1, so x = 10 lands on 1. With zNear 1 and zFar 11, z = -1 gives -1
// and z = -11 gives 1. Opposite planes must differ, as their distance is a divisor.
Matrix4x4f Matrix4x4_CUSTOM_Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4f m;
    m.Get(0, 0) = 2.0f / (right - left);
    m.Get(1, 1) = 2.0f / (top - bottom);
    m.Get(2, 2) = -2.0f / (zFar - zNear);
    m.Get(0, 3) = -(right + left) / (right - left);
    m.Get(1, 3) = -(top + bottom) / (top - bottom);
    m.Get(2, 3) = -(zFar + zNear) / (zFar - zNear);
    m.Get(3, 3) = 1.0f;
    return m;
}

Matrix4x4f Matrix4x4_CUSTOM_Perspective(float fov, float aspect, float zNear, float zFar)
{
    Matrix4x4f m;
    m.SetPerspective(fov, aspect, zNear, zFar);
    return m;
}

// Bounds

bool Bounds_CUSTOM_INTERNAL_CALL_Internal_Contains(const AABB& bounds, const Vector3f& point)
{
    return bounds.IsInside(point);
}

float Bounds_CUSTOM_INTERNAL_CALL_Internal_SqrDistance(const AABB& bounds, const Vector3f& point)
{
    return SqrDistance(point, bounds);
}

bool Bounds_CUSTOM_INTERNAL_CALL_Internal_IntersectRay(const Ray& ray, const AABB& bounds, float& distance)
{
    // A miss leaves no garbage behind.
    distance = 0.0f;
    return IntersectRayAABB(ray, bounds, &distance);
}

// Mathf

int Mathf_CUSTOM_ClosestPowerOfTwo(int value)
{
    // Unsigned arithmetic makes the wrap at zero well defined. For 5 the candidates are 4 and 8,
    // and 1 < 3 picks 4; for 6 the distances are equal and 8 wins. Zero gives 0.
    const uint32_t v = static_cast<uint32_t>(value);
    const uint32_t next = NextPowerOfTwo(v);
    const uint32_t previous = next >> 1;
    // Ties go to the larger power.
    return static_cast<int>(v - previous < next - v ? previous : next);
}

int Mathf_CUSTOM_NextPowerOfTwo(int value)
{
    return static_cast<int>(NextPowerOfTwo(static_cast<uint32_t>(value)));
}

bool Mathf_CUSTOM_IsPowerOfTwo(int value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    // A power of two has a single set bit, which v - 1 clears: 8 & 7 = 0, but 6 & 5 = 4. Zero also
    // gives true.
    return (v & (v - 1)) == 0;
}

// sRGB curves in single precision.
float Mathf_CUSTOM_GammaToLinearSpace(float value)
{
    // The straight segment near black also takes negative input, so the sign is kept.
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return powf((value + 0.055f) / 1.055f, kGammaToLinearExponent);
    // From 1 upward the curve is a plain power without the 0.055 offset. Both forms give 1 at 1,
    // so they join there; 2 becomes about 5.28.
    return powf(value, kGammaToLinearExponent);
}

float Mathf_CUSTOM_LinearToGammaSpace(float value)
{
    // Negative input becomes 0 here, whereas the opposite conversion lets it through.
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    const float p = powf(value, kLinearToGammaExponent);
    // Mirrors the split in GammaToLinearSpace: above 1 the plain power is returned, and at exactly
    // 1 the offset form gives 1.055 - 0.055 = 1.
    if (value > 1.0f)
        return p;
    return p * 1.055f - 0.055f;
}

float Mathf_CUSTOM_PerlinNoise(float x, float y)
{
    return (PerlinNoise2D(x, y) + kNoiseOffset) / kNoiseScale;
}

// Pure functions of their arguments: any thread may call them.
template<auto Function>
const void* Entry()
{
    return AnyThreadInternalCallEntry<Function>();
}

const InternalCall kMathBindings[] = {
    {"IlvarEngine.Vector3::INTERNAL_CALL_Slerp", Entry<&Vector3_CUSTOM_INTERNAL_CALL_Slerp>()},
    {"IlvarEngine.Vector3::INTERNAL_CALL_Internal_OrthoNormalize2", Entry<&Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize2>()},
    {"IlvarEngine.Vector3::INTERNAL_CALL_Internal_OrthoNormalize3", Entry<&Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize3>()},
    {"IlvarEngine.Vector3::INTERNAL_CALL_RotateTowards", Entry<&Vector3_CUSTOM_INTERNAL_CALL_RotateTowards>()},

    {"IlvarEngine.Quaternion::INTERNAL_CALL_AngleAxis", Entry<&Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis>()},
    {"IlvarEngine.Quaternion::INTERNAL_CALL_FromToRotation", Entry<&Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation>()},
    {"IlvarEngine.Quaternion::INTERNAL_CALL_LookRotation", Entry<&Quaternion_CUSTOM_INTERNAL_CALL_LookRotation>()},
    {"IlvarEngine.Quaternion::INTERNAL_CALL_Slerp", Entry<&Quaternion_CUSTOM_INTERNAL_CALL_Slerp>()},
    {"IlvarEngine.Quaternion::INTERNAL_CALL_Lerp", Entry<&Quaternion_CUSTOM_INTERNAL_CALL_Lerp>()},
    {"IlvarEngine.Quaternion::INTERNAL_CALL_UnclampedSlerp", Entry<&Quaternion_CUSTOM_INTERNAL_CALL_UnclampedSlerp>()},
    {"IlvarEngine.Quaternion::INTERNAL_CALL_Inverse", Entry<&Quaternion_CUSTOM_INTERNAL_CALL_Inverse>()},
    {"IlvarEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad", Entry<&Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad>()},
    {"IlvarEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad", Entry<&Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad>()},
    {"IlvarEngine.Quaternion::INTERNAL_CALL_Internal_ToAxisAngleRad", Entry<&Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToAxisAngleRad>()},
    {"IlvarEngine.Quaternion::INTERNAL_CALL_AxisAngle", Entry<&Quaternion_CUSTOM_INTERNAL_CALL_AxisAngle>()},

    {"IlvarEngine.Matrix4x4::INTERNAL_CALL_Inverse", Entry<&Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse>()},
    {"IlvarEngine.Matrix4x4::INTERNAL_CALL_Transpose", Entry<&Matrix4x4_CUSTOM_INTERNAL_CALL_Transpose>()},
    {"IlvarEngine.Matrix4x4::INTERNAL_CALL_Invert", Entry<&Matrix4x4_CUSTOM_INTERNAL_CALL_Invert>()},
    {"IlvarEngine.Matrix4x4::get_isIdentity", Entry<&Matrix4x4_Get_Custom_PropIsIdentity>()},
    {"IlvarEngine.Matrix4x4::INTERNAL_CALL_TRS", Entry<&Matrix4x4_CUSTOM_INTERNAL_CALL_TRS>()},
    {"IlvarEngine.Matrix4x4::Ortho", Entry<&Matrix4x4_CUSTOM_Ortho>()},
    {"IlvarEngine.Matrix4x4::Perspective", Entry<&Matrix4x4_CUSTOM_Perspective>()},

    {"IlvarEngine.Bounds::INTERNAL_CALL_Internal_Contains", Entry<&Bounds_CUSTOM_INTERNAL_CALL_Internal_Contains>()},
    {"IlvarEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance", Entry<&Bounds_CUSTOM_INTERNAL_CALL_Internal_SqrDistance>()},
    {"IlvarEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay", Entry<&Bounds_CUSTOM_INTERNAL_CALL_Internal_IntersectRay>()},

    {"IlvarEngine.Mathf::ClosestPowerOfTwo", Entry<&Mathf_CUSTOM_ClosestPowerOfTwo>()},
    {"IlvarEngine.Mathf::NextPowerOfTwo", Entry<&Mathf_CUSTOM_NextPowerOfTwo>()},
    {"IlvarEngine.Mathf::IsPowerOfTwo", Entry<&Mathf_CUSTOM_IsPowerOfTwo>()},
    {"IlvarEngine.Mathf::GammaToLinearSpace", Entry<&Mathf_CUSTOM_GammaToLinearSpace>()},
    {"IlvarEngine.Mathf::LinearToGammaSpace", Entry<&Mathf_CUSTOM_LinearToGammaSpace>()},
    {"IlvarEngine.Mathf::PerlinNoise", Entry<&Mathf_CUSTOM_PerlinNoise>()},
};
} // namespace MathBindings
} // namespace

InternalCallTable GetMathBindings()
{
    return InternalCallTable(MathBindings::kMathBindings);
}
