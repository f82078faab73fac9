/*
 * Converts rotations between quaternions, matrices and Euler angles, and blends or builds them
 * from directions. The 3x3 matrix is the common intermediate: QuaternionToEuler, LookRotation and
 * FromToQuaternion get or read a matrix and leave the rest to the matrix functions. The functions
 * keep no state, and the quaternions are expected to be of unit length.
 */
#include "Runtime/Math/Quaternion.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Below this dot product the arc is wide enough for sin(angle) to divide by safely.
constexpr float kSlerpLinearThreshold = 0.95f;

// Rotation part of q as (row, column) elements, written through the setter so that the 3x3 and the
// 4x4 forms share one formula.
template<class Matrix>
void WriteRotation(const Quaternionf& q, Matrix& m)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    // A quarter turn about z has z = w = 0.7071, which gives (0, 0) = 0 and (1, 0) = 1: the x axis
    // lands on y.
    m.Get(0, 0) = 1.0f - 2.0f * (y * y + z * z);
    m.Get(1, 0) = 2.0f * (x * y + z * w);
    m.Get(2, 0) = 2.0f * (x * z - y * w);
    m.Get(0, 1) = 2.0f * (x * y - z * w);
    m.Get(1, 1) = 1.0f - 2.0f * (x * x + z * z);
    m.Get(2, 1) = 2.0f * (y * z + x * w);
    m.Get(0, 2) = 2.0f * (x * z + y * w);
    m.Get(1, 2) = 2.0f * (y * z - x * w);
    m.Get(2, 2) = 1.0f - 2.0f * (x * x + y * y);
}
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float d = Dot(a, b);
    Quaternionf target = b;
    if (d < 0.0f)
    {
        // q and -q are the same rotation, so negating b picks the shorter arc and leaves d
        // non-negative.
        d = -d;
        target = -b;
    }

    // With unit inputs the sine weights already give a unit result: d = 0.5 and t = 0.5 weigh both
    // ends by sin 30° / sin 60° = 0.577.
    if (d < kSlerpLinearThreshold)
    {
        float angle = std::acos(d);
        float inverseSin = 1.0f / std::sin(angle);
        return (a * std::sin((1.0f - t) * angle) + target * std::sin(t * angle)) * inverseSin;
    }
    // The straight chord dips inside the unit sphere, so its length has to be restored.
    return Normalize(a + (target - a) * t);
}

Quaternionf EulerToQuaternion(const Vector3f& euler)
{
    Quaternionf qx = AxisAngleToQuaternion(Vector3f::xAxis, euler.x);
    Quaternionf qy = AxisAngleToQuaternion(Vector3f::yAxis, euler.y);
    Quaternionf qz = AxisAngleToQuaternion(Vector3f::zAxis, euler.z);
    return (qy * qx) * qz;
}

Vector3f QuaternionToEuler(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    Vector3f euler;
    MatrixToEuler(m, euler);
    return euler;
}

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m)
{
    WriteRotation(q, m);
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m)
{
    WriteRotation(q, m);
    // WriteRotation fills only the upper 3x3 part; the rest must be set here, since m may hold old
    // values.
    m.m_Data[3] = 0.0f;
    m.m_Data[7] = 0.0f;
    m.m_Data[11] = 0.0f;
    m.m_Data[12] = 0.0f;
    m.m_Data[13] = 0.0f;
    m.m_Data[14] = 0.0f;
    m.m_Data[15] = 1.0f;
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        // For a rotation the trace is 4w² - 1, so s is 2|w| and above 1 here. The identity has
        // trace 3, s = 2 and w = 1.
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        float f = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * f;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * f;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * f;
    }
    else
    {
        // Build from the largest diagonal element so that s stays well away from 0.
        static const int kNext[3] = {1, 2, 0};
        int i = 0;
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // i, j, k stay in cyclic order, which the sign of w below relies on.
        int j = kNext[i];
        int k = kNext[j];

        // s is twice the size of component i. A half turn about x has diagonal (1, -1, -1), so s =
        // 2, x = 1 and w = 0.
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = s * 0.5f;
        float f = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * f;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * f;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * f;
    }
    q = Normalize(q);
}

bool LookRotation(const Vector3f& forward, const Vector3f& up, Quaternionf* out)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(forward, up, &m))
        return false;
    MatrixToQuaternion(m, *out);
    return true;
}

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    float fromMag = Magnitude(from);
    float toMag = Magnitude(to);
    // Rejects lengths too small to divide by below.
    if (fromMag < Vector3f::epsilon || toMag < Vector3f::epsilon)
        return Quaternionf::identity;

    Matrix3x3f m;
    FromToRotation(from / fromMag, to / toMag, m);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}
