#pragma once
// 3x3 float matrix, column-major: element (row r, column c) at index 3c + r. Vectors are columns,
// so A * B applies B first. Angles in radians.

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9] = {};

    // All zeros; use identity or SetIdentity for a rotation.
    Matrix3x3f() = default;
    enum InitIdentity { kIdentity };
    constexpr explicit Matrix3x3f(InitIdentity) : m_Data{1, 0, 0, 0, 1, 0, 0, 0, 1} {}
    // Upper-left 3x3 of m.
    explicit Matrix3x3f(const Matrix4x4f& m);
    // Rows 0, 1 and 2 from the three vectors.
    Matrix3x3f(const Vector3f& row0, const Vector3f& row1, const Vector3f& row2);
    // Diagonal matrix of the scale.
    static Matrix3x3f FromScale(const Vector3f& scale);

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetColumn(int c) const { return Vector3f(m_Data[c * 3], m_Data[c * 3 + 1], m_Data[c * 3 + 2]); }
    void SetColumn(int c, const Vector3f& v) { m_Data[c * 3] = v.x; m_Data[c * 3 + 1] = v.y; m_Data[c * 3 + 2] = v.z; }
    // Columns 0, 1, 2 = x, y, z.
    void SetOrthoNormalBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z) { SetColumn(0, x); SetColumn(1, y); SetColumn(2, z); }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& SetScale(const Vector3f& scale);
    // c I + (1 - c) a a^T + s [a]x for the unit axis a: counter-clockwise by angle radians about it.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    Vector3f MultiplyPoint3(const Vector3f& v) const { return MultiplyVector3(v); }
    // Transpose(this) * v.
    Vector3f MultiplyVector3Transpose(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[1] * v.y + m_Data[2] * v.z,
                        m_Data[3] * v.x + m_Data[4] * v.y + m_Data[5] * v.z,
                        m_Data[6] * v.x + m_Data[7] * v.y + m_Data[8] * v.z);
    }

    // this = this * rhs.
    Matrix3x3f& operator*=(const Matrix3x3f& rhs);
    Matrix3x3f& operator*=(float s);

    Matrix3x3f& Transpose();
    // Through the general 4x4 inverse; on failure the matrix becomes zero and the answer is false.
    bool Invert();
    bool InvertTranspose();
    float GetDeterminant() const;

    static const Matrix3x3f identity;
};
static_assert(sizeof(Matrix3x3f) == 36, "Matrix3x3f is nine floats");

inline constexpr Matrix3x3f Matrix3x3f::identity = Matrix3x3f(Matrix3x3f::kIdentity);

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b);

// Rotation taking the unit vector from onto the unit vector to.
void FromToRotation(const Vector3f& from, const Vector3f& to, Matrix3x3f& m);
// Euler angles in [0, 2pi) that EulerToQuaternion turns back into m (z first, then x, then y).
// False at the poles (|m(1,2)| >= 0.999), where z is set to 0 and y takes the whole turn.
bool MatrixToEuler(const Matrix3x3f& m, Vector3f& euler);
// Basis with z along view and x orthogonal to up. False with the identity written when view has
// no length or is parallel to up; false with m untouched when the basis came out not orthonormal.
bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f* m);
