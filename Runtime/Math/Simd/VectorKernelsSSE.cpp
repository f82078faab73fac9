#include "Runtime/Math/Simd/VectorKernels.h"

#if defined(__SSE2__)
#include "Runtime/Math/Simd/VectorKernelLoops.h"

#include <emmintrin.h>

#include <cstring>

namespace
{
// SSE2 path: a matrix lives in four registers, one column each; a vector's lanes are its rows.
// Memory is read and written with unaligned forms throughout (as fast as the aligned ones on aligned
// data), so a misaligned caller costs time, not a fault.
struct SsePath
{
    struct Matrix
    {
        __m128 c[4];
    };
    using Vector = __m128;

    template <int Lane>
    static __m128 Splat(__m128 v)
    {
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
    }
    static __m128 LoadSplat(const uint8_t* p)
    {
        float f;
        memcpy(&f, p, 4);
        return _mm_set1_ps(f);
    }

    static Matrix Load(const float* p) { return {{_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_loadu_ps(p + 8), _mm_loadu_ps(p + 12)}}; }
    static Matrix LoadTransposed(const float* p)
    {
        Matrix m = Load(p);
        _MM_TRANSPOSE4_PS(m.c[0], m.c[1], m.c[2], m.c[3]);
        return m;
    }
    static void Store(const Matrix& m, float* p)
    {
        _mm_storeu_ps(p, m.c[0]);
        _mm_storeu_ps(p + 4, m.c[1]);
        _mm_storeu_ps(p + 8, m.c[2]);
        _mm_storeu_ps(p + 12, m.c[3]);
    }

    static __m128 MultiplyColumn(const Matrix& a, __m128 b)
    {
        __m128 r = _mm_mul_ps(a.c[0], Splat<0>(b));
        r = _mm_add_ps(r, _mm_mul_ps(a.c[1], Splat<1>(b)));
        r = _mm_add_ps(r, _mm_mul_ps(a.c[2], Splat<2>(b)));
        return _mm_add_ps(r, _mm_mul_ps(a.c[3], Splat<3>(b)));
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
        const __m128 w0 = _mm_set1_ps(weight[0]);
        Matrix r;
        for (int c = 0; c < 4; ++c)
            r.c[c] = _mm_mul_ps(w0, _mm_loadu_ps(m0 + 4 * c));
        for (int k = 1; k < N; ++k)
        {
            const float* mk = bones + 16 * ptrdiff_t(boneIndex[k]);
            const __m128 wk = _mm_set1_ps(weight[k]);
            for (int c = 0; c < 4; ++c)
                r.c[c] = _mm_add_ps(r.c[c], _mm_mul_ps(wk, _mm_loadu_ps(mk + 4 * c)));
        }
        return r;
    }
    static Matrix Blend(const float* bones, const BoneInfluence2& in) { return BlendWeighted<2>(bones, in.weight, in.boneIndex); }
    static Matrix Blend(const float* bones, const BoneInfluence4& in) { return BlendWeighted<4>(bones, in.weight, in.boneIndex); }

    static __m128 TransformDirection(const Matrix& m, const uint8_t* xyz)
    {
        __m128 r = _mm_mul_ps(m.c[0], LoadSplat(xyz));
        r = _mm_add_ps(r, _mm_mul_ps(m.c[1], LoadSplat(xyz + 4)));
        return _mm_add_ps(r, _mm_mul_ps(m.c[2], LoadSplat(xyz + 8)));
    }
    static __m128 TransformPoint(const Matrix& m, const uint8_t* xyz) { return _mm_add_ps(TransformDirection(m, xyz), m.c[3]); }

    static __m128 WithW(__m128 v, const uint8_t* w)
    {
        float f;
        memcpy(&f, w, 4);
        // Shuffles move bits untouched, so tw survives whatever its pattern.
        const __m128 zw = _mm_shuffle_ps(v, _mm_set_ss(f), _MM_SHUFFLE(0, 0, 2, 2)); // (z, z, w, w)
        return _mm_shuffle_ps(v, zw, _MM_SHUFFLE(2, 0, 1, 0));
    }

    static void Store3(uint8_t* p, __m128 v)
    {
        _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
        const float z = _mm_cvtss_f32(_mm_movehl_ps(v, v));
        memcpy(p + 8, &z, 4);
    }
    static void Store3Padded(uint8_t* p, __m128 v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }
    static void Store4(uint8_t* p, __m128 v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }
    static void Prefetch(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0); }
};
} // namespace

using KernelPath = SsePath;
#include "Runtime/Math/Simd/VectorKernelEntries.inl"

#endif
