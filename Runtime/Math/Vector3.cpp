/*
 * Builds orthonormal frames and moves, turns, blends and normalises vectors. RotateTowards and
 * Slerp split a vector into length and direction, turn the direction with RotateAbout and multiply
 * the new length back in. Both fall back to a straight-line form when a length is near zero or the
 * directions nearly agree, since no usable rotation axis exists then.
 */
#include "Runtime/Math/Vector3.h"

#include "Runtime/Math/Matrix3x3.h"

namespace
{
// 1 / sqrt(2): beyond it z is the larger part of a unit vector.
constexpr float kOneOverSqrt2 = 0.70710677f;

// Moves from towards to by at most maxDelta.
float ClampedMove(float from, float to, float maxDelta)
{
    float delta = to - from;
    if (delta > 0.0f)
        return from + FloatMin(delta, maxDelta);
    // Downward case: from 5 to 2 with a limit of 1 gives 5 - min(3, 1) = 4.
    return from - FloatMin(-delta, maxDelta);
}

// Both callers pass a unit axis; the angle is in radians.
Vector3f RotateAbout(const Vector3f& axis, float angle, const Vector3f& v)
{
    Matrix3x3f m;
    m.SetAxisAngle(axis, angle);
    return m.MultiplyVector3(v);
}
}

Vector3f OrthoNormalVectorFast(const Vector3f& n)
{
    // The branch keeps the divisor away from zero. For a unit n, the two squares summed in either
    // case come to about 0.5 or more. For example, (0, 0, 1) takes this branch and gives (0, -1,
    // 0).
    if (Abs(n.z) > kOneOverSqrt2)
    {
        float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

void OrthoNormalize(Vector3f* normal, Vector3f* tangent)
{
    float mag = Magnitude(*normal);
    if (mag > Vector3f::epsilon)
        *normal /= mag;
    else
        *normal = Vector3f::xAxis;

    *tangent -= *normal * Dot(*normal, *tangent);
    // What remains is the part of tangent perpendicular to normal. A tangent parallel to normal
    // leaves nothing, so some other perpendicular takes its place.
    mag = Magnitude(*tangent);
    if (mag < Vector3f::epsilon)
        *tangent = OrthoNormalVectorFast(*normal);
    else
        *tangent /= mag;
}

void OrthoNormalize(Vector3f* normal, Vector3f* tangent, Vector3f* binormal)
{
    OrthoNormalize(normal, tangent);

    // Taking out the two projections separately works only because the call above made normal and
    // tangent unit length and orthogonal.
    float onTangent = Dot(*tangent, *binormal);
    float onNormal = Dot(*normal, *binormal);
    *binormal -= *tangent * onTangent + *normal * onNormal;
    float mag = Magnitude(*binormal);
    if (mag > Vector3f::epsilon)
        *binormal /= mag;
    else
        *binormal = Cross(*normal, *tangent);
}

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance)
{
    Vector3f delta = target - current;
    float sqrDelta = SqrMagnitude(delta);
    // Comparing squares avoids the root when the target is within reach. From the origin to (10,
    // 0, 0) with a limit of 3, 100 > 9, so the result is (3, 0, 0).
    if (sqrDelta > maxDistance * maxDistance)
    {
        float distance = std::sqrt(sqrDelta);
        if (distance > Vector3f::epsilon)
            return current + delta / distance * maxDistance;
        return current;
    }
    return target;
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadians, float maxMagnitudeDelta)
{
    float currentMag = Magnitude(current);
    float targetMag = Magnitude(target);
    if (currentMag <= Vector3f::epsilon || targetMag <= Vector3f::epsilon)
        return MoveTowards(current, target, maxMagnitudeDelta);

    Vector3f currentDir = current / currentMag;
    Vector3f targetDir = target / targetMag;
    float cosine = Dot(currentDir, targetDir);
    if (cosine > 1.0f - Vector3f::epsilon)
        return MoveTowards(current, target, maxMagnitudeDelta);

    float newMag = ClampedMove(currentMag, targetMag, maxMagnitudeDelta);
    Vector3f rotated;
    // Opposite directions have no cross product to serve as axis, so any perpendicular is used.
    if (cosine < -1.0f + Vector3f::epsilon)
        rotated = RotateAbout(OrthoNormalVectorFast(currentDir), maxRadians, currentDir);
    else
        rotated = RotateAbout(Normalize(Cross(currentDir, targetDir)), FloatMin(std::acos(cosine), maxRadians), currentDir);
    return rotated * newMag;
}

Vector3f Slerp(const Vector3f& a, const Vector3f& b, float t)
{
    float aMag = Magnitude(a);
    float bMag = Magnitude(b);
    if (aMag < Vector3f::epsilon || bMag < Vector3f::epsilon)
        return Lerp(a, b, t);

    float cosine = Dot(a, b) / (aMag * bMag);
    if (cosine > 1.0f - Vector3f::epsilon)
        return Lerp(a, b, t);

    // Length blends linearly while the angle is a fraction t of the whole: (2, 0, 0) to (0, 4, 0)
    // at 0.5 gives length 3 at 45 degrees.
    float newMag = bMag * t + aMag * (1.0f - t);
    Vector3f aDir = a / aMag;
    Vector3f rotated;
    if (cosine < -1.0f + Vector3f::epsilon)
        rotated = RotateAbout(OrthoNormalVectorFast(aDir), t * kPI, aDir);
    else
        rotated = RotateAbout(Normalize(Cross(a, b)), t * std::acos(cosine), aDir);
    return rotated * newMag;
}

Vector3f NormalizeRobust(const Vector3f& v, float* reciprocalLength)
{
    Vector3f kept;
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        float magnitude = Abs(v[i]);
        if (magnitude < Vector3f::epsilon)
            continue;
        kept[i] = v[i];
        largest = FloatMax(largest, magnitude);
    }
    if (largest == 0.0f)
    {
        *reciprocalLength = 0.0f;
        return Vector3f::yAxis;
    }

    // With the largest component scaled to 1 no square can overflow or vanish.
    Vector3f scaled = kept / largest;
    // For (3e30, 4e30, 0) the scaled vector is (0.75, 1, 0) with length 1.25, giving (0.6, 0.8,
    // 0). The reciprocal divides twice because the product of the two lengths could overflow.
    float scaledLength = Magnitude(scaled);
    *reciprocalLength = (1.0f / scaledLength) / largest;
    return scaled / scaledLength;
}
