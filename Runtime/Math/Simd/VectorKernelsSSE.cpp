#include "Runtime/Math/Simd/VectorKernels.h"

#if defined(__SSE2__)
#include "Runtime/Math/Simd/VectorKernelLoops.h"
#include "Runtime/Math/Simd/VectorKernelPath.h"

#include <emmintrin.h>

#include <cstring>

namespace
{
// SSE2 primitives. Memory is read and written with the unaligned forms throughout (as fast as the
// aligned ones on aligned data), so a misaligned caller costs time, not a fault.
struct SseOps
{
    using Vector = __m128;

    static __m128 Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, __m128 v) { _mm_storeu_ps(p, v); }
    static void LoadTransposed(const float* p, __m128* rows)
    {
        rows[0] = _mm_loadu_ps(p);
        rows[1] = _mm_loadu_ps(p + 4);
        rows[2] = _mm_loadu_ps(p + 8);
        rows[3] = _mm_loadu_ps(p + 12);
        _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
    }
    static __m128 Set1(float f) { return _mm_set1_ps(f); }
    template <int Lane>
    static __m128 Splat(__m128 v)
    {
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
    }
    static __m128 Mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
    static __m128 Add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
    static __m128 SetW(__m128 v, float w)
    {
        const __m128 zw = _mm_shuffle_ps(v, _mm_set_ss(w), _MM_SHUFFLE(0, 0, 2, 2)); // (z, z, w, w)
        return _mm_shuffle_ps(v, zw, _MM_SHUFFLE(2, 0, 1, 0));
    }
    static void Store3(uint8_t* p, __m128 v)
    {
        _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
        const float z = _mm_cvtss_f32(_mm_movehl_ps(v, v));
        memcpy(p + 8, &z, 4);
    }
    static void Prefetch(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0); }
};
} // namespace

using KernelPath = VectorKernelLoops::VectorPath<SseOps>;
#include "Runtime/Math/Simd/VectorKernelEntries.inl"

#endif
