#pragma once
// 4x4 float matrix, column-major: element (row r, column c) at index 4c + r, translation in
// indices 12, 13, 14. Points are column vectors, so A * B applies B first. The same layout as the
// managed Matrix4x4 (e00..e33) and as GL uniforms.

#include "Runtime/Math/Vector3.h"

#include <cstddef>

class Matrix3x3f;
struct Quaternionf;

class Matrix4x4f
{
public:
    float m_Data[16] = {};

    // All zeros; use identity or SetIdentity for a transform.
    Matrix4x4f() = default;
    enum InitIdentity { kIdentity };
    constexpr explicit Matrix4x4f(InitIdentity) : m_Data{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    explicit Matrix4x4f(const float data[16]);
    // The 3x3 as the upper-left part; no translation, element 15 = 1.
    explicit Matrix4x4f(const Matrix3x3f& m);
    // Upper 3x3 rows from the three vectors; no translation, element 15 = 1.
    Matrix4x4f(const Vector3f& row0, const Vector3f& row1, const Vector3f& row2);
    // The axes as columns 0, 1, 2 and the position as column 3 (bottom row 0, 0, 0, 1).
    Matrix4x4f(const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ, const Vector3f& position);

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    void SetPosition(const Vector3f& v) { m_Data[12] = v.x; m_Data[13] = v.y; m_Data[14] = v.z; }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    // Diagonal (v, 1).
    Matrix4x4f& SetScale(const Vector3f& v);
    // Identity with column 3 = v.
    Matrix4x4f& SetTranslate(const Vector3f& v);
    // In place: columns 0, 1, 2 multiplied by v.x, v.y, v.z (the scale applies before the matrix).
    Matrix4x4f& Scale(const Vector3f& v);
    // In place: column 3 += this * (v, 0) (the translation applies before the matrix).
    Matrix4x4f& Translate(const Vector3f& v);
    // Rotation of the quaternion (used as given, not normalized) with the position in column 3.
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& rotation);
    // As SetTR with columns 0, 1, 2 scaled: translation * rotation * scale.
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // Inverse of SetTR for a unit rotation: the conjugate rotation, column 3 = -(R^T position).
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& rotation);

    // GL-style projection (eye looks down -z, clip z from -1 at near to 1 at far); fieldOfView in degrees.
    Matrix4x4f& SetPerspective(float fieldOfView, float aspect, float zNear, float zFar);
    // As SetPerspective with the cotangent of the half angle given and element (0,0) = cotangent.
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    // this = this * rhs.
    Matrix4x4f& operator*=(const Matrix4x4f& rhs);
    Matrix4x4f& Transpose();
    // Full 4x4 determinant, accumulated in double precision.
    double GetDeterminant() const;
    // Every element differs from the identity's by less than epsilon.
    bool IsIdentity(float epsilon = Vector3f::epsilon) const;

    // Gauss-Jordan elimination with partial pivoting. Nearly singular matrices invert without
    // complaint; an exactly zero pivot writes a zero matrix and answers false. in and out may alias.
    static bool InvertGeneral(const Matrix4x4f& in, Matrix4x4f& out);
    // Inverse of an affine matrix (bottom row taken as 0, 0, 0, 1). A zero matrix and false when the
    // squared determinant of the 3x3 part is below 1e-25. in and out may alias.
    static bool InvertAffine(const Matrix4x4f& in, Matrix4x4f& out);

    // Upper 3x4: rotation, scale and translation; the bottom row is ignored.
    Vector3f MultiplyPoint3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12],
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13],
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14]);
    }
    // Upper 3x3 only.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    // Full transform of (v, 1) divided by its fourth coordinate. When that has magnitude 1e-7 or
    // less the result is (0, 0, 0) and the answer false.
    bool PerspectiveMultiplyPoint3(const Vector3f& v, Vector3f& out) const;

    static const Matrix4x4f identity;
    static const char* GetTypeString() { return "Matrix4x4f"; }
};
static_assert(sizeof(Matrix4x4f) == 64, "Matrix4x4f is sixteen floats");

inline constexpr Matrix4x4f Matrix4x4f::identity = Matrix4x4f(Matrix4x4f::kIdentity);

// result = a * b. result may alias a or b.
void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* result);
// Product of two affine matrices; the bottom row of the result is set to (0, 0, 0, 1), not computed.
// result may alias a or b.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& result);
Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b);

// All 16 elements differ by less than epsilon.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon = Vector3f::epsilon);

// Scale class of the upper 3x3 from the lengths of columns 0, 1, 2: 0 when every length lies within
// 1 +- epsilon, 1 when they agree within a ratio of 1 + epsilon (uniformScale = the smallest
// length), 2 otherwise. uniformScale is 1 unless the answer is 1.
int ClassifyMatrixScale(const Matrix4x4f& m, float epsilon, float* uniformScale);

// Point and direction transforms over arrays; input and output may be the same array.
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
void TransformDirections(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
// The same over interleaved data: each vector is three floats at the start of an element of the given
// byte stride (no alignment needed).
void TransformPoints3x4(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, int count);
void TransformDirections(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, int count);
