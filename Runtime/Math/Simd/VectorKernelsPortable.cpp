/*
 * Computes the kernels with plain scalar arithmetic on small arrays, one row or element at a time.
 * The path type gives the shared entries the operations they need: load or blend a matrix,
 * transform a vertex, store the record. The entries are compiled inside PortableKernels on every
 * processor, and again at global scope where neither SSE2 nor NEON is defined.
 */
#include "Runtime/Math/Simd/VectorKernelsPortable.h"

#include "Runtime/Math/Simd/VectorKernelLoops.h"

#include <cstring>

namespace
{
// Scalar path. Each sum runs in the order the vector paths use lane by lane, so the results agree bit
// for bit (floating-point contraction is off for the whole build).
struct PortablePath
{
    struct Matrix
    {
        float m[16];
    };
    struct Vector
    {
        float v[4];
    };

    static Matrix Load(const float* p)
    {
        Matrix r;
        memcpy(r.m, p, sizeof(r.m));
        return r;
    }
    // Swaps rows and columns while copying: p[1] lands in m[4], the element at row 0, column 1.
    static Matrix LoadTransposed(const float* p)
    {
        Matrix r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row)
                r.m[4 * c + row] = p[4 * row + c];
        return r;
    }
    static void Store(const Matrix& m, float* p) { memcpy(p, m.m, sizeof(m.m)); }

    // Returns a times b, which applies b to a column vector first. The parentheses fix the order
    // of the additions; regrouping them would change the rounding.
    static Matrix Multiply(const Matrix& a, const Matrix& b)
    {
        Matrix r;
        for (int c = 0; c < 4; ++c)
        {
            const float* bc = b.m + 4 * c;
            for (int row = 0; row < 4; ++row)
                r.m[4 * c + row] = ((a.m[row] * bc[0] + a.m[4 + row] * bc[1]) + a.m[8 + row] * bc[2]) + a.m[12 + row] * bc[3];
        }
        return r;
    }

    // A single bone carries no weight, so its matrix is copied as it is. Bone 3 starts at float
    // 48.
    static Matrix Blend(const float* bones, int32_t boneIndex) { return Load(bones + 16 * ptrdiff_t(boneIndex)); }
    template <int N>
    static Matrix BlendWeighted(const float* bones, const float* weight, const int32_t* boneIndex)
    {
        Matrix r;
        for (int e = 0; e < 16; ++e)
        {
            // The sum starts from the first product, not from zero, which would turn a result of
            // -0 into +0. Weights are used as given, even if they do not add up to 1.
            float sum = weight[0] * bones[16 * ptrdiff_t(boneIndex[0]) + e];
            for (int k = 1; k < N; ++k)
                sum = sum + weight[k] * bones[16 * ptrdiff_t(boneIndex[k]) + e];
            r.m[e] = sum;
        }
        return r;
    }
    static Matrix Blend(const float* bones, const BoneInfluence2& in) { return BlendWeighted<2>(bones, in.weight, in.boneIndex); }
    static Matrix Blend(const float* bones, const BoneInfluence4& in) { return BlendWeighted<4>(bones, in.weight, in.boneIndex); }

    // The input w is 1, so the translation column is added without a multiply.
    static Vector TransformPoint(const Matrix& m, const uint8_t* xyz)
    {
        float p[3];
        memcpy(p, xyz, sizeof(p));
        Vector r;
        for (int row = 0; row < 4; ++row)
            r.v[row] = ((m.m[row] * p[0] + m.m[4 + row] * p[1]) + m.m[8 + row] * p[2]) + m.m[12 + row];
        return r;
    }
    // The input w is 0, so the translation column is left out.
    static Vector TransformDirection(const Matrix& m, const uint8_t* xyz)
    {
        float d[3];
        memcpy(d, xyz, sizeof(d));
        Vector r;
        for (int row = 0; row < 4; ++row)
            r.v[row] = (m.m[row] * d[0] + m.m[4 + row] * d[1]) + m.m[8 + row] * d[2];
        return r;
    }
    static Vector WithW(Vector v, const uint8_t* w)
    {
        memcpy(&v.v[3], w, 4);
        return v;
    }
    // Scales all four lanes, so a w that must stay unchanged has to be put in with WithW
    // afterwards.
    static Vector Scale(Vector v, float s)
    {
        for (float& lane : v.v)
            lane = lane * s;
        return v;
    }

    static void Store3(uint8_t* p, const Vector& v) { memcpy(p, v.v, 12); }
    static void Store3Padded(uint8_t* p, const Vector& v) { memcpy(p, v.v, 12); }
    static void Store4(uint8_t* p, const Vector& v) { memcpy(p, v.v, 16); }
    static void Prefetch(const void*) {}
};
} // namespace

namespace PortableKernels
{
using KernelPath = PortablePath;
#include "Runtime/Math/Simd/VectorKernelEntries.inl"
} // namespace PortableKernels

// Processors without a vector path run the scalar forms as the engine's kernels.
#if !defined(__SSE2__) && !defined(__ARM_NEON)
using KernelPath = PortablePath;
#include "Runtime/Math/Simd/VectorKernelEntries.inl"
#endif
