/*
 * Builds, combines, inverts and applies 4x4 transforms. The Set functions replace the whole
 * transform, while Scale and Translate multiply onto the right of what the matrix already holds.
 * Full products go to a kernel working on raw float arrays; the affine product and inverse save
 * work by taking the bottom row as 0, 0, 0, 1. Both inverses finish reading their input before the
 * output can disturb it, and report failure with false and a zero matrix. The array transforms
 * apply the single-vector multiply to packed or strided data.
 */
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Simd/VectorKernels.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
// A fourth coordinate this close to 0 means the point lies on the eye plane and has no projection.
constexpr float kPerspectiveDivideEpsilon = 1e-7f;
// Affine matrices whose 3x3 determinant squares below this are treated as singular: a scale of
// 1e-5 on every axis already lands below it.
constexpr double kAffineSingularSquaredDeterminant = 1e-25;

double Determinant3x3(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Goes through memcpy because p may point at any byte of an interleaved buffer, where reading
// through a float pointer would need alignment.
Vector3f ReadVector(const void* p)
{
    float v[3];
    std::memcpy(v, p, sizeof(v));
    return Vector3f(v[0], v[1], v[2]);
}

void WriteVector(void* p, const Vector3f& v)
{
    const float f[3] = {v.x, v.y, v.z};
    std::memcpy(p, f, sizeof(f));
}
}

Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

// Only the 3x3 part and element 15 are written; the remaining border is 0 from the member
// initializer.
Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    m_Data[15] = 1.0f;
}

Matrix4x4f::Matrix4x4f(const Vector3f& row0, const Vector3f& row1, const Vector3f& row2)
{
    for (int c = 0; c < 3; ++c)
    {
        Get(0, c) = row0[c];
        Get(1, c) = row1[c];
        Get(2, c) = row2[c];
    }
    m_Data[15] = 1.0f;
}

Matrix4x4f::Matrix4x4f(const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ, const Vector3f& position)
{
    for (int r = 0; r < 3; ++r)
    {
        Get(r, 0) = axisX[r];
        Get(r, 1) = axisY[r];
        Get(r, 2) = axisZ[r];
        Get(r, 3) = position[r];
    }
    m_Data[15] = 1.0f;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    std::memset(m_Data, 0, sizeof(m_Data));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& v)
{
    SetZero();
    m_Data[0] = v.x;
    m_Data[5] = v.y;
    m_Data[10] = v.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& v)
{
    SetIdentity();
    SetPosition(v);
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& v)
{
    // Runs over all four rows, so the result equals this * diag(v, 1) even when the bottom row is
    // that of a projection.
    for (int r = 0; r < 4; ++r)
    {
        Get(r, 0) *= v.x;
        Get(r, 1) *= v.y;
        Get(r, 2) *= v.z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& v)
{
    // Column 3 is the only one that changes, and it is not among the columns read, so updating in
    // place is sound. The bottom row is included for projections.
    for (int r = 0; r < 4; ++r)
        Get(r, 3) += Get(r, 0) * v.x + Get(r, 1) * v.y + Get(r, 2) * v.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& rotation)
{
    // The rotation goes first, so whatever it leaves in column 3 is replaced by the position.
    // SetPosition touches only elements 12 to 14, which leaves the bottom row to
    // QuaternionToMatrix.
    QuaternionToMatrix(rotation, *this);
    SetPosition(position);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    QuaternionToMatrix(rotation, *this);
    // Scaling the columns puts the scale on the right of the rotation, so it acts first, along the
    // object's own axes. Column 3 is left out, which keeps the position unscaled.
    for (int r = 0; r < 3; ++r)
    {
        Get(r, 0) *= scale.x;
        Get(r, 1) *= scale.y;
        Get(r, 2) *= scale.z;
    }
    SetPosition(position);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    QuaternionToMatrix(Conjugate(rotation), *this);
    // Undoing p' = R p + t gives p = R^T p' - R^T t. MultiplyVector3 uses the conjugate rotation
    // just written, so the two statements cannot be swapped; it ignores column 3.
    SetPosition(-MultiplyVector3(position));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fieldOfView, float aspect, float zNear, float zFar)
{
    // Half the field of view, converted to radians: 90 degrees gives pi/4 and a cotangent of 1.
    float halfAngle = fieldOfView * 0.5f / 360.0f * 2.0f * kPI;
    float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Aspect affects the horizontal scale only. This must follow SetPerspectiveCotan, which clears
    // the matrix and sets (0,0) to the plain cotangent.
    Get(0, 0) = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    // Negative when zFar exceeds zNear; equal planes would divide by zero. For near 1 and far 3,
    // (2,2) is -2 and (2,3) is -3: z = -1 gives -1 / 1 = -1 and z = -3 gives 3 / 3 = 1. The -1 in
    // row 3 makes the divisor -z.
    float depth = zNear - zFar;
    SetZero();
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zFar + zNear) / depth;
    Get(2, 3) = 2.0f * zFar * zNear / depth;
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetIdentity();
    // Each axis maps its range onto -1..1, so no pair of bounds may be equal. Left 0 and right 4
    // give scale 0.5 and offset -1, taking 0 to -1 and 4 to 1. The depth scale is negative because
    // the eye looks down -z.
    float width = right - left;
    float height = top - bottom;
    float depth = zFar - zNear;
    Get(0, 0) = 2.0f / width;
    Get(1, 1) = 2.0f / height;
    Get(2, 2) = -2.0f / depth;
    Get(0, 3) = -(right + left) / width;
    Get(1, 3) = -(top + bottom) / height;
    Get(2, 3) = -(zFar + zNear) / depth;
    return *this;
}

void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* result)
{
    // The kernel reads both inputs before writing, so result may alias either.
    MultiplyMatrices4x4(a->m_Data, b->m_Data, result->m_Data);
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& result)
{
    // Built in a local array so that result may be a or b; writing directly would overwrite
    // elements that later columns still read.
    float out[16];
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            float sum = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
            // The bottom row of b is taken as 0, 0, 0, 1, so the translation of a enters column 3
            // alone.
            out[c * 4 + r] = c == 3 ? sum + a.Get(r, 3) : sum;
        }
        out[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
    }
    std::memcpy(result.m_Data, out, sizeof(out));
}

Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result;
    MultiplyMatrices4x4(&a, &b, &result);
    return result;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& rhs)
{
    MultiplyMatrices4x4(this, &rhs, this);
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Visits only the elements above the diagonal; covering the full square would swap each pair
    // twice and restore the original.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(Get(r, c), Get(c, r));
    return *this;
}

double Matrix4x4f::GetDeterminant() const
{
    double m[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = Get(r, c);

    // Expansion along row 0.
    return m[0][0] * Determinant3x3(m[1][1], m[1][2], m[1][3], m[2][1], m[2][2], m[2][3], m[3][1], m[3][2], m[3][3])
         - m[0][1] * Determinant3x3(m[1][0], m[1][2], m[1][3], m[2][0], m[2][2], m[2][3], m[3][0], m[3][2], m[3][3])
         + m[0][2] * Determinant3x3(m[1][0], m[1][1], m[1][3], m[2][0], m[2][1], m[2][3], m[3][0], m[3][1], m[3][3])
         - m[0][3] * Determinant3x3(m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2], m[3][0], m[3][1], m[3][2]);
}

bool Matrix4x4f::IsIdentity(float epsilon) const
{
    return CompareApproximately(*this, identity, epsilon);
}

bool Matrix4x4f::InvertGeneral(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Rows of [M | I]; the pivot search swaps row pointers only.
    float storage[4][8];
    // Exchanging pointers moves both halves of a row at once, so the right half follows the
    // pivoting and needs no reordering at the end.
    float* rows[4];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            storage[r][c] = in.Get(r, c);
            storage[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
        rows[r] = storage[r];
    }

    for (int c = 0; c < 4; ++c)
    {
        // The largest candidate bubbles up from the last row; ties keep their order.
        for (int r = 3; r > c; --r)
            if (Abs(rows[r][c]) > Abs(rows[r - 1][c]))
                std::swap(rows[r], rows[r - 1]);
        // The largest candidate is now in the pivot row, so a zero here means the whole remaining
        // column is zero and no inverse exists.
        if (rows[c][c] == 0.0f)
        {
            out.SetZero();
            return false;
        }

        const float* pivot = rows[c];
        for (int r = c + 1; r < 4; ++r)
        {
            float* row = rows[r];
            float factor = row[c] / pivot[c];
            // Starts after column c: the entry that elimination would turn into 0 is left stale,
            // because nothing reads below the diagonal again.
            for (int k = c + 1; k < 4; ++k)
                row[k] -= factor * pivot[k];
            // The right half starts as the identity, so the first pivot row has a single nonzero
            // entry there; zero entries would not change the row for a finite factor.
            for (int k = 4; k < 8; ++k)
                if (pivot[k] != 0.0f)
                    row[k] -= factor * pivot[k];
        }
    }

    // Back substitution from the last row up. Each row subtracts the solved rows beneath it and
    // then stores its own solution in its right half, where the rows above will read it, so the
    // order cannot be reversed.
    for (int c = 3; c >= 0; --c)
    {
        float* row = rows[c];
        float reciprocal = 1.0f / row[c];
        for (int k = 4; k < 8; ++k)
        {
            float v = row[k];
            for (int below = 3; below > c; --below)
                v -= rows[below][k] * row[below];
            row[k] = v * reciprocal;
        }
    }

    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = rows[r][c + 4];
    return true;
}

bool Matrix4x4f::InvertAffine(const Matrix4x4f& in, Matrix4x4f& out)
{
    // A copy, because out may be the same matrix and its elements are written while the cofactors
    // still need the input.
    const Matrix4x4f m = in;

    // Positive and negative products summed apart keep the cancellation to one final addition.
    const float products[6] = {
        m.Get(0, 0) * m.Get(1, 1) * m.Get(2, 2),
        m.Get(1, 0) * m.Get(2, 1) * m.Get(0, 2),
        m.Get(2, 0) * m.Get(0, 1) * m.Get(1, 2),
        -m.Get(2, 0) * m.Get(1, 1) * m.Get(0, 2),
        -m.Get(1, 0) * m.Get(0, 1) * m.Get(2, 2),
        -m.Get(0, 0) * m.Get(2, 1) * m.Get(1, 2),
    };
    float positive = 0.0f;
    float negative = 0.0f;
    for (float p : products)
    {
        if (p >= 0.0f)
            positive += p;
        else
            negative += p;
    }
    float det = positive + negative;

    // Squaring drops the sign, so mirrored matrices pass: scale (-1, 1, 1) has determinant -1 and
    // squares to 1. The limit corresponds to a determinant of about 3.2e-13 in magnitude.
    if (static_cast<double>(det) * static_cast<double>(det) < kAffineSingularSquaredDeterminant)
    {
        out.SetZero();
        return false;
    }

    // The 3x3 inverse is the transposed cofactor matrix divided by the determinant, which is why
    // element (r, c) below leaves out row c and column r of m.
    float inv = 1.0f / det;
    out.Get(0, 0) = (m.Get(1, 1) * m.Get(2, 2) - m.Get(2, 1) * m.Get(1, 2)) * inv;
    out.Get(0, 1) = -(m.Get(0, 1) * m.Get(2, 2) - m.Get(2, 1) * m.Get(0, 2)) * inv;
    out.Get(0, 2) = (m.Get(0, 1) * m.Get(1, 2) - m.Get(1, 1) * m.Get(0, 2)) * inv;
    out.Get(1, 0) = -(m.Get(1, 0) * m.Get(2, 2) - m.Get(2, 0) * m.Get(1, 2)) * inv;
    out.Get(1, 1) = (m.Get(0, 0) * m.Get(2, 2) - m.Get(2, 0) * m.Get(0, 2)) * inv;
    out.Get(1, 2) = -(m.Get(0, 0) * m.Get(1, 2) - m.Get(1, 0) * m.Get(0, 2)) * inv;
    out.Get(2, 0) = (m.Get(1, 0) * m.Get(2, 1) - m.Get(2, 0) * m.Get(1, 1)) * inv;
    out.Get(2, 1) = -(m.Get(0, 0) * m.Get(2, 1) - m.Get(2, 0) * m.Get(0, 1)) * inv;
    out.Get(2, 2) = (m.Get(0, 0) * m.Get(1, 1) - m.Get(1, 0) * m.Get(0, 1)) * inv;

    // The inverse translation is minus the inverse 3x3 times the old translation, so it needs the
    // nine elements above finished. A uniform scale of 2 with translation (4, 0, 0) gives 0.5 on
    // the diagonal and -2 in (0,3).
    for (int r = 0; r < 3; ++r)
        out.Get(r, 3) = -(m.Get(0, 3) * out.Get(r, 0) + m.Get(1, 3) * out.Get(r, 1) + m.Get(2, 3) * out.Get(r, 2));

    out.Get(3, 0) = 0.0f;
    out.Get(3, 1) = 0.0f;
    out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
    return true;
}

bool Matrix4x4f::PerspectiveMultiplyPoint3(const Vector3f& v, Vector3f& out) const
{
    // The bottom row of the matrix times (v, 1). It is 1 for affine matrices, which makes the
    // division below change nothing.
    float w = m_Data[3] * v.x + m_Data[7] * v.y + m_Data[11] * v.z + m_Data[15];
    if (Abs(w) <= kPerspectiveDivideEpsilon)
    {
        out = Vector3f::zero;
        return false;
    }
    float inverseW = 1.0f / w;
    out = MultiplyPoint3(v) * inverseW;
    return true;
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    for (int i = 0; i < 16; ++i)
        if (!CompareApproximately(a.m_Data[i], b.m_Data[i], epsilon))
            return false;
    return true;
}

int ClassifyMatrixScale(const Matrix4x4f& m, float epsilon, float* uniformScale)
{
    *uniformScale = 1.0f;
    // Lengths carry no sign, so a mirrored axis is classed like an unmirrored one.
    double lengths[3];
    for (int c = 0; c < 3; ++c)
    {
        double x = m.Get(0, c), y = m.Get(1, c), z = m.Get(2, c);
        lengths[c] = std::sqrt(x * x + y * y + z * z);
    }
    double smallest = std::min(lengths[0], std::min(lengths[1], lengths[2]));
    double largest = std::max(lengths[0], std::max(lengths[1], lengths[2]));

    // Tested before the uniform case, so a scale close to 1 reports 0 and uniformScale stays 1.
    if (smallest >= 1.0 - epsilon && largest <= 1.0 + epsilon)
        return 0;
    // The zero check guards the division; a matrix with a collapsed axis therefore falls through
    // to 2. With epsilon 0.001, lengths 2, 2, 2.001 have ratio 1.0005 and report 1 with scale 2,
    // while 1, 1, 2 report 2.
    if (smallest != 0.0 && largest / smallest < 1.0 + epsilon)
    {
        *uniformScale = static_cast<float>(smallest);
        return 1;
    }
    return 2;
}

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    // Each result is complete before it is stored, so out may equal in. A shifted overlap with out
    // ahead of in would overwrite points not yet read.
    for (int i = 0; i < count; ++i)
        out[i] = m.MultiplyPoint3(in[i]);
}

void TransformDirections(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    // Translation is ignored and lengths are not restored, so a matrix with scale also scales the
    // directions.
    for (int i = 0; i < count; ++i)
        out[i] = m.MultiplyVector3(in[i]);
}

void TransformPoints3x4(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, int count)
{
    const char* src = static_cast<const char*>(in);
    char* dst = static_cast<char*>(out);
    // Only the 12 bytes of each output vector are written, so other data in the element survives.
    // With stride 32 the vectors lie at bytes 0, 32 and 64, and the 20 bytes between them stay as
    // they were.
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
        WriteVector(dst, m.MultiplyPoint3(ReadVector(src)));
}

void TransformDirections(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, int count)
{
    const char* src = static_cast<const char*>(in);
    char* dst = static_cast<char*>(out);
    // Source and destination advance by their own strides, so a packed array can be filled from an
    // interleaved one. A count of 0 or less writes nothing.
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
        WriteVector(dst, m.MultiplyVector3(ReadVector(src)));
}
