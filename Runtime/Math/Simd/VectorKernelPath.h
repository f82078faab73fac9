#pragma once
// The matrix and vertex arithmetic of the kernels for a 128-bit vector unit, built on the primitives of
// one instruction set. A matrix lives in four registers, one column each; a vector's lanes are its rows.
// Sums use separate multiplies and adds, in the order of the portable path, lane by lane.
//
// `Ops` provides, all static:
//   Vector                                         four floats
//   Vector Load(const float*), void Store(float*, Vector)        16 bytes, 4-byte alignment suffices
//   void LoadTransposed(const float* matrix, Vector rows[4])     row k of a column-major matrix
//   Vector Set1(float), Vector Splat<Lane>(Vector), Vector Mul(Vector, Vector), Vector Add(Vector, Vector)
//   Vector SetW(Vector, float)                     lane 3 replaced, bits untouched
//   void Store3(uint8_t*, Vector)                  lanes 0 to 2, exactly 12 bytes
//   void Prefetch(const void*)
#include "Runtime/Math/Simd/VectorKernels.h"

#include <cstring>

namespace VectorKernelLoops
{
template <class Ops>
struct VectorPath
{
    using Vector = typename Ops::Vector;
    struct Matrix
    {
        Vector c[4];
    };

    static Matrix Load(const float* p) { return {{Ops::Load(p), Ops::Load(p + 4), Ops::Load(p + 8), Ops::Load(p + 12)}}; }
    static Matrix LoadTransposed(const float* p)
    {
        Matrix m;
        Ops::LoadTransposed(p, m.c);
        return m;
    }
    static void Store(const Matrix& m, float* p)
    {
        for (int c = 0; c < 4; ++c)
            Ops::Store(p + 4 * c, m.c[c]);
    }

    static Vector MultiplyColumn(const Matrix& a, Vector b)
    {
        Vector r = Ops::Mul(a.c[0], Ops::template Splat<0>(b));
        r = Ops::Add(r, Ops::Mul(a.c[1], Ops::template Splat<1>(b)));
        r = Ops::Add(r, Ops::Mul(a.c[2], Ops::template Splat<2>(b)));
        return Ops::Add(r, Ops::Mul(a.c[3], Ops::template Splat<3>(b)));
    }
    static Matrix Multiply(const Matrix& a, const Matrix& b)
    {
        return {{MultiplyColumn(a, b.c[0]), MultiplyColumn(a, b.c[1]), MultiplyColumn(a, b.c[2]), MultiplyColumn(a, b.c[3])}};
    }

    static Matrix Blend(const float* bones, int32_t boneIndex) { return Load(bones + 16 * ptrdiff_t(boneIndex)); }
    template <int N>
    static Matrix BlendWeighted(const float* bones, const float* weight, const int32_t* boneIndex)
    {
        const float* m0 = bones + 16 * ptrdiff_t(boneIndex[0]);
        const Vector w0 = Ops::Set1(weight[0]);
        Matrix r;
        for (int c = 0; c < 4; ++c)
            r.c[c] = Ops::Mul(w0, Ops::Load(m0 + 4 * c));
        for (int k = 1; k < N; ++k)
        {
            const float* mk = bones + 16 * ptrdiff_t(boneIndex[k]);
            const Vector wk = Ops::Set1(weight[k]);
            for (int c = 0; c < 4; ++c)
                r.c[c] = Ops::Add(r.c[c], Ops::Mul(wk, Ops::Load(mk + 4 * c)));
        }
        return r;
    }
    static Matrix Blend(const float* bones, const BoneInfluence2& in) { return BlendWeighted<2>(bones, in.weight, in.boneIndex); }
    static Matrix Blend(const float* bones, const BoneInfluence4& in) { return BlendWeighted<4>(bones, in.weight, in.boneIndex); }

    static float LoadFloat(const uint8_t* p)
    {
        float f;
        memcpy(&f, p, 4);
        return f;
    }
    static Vector TransformDirection(const Matrix& m, const uint8_t* xyz)
    {
        Vector r = Ops::Mul(m.c[0], Ops::Set1(LoadFloat(xyz)));
        r = Ops::Add(r, Ops::Mul(m.c[1], Ops::Set1(LoadFloat(xyz + 4))));
        return Ops::Add(r, Ops::Mul(m.c[2], Ops::Set1(LoadFloat(xyz + 8))));
    }
    static Vector TransformPoint(const Matrix& m, const uint8_t* xyz) { return Ops::Add(TransformDirection(m, xyz), m.c[3]); }
    static Vector WithW(Vector v, const uint8_t* w) { return Ops::SetW(v, LoadFloat(w)); }
    static Vector Scale(Vector v, float s) { return Ops::Mul(v, Ops::Set1(s)); }

    static void Store3(uint8_t* p, Vector v) { Ops::Store3(p, v); }
    static void Store3Padded(uint8_t* p, Vector v) { Ops::Store(reinterpret_cast<float*>(p), v); }
    static void Store4(uint8_t* p, Vector v) { Ops::Store(reinterpret_cast<float*>(p), v); }
    static void Prefetch(const void* p) { Ops::Prefetch(p); }
};
} // namespace VectorKernelLoops
