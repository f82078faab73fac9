/*
 * Implements the 3x3 matrix arithmetic and the conversions that build a rotation from an axis and
 * angle, from two directions or from a view and up vector, and that read Euler angles back out.
 * Setters and in-place operators return the matrix itself so calls can be chained. Inversion makes
 * a round trip through Matrix4x4f and its general inverse. SetAxisAngle and FromToRotation take
 * their vectors as already of unit length, while LookRotationToMatrix normalizes the view vector
 * itself.
 */
#include "Runtime/Math/Matrix3x3.h"

#include "Runtime/Math/Matrix4x4.h"

#include <utility>

namespace
{
// Beyond this |m(1,2)| the x angle is within a few degrees of a pole and y and z cannot be told apart.
constexpr float kPoleThreshold = 0.999f;
// Angles a hair below 0 or 2pi are snapped into [0, 2pi) instead of wrapping to the other end.
constexpr float kAngleWrapTolerance = 0.0001f;
// Dot products this close to +-1 count as parallel (compared in double precision).
constexpr double kParallelThreshold = 0.999999;

// Corrects by a single turn, which is enough because the inputs come from asin, atan2 or constants
// between 0 and 2pi. -0.5 becomes about 5.78, while -0.00005 is within the tolerance and stays.
float WrapAngle(float a)
{
    if (a < -kAngleWrapTolerance)
        return a + kTwoPI;
    if (a > kTwoPI - kAngleWrapTolerance)
        return a - kTwoPI;
    return a;
}
}

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
}

Matrix3x3f::Matrix3x3f(const Vector3f& row0, const Vector3f& row1, const Vector3f& row2)
{
    for (int c = 0; c < 3; ++c)
    {
        Get(0, c) = row0[c];
        Get(1, c) = row1[c];
        Get(2, c) = row2[c];
    }
}

Matrix3x3f Matrix3x3f::FromScale(const Vector3f& scale)
{
    Matrix3x3f m;
    m.SetScale(scale);
    return m;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    for (float& e : m_Data)
        e = 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& scale)
{
    SetZero();
    m_Data[0] = scale.x;
    m_Data[4] = scale.y;
    m_Data[8] = scale.z;
    return *this;
}

// The axis is not normalized here, so any other length would distort the rotation. For axis z and
// angle pi/2, t and s are 1 and c is 0: (0,1) becomes -1 and (1,0) becomes 1, turning x onto y.
Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    float s = std::sin(angle);
    float c = std::cos(angle);
    float t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;

    Get(0, 0) = t * x * x + c;
    Get(0, 1) = t * x * y - s * z;
    Get(0, 2) = t * x * z + s * y;
    Get(1, 0) = t * x * y + s * z;
    Get(1, 1) = t * y * y + c;
    Get(1, 2) = t * y * z - s * x;
    Get(2, 0) = t * x * z - s * y;
    Get(2, 1) = t * y * z + s * x;
    Get(2, 2) = t * z * z + c;
    return *this;
}

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f result;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            result.Get(r, c) = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
    return result;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& rhs)
{
    *this = *this * rhs;
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(float s)
{
    for (float& e : m_Data)
        e *= s;
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

bool Matrix3x3f::Invert()
{
    // Element 15 is 1 and the rest of the border is 0, so the upper-left part of the 4x4 inverse
    // is the 3x3 inverse. InvertGeneral accepts m as both input and output.
    Matrix4x4f m(*this);
    bool success = Matrix4x4f::InvertGeneral(m, m);
    *this = Matrix3x3f(m);
    return success;
}

bool Matrix3x3f::InvertTranspose()
{
    // A failed Invert leaves zeros, which the transpose does not change, so failure needs no
    // branch of its own.
    bool success = Invert();
    Transpose();
    return success;
}

float Matrix3x3f::GetDeterminant() const
{
    return Get(0, 0) * (Get(1, 1) * Get(2, 2) - Get(2, 1) * Get(1, 2))
         - Get(0, 1) * (Get(1, 0) * Get(2, 2) - Get(2, 0) * Get(1, 2))
         + Get(0, 2) * (Get(1, 0) * Get(2, 1) - Get(2, 0) * Get(1, 1));
}

void FromToRotation(const Vector3f& from, const Vector3f& to, Matrix3x3f& m)
{
    float e = Dot(from, to);
    // Must come before the general formula: v shrinks to zero here and h would divide by its
    // squared length.
    if (static_cast<double>(e) > kParallelThreshold)
    {
        m.SetIdentity();
        return;
    }

    if (static_cast<double>(e) < -kParallelThreshold)
    {
        // Opposite: a half turn about an axis orthogonal to from. Crossing with x fails when from
        // is itself along x, so y is used then.
        Vector3f u = Cross(from, Vector3f::xAxis);
        if (from.y * from.y + from.z * from.z < 1e-6f)
            u = Cross(from, Vector3f::yAxis);
        u = Normalize(u);
        // from, u and w are now orthogonal unit vectors, and the sum below keeps w and negates the
        // other two: a half turn about w. For from = (0, 0, 1), u is (0, 1, 0), w is (1, 0, 0) and
        // the matrix is diag(1, -1, -1).
        Vector3f w = Cross(u, from);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                m.Get(r, c) = w[r] * w[c] - from[r] * from[c] - u[r] * u[c];
        return;
    }

    Vector3f v = Cross(from, to);
    // For unit inputs Dot(v, v) is 1 - e * e, so h equals 1 / (1 + e). The elements below are e I
    // + [v]x + h v v^T, with e the cosine of the angle and v the axis times its sine.
    float h = (1.0f - e) / Dot(v, v);
    float hvx = h * v.x;
    float hvz = h * v.z;
    float hvxy = hvx * v.y;
    float hvxz = hvx * v.z;
    float hvyz = hvz * v.y;

    m.Get(0, 0) = e + hvx * v.x;
    m.Get(0, 1) = hvxy - v.z;
    m.Get(0, 2) = hvxz + v.y;
    m.Get(1, 0) = hvxy + v.z;
    m.Get(1, 1) = e + h * v.y * v.y;
    m.Get(1, 2) = hvyz - v.x;
    m.Get(2, 0) = hvxz - v.y;
    m.Get(2, 1) = hvyz + v.x;
    m.Get(2, 2) = e + hvz * v.z;
}

bool MatrixToEuler(const Matrix3x3f& m, Vector3f& euler)
{
    bool regular = true;
    float m12 = m.Get(1, 2);
    // With m = Ry * Rx * Rz, m(1,2) is -sin x. Away from the poles cos x is positive and cancels
    // between the two atan2 arguments. m12 = 0.5 gives x = -pi/6, wrapped below to 11pi/6.
    if (m12 < kPoleThreshold && m12 > -kPoleThreshold)
    {
        euler.x = std::asin(-m12);
        euler.y = std::atan2(m.Get(0, 2), m.Get(2, 2));
        euler.z = std::atan2(m.Get(1, 0), m.Get(1, 1));
    }
    else if (m12 <= -kPoleThreshold)
    {
        euler.x = kPI * 0.5f;
        // With sin x at 1 the first row holds cos(y - z) and sin(y - z), so only the difference
        // can be recovered; y receives it and z is 0.
        euler.y = std::atan2(m.Get(0, 1), m.Get(0, 0));
        euler.z = 0.0f;
        regular = false;
    }
    else
    {
        euler.x = kPI * 1.5f;
        // With sin x at -1 the first row holds cos(y + z) and -sin(y + z), hence the negated
        // argument.
        euler.y = std::atan2(-m.Get(0, 1), m.Get(0, 0));
        euler.z = 0.0f;
        regular = false;
    }

    euler.x = WrapAngle(euler.x);
    euler.y = WrapAngle(euler.y);
    euler.z = WrapAngle(euler.z);
    return regular;
}

bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f* m)
{
    float viewMag = Magnitude(view);
    if (viewMag < Vector3f::epsilon)
    {
        m->SetIdentity();
        return false;
    }
    Vector3f z = view / viewMag;

    // up need not be of unit length or orthogonal to z, since x is normalized below, but a very
    // short up fails the length test just as a parallel one does. View (0, 0, 2) with up (0, 1, 0)
    // gives the identity.
    Vector3f x = Cross(up, z);
    float xMag = Magnitude(x);
    if (xMag < Vector3f::epsilon)
    {
        m->SetIdentity();
        return false;
    }
    x /= xMag;

    Vector3f y = Cross(z, x);
    // z and x are orthogonal unit vectors by now, so y should have length 1. This is checked
    // before m is written.
    if (!CompareApproximately(SqrMagnitude(y), 1.0f, 1e-6f))
        return false;

    m->SetOrthoNormalBasis(x, y, z);
    return true;
}
