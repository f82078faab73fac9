// TransformVertices (the vector-kernel fast path) over a batch of 300-vertex meshes of position,
// normal and one texture set in one interleaved stream, against a bare strided loop written here
// that does the same work (point transform, direction transform scaled by 1 / |first column|,
// texture coordinates copied). Both write the same bytes; the run checks that first.
#include "Runtime/Filters/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Times a library vertex transform against a hand-written scalar loop on identical input. Batch
// holds one random mesh, 64 matrices and an output buffer, and each pass transforms that mesh by
// every matrix, writing the results one after another. SameBytes runs first and ends the program
// on a mismatch, so a ratio is printed only when both forms did the same work. A ratio below 1
// means the library is faster than the plain loop.
constexpr UInt32 kVertices = 300;
constexpr int kMeshes = 64;
constexpr UInt32 kStride = 32; // position 12, normal 12, uv 8
constexpr UInt32 kOutputSize = 32;

struct Batch
{
    // 300 * 32 / 4 = 2400 floats, one mesh that serves for each of the matrices.
    std::vector<float> vertices = std::vector<float>(size_t(kVertices) * kStride / 4);
    std::vector<Matrix4x4f> matrices = std::vector<Matrix4x4f>(kMeshes);
    // Buffers passed to TransformVertices have 16 spare bytes after the last vertex; the one that
    // just the reference loop writes, in SameBytes, has none.
    std::vector<UInt8> output = std::vector<UInt8>(size_t(kMeshes) * kVertices * kOutputSize + 16);

    Batch()
    {
        // The fixed seed gives every Batch the same contents, so both benchmarks and the check
        // work on equal data.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (float& f : vertices)
            f = value(rng);
        for (Matrix4x4f& m : matrices)
        {
            // With w at 1 the length is at least 1 before normalising, so no random draw gives a
            // degenerate rotation.
            Quaternionf q(value(rng), value(rng), value(rng), 1.0f);
            q = NormalizeSafe(q);
            // The scale has to be uniform for the normals to keep their length: the first column
            // is then 1.5 long, and its inverse undoes the scale along each axis.
            m.SetTRS(Vector3f(value(rng), value(rng), value(rng)), q, Vector3f(1.5f, 1.5f, 1.5f));
        }
    }
    // The entries point into vertices, so the Batch must outlive them. Channels other than these
    // three are left untouched.
    void Sources(StridedVertexChannel sources[kShaderChannelCount]) const
    {
        const UInt8* base = reinterpret_cast<const UInt8*>(vertices.data());
        sources[kShaderChannelVertex] = {base, kStride};
        sources[kShaderChannelNormal] = {base + 12, kStride};
        sources[kShaderChannelTexCoord0] = {base + 24, kStride};
    }
};

// The floor: the plainest loop that gives the packed output.
void ReferenceLoop(const UInt8* vertices, const Matrix4x4f& matrix, UInt8* out)
{
    const float* m = matrix.GetPtr();
    const float length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    // A first column of almost no length would make the division blow up, so the directions then
    // stay unscaled.
    const float scale = length > 0.000001f ? 1.0f / length : 1.0f;
    for (UInt32 v = 0; v < kVertices; ++v, vertices += kStride, out += kOutputSize)
    {
        float p[3], n[3], r[8];
        memcpy(p, vertices, 12);
        memcpy(n, vertices + 12, 12);
        for (int row = 0; row < 3; ++row)
        {
            // The matrix is stored by columns, with the translation in elements 12 to 14. The
            // brackets fix the order of the additions: float sums depend on it, and a different
            // grouping could change the last bit and fail the byte comparison.
            r[row] = ((m[row] * p[0] + m[4 + row] * p[1]) + m[8 + row] * p[2]) + m[12 + row];
            // Directions take no translation.
            r[3 + row] = ((m[row] * n[0] + m[4 + row] * n[1]) + m[8 + row] * n[2]) * scale;
        }
        memcpy(r + 6, vertices + 24, 8);
        // r holds position in 0 to 2, normal in 3 to 5 and texture coordinates in 6 and 7, which
        // is 32 bytes, equal to kOutputSize.
        memcpy(out, r, 32);
    }
}

void BM_ReferenceLoop(benchmark::State& state)
{
    Batch batch;
    const UInt8* base = reinterpret_cast<const UInt8*>(batch.vertices.data());
    for (auto _ : state)
    {
        UInt8* out = batch.output.data();
        for (const Matrix4x4f& matrix : batch.matrices)
        {
            ReferenceLoop(base, matrix, out);
            out += kVertices * kOutputSize;
        }
        // Makes the compiler treat the output as read, so the stores cannot be removed.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes * kVertices);
}

void BM_TransformVertices(benchmark::State& state)
{
    Batch batch;
    StridedVertexChannel sources[kShaderChannelCount];
    batch.Sources(sources);
    for (auto _ : state)
    {
        UInt8* out = batch.output.data();
        for (const Matrix4x4f& matrix : batch.matrices)
        {
            TransformVertices(sources, out, matrix, kVertices, false);
            // Each mesh takes 300 * 32 = 9600 bytes; out returns to the buffer's start on the next
            // iteration.
            out += kVertices * kOutputSize;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes * kVertices);
}

// Both forms must agree before their times mean anything.
bool SameBytes()
{
    Batch batch;
    StridedVertexChannel sources[kShaderChannelCount];
    batch.Sources(sources);
    std::vector<UInt8> reference(size_t(kVertices) * kOutputSize), fast(size_t(kVertices) * kOutputSize + 16);
    for (const Matrix4x4f& matrix : batch.matrices)
    {
        ReferenceLoop(reinterpret_cast<const UInt8*>(batch.vertices.data()), matrix, reference.data());
        TransformVertices(sources, fast.data(), matrix, kVertices, false);
        // The length comes from reference, which leaves out the spare bytes of fast. The test is
        // stricter than comparing floats, since 0.0 and -0.0 count as different.
        if (memcmp(reference.data(), fast.data(), reference.size()) != 0)
            return false;
    }
    return true;
}
} // namespace

BENCHMARK(BM_ReferenceLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_TransformVertices)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

int main(int argc, char** argv)
{
    if (!SameBytes())
    {
        fprintf(stderr, "TransformVertices and the reference loop disagree\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double floor = reporter.Time("BM_ReferenceLoop");
    const double fast = reporter.Time("BM_TransformVertices");
    if (floor > 0.0 && fast > 0.0)
        printf("TransformVertices / strided reference loop time ratio: %.2f\n", fast / floor);
    benchmark::Shutdown();
    return 0;
}
