/*
 * Supplies the NEON primitives from which VectorPath builds a kernel path, then compiles the
 * shared kernel entries against it. KernelPath must be defined before the entries are included.
 * The body drops out when NEON is absent or SSE2 is defined, so this path never competes with the
 * SSE2 one.
 */
#include "Runtime/Math/Simd/VectorKernels.h"

#if defined(__ARM_NEON) && !defined(__SSE2__)
#include "Runtime/Math/Simd/VectorKernelLoops.h"
#include "Runtime/Math/Simd/VectorKernelPath.h"

#include <arm_neon.h>

namespace
{
// NEON primitives. Multiplies and adds stay separate instructions (never the fused forms), so the
// results match the portable path.
struct NeonOps
{
    using Vector = float32x4_t;

    static float32x4_t Load(const float* p) { return vld1q_f32(p); }
    static void Store(float* p, float32x4_t v) { vst1q_f32(p, v); }
    static void LoadTransposed(const float* p, float32x4_t* rows)
    {
        // De-interleaving load: register k gets elements k, k + 4, k + 8, k + 12.
        const float32x4x4_t r = vld4q_f32(p);
        // Read from a column-major matrix, register 0 gets elements 0, 4, 8 and 12, which are row
        // 0.
        rows[0] = r.val[0];
        rows[1] = r.val[1];
        rows[2] = r.val[2];
        rows[3] = r.val[3];
    }
    static float32x4_t Set1(float f) { return vdupq_n_f32(f); }
    template <int Lane>
    static float32x4_t Splat(float32x4_t v)
    {
        return vdupq_n_f32(vgetq_lane_f32(v, Lane));
    }
    static float32x4_t Mul(float32x4_t a, float32x4_t b) { return vmulq_f32(a, b); }
    static float32x4_t Add(float32x4_t a, float32x4_t b) { return vaddq_f32(a, b); }
    static float32x4_t SetW(float32x4_t v, float w) { return vsetq_lane_f32(w, v, 3); }
    // Writes exactly 12 bytes, x and y as a pair and then z; a four-lane store would spill into
    // the next 4 bytes of a packed record.
    static void Store3(uint8_t* p, float32x4_t v)
    {
        float* f = reinterpret_cast<float*>(p);
        vst1_f32(f, vget_low_f32(v));
        vst1q_lane_f32(f + 2, v, 2);
    }
    static void Prefetch(const void* p) { __builtin_prefetch(p); }
};
} // namespace

using KernelPath = VectorKernelLoops::VectorPath<NeonOps>;
#include "Runtime/Math/Simd/VectorKernelEntries.inl"

#endif
