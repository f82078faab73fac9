// CPU skinning of 10,000 vertices with four bones each and position, normal and tangent in one
// packed stream: DeformSkinnedMesh (the vector-kernel fast path) against the plain strided kernels
// on the same record. Both write the same bytes; the run checks that first.
#include "Runtime/Filters/Mesh/MeshSkinning.h"
#include "Runtime/Math/Simd/VectorKernels.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Times two skinning routines on identical input and prints the ratio of their fastest runs. Scene
// owns the input, the output buffer and the bone poses, and Record describes them to either
// routine. Its generator has a fixed seed, so separately built scenes hold the same data. main
// calls SameBytes before any timing and exits with 1 on a mismatch.
constexpr int kVertices = 10000;
constexpr int kBones = 32;
// Bytes per vertex: 12 for the position, 12 for the normal at offset 12 and 16 for the tangent at
// offset 24.
constexpr int kStride = 40;

struct Scene
{
    std::vector<float> vertices = std::vector<float>(size_t(kVertices) * kStride / 4);
    std::vector<BoneInfluence4> influences = std::vector<BoneInfluence4>(kVertices);
    std::vector<UInt8> output = std::vector<UInt8>(size_t(kVertices) * kStride);
    // Owned by the scene and freed in its destructor. Copying is deleted because two copies would
    // free the same block.
    Matrix4x4f* poses = AllocateSkinPoses(kBones);

    Scene()
    {
        std::mt19937 rng(38);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        std::uniform_int_distribution<int> bone(0, kBones - 1);
        for (float& f : vertices)
            f = value(rng);
        // The weights add up to 1. The bones are drawn independently, so one vertex may name the
        // same bone twice.
        for (BoneInfluence4& influence : influences)
            influence = {{0.4f, 0.3f, 0.2f, 0.1f}, {bone(rng), bone(rng), bone(rng), bone(rng)}};
        for (int b = 0; b < kBones; ++b)
        {
            float* m = poses[b].GetPtr();
            // Elements 3, 7 and 11 become 0 and element 15 becomes 1, which keeps the matrix
            // affine when stored by columns. The other twelve are random.
            for (int e = 0; e < 16; ++e)
                m[e] = e % 4 == 3 ? float(e == 15) : value(rng);
        }
    }
    ~Scene() { FreeSkinPoses(poses); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The record only borrows the scene's arrays, so it must not outlive the scene. out needs room
    // for kVertices * kStride = 400,000 bytes.
    SkinMeshInfo Record(void* out)
    {
        SkinMeshInfo info;
        info.bonesPerVertex = 4;
        info.influences = influences.data();
        info.boneCount = kBones;
        info.inVertices = vertices.data();
        info.outVertices = out;
        info.inStride = info.outStride = kStride;
        info.normalOffset = 12;
        info.tangentOffset = 24;
        info.skinNormals = info.skinTangents = true;
        info.vertexCount = kVertices;
        info.pose = poses;
        return info;
    }
};

void BM_PlainKernels(benchmark::State& state)
{
    Scene scene;
    const SkinMeshInfo info = scene.Record(scene.output.data());
    for (auto _ : state)
    {
        DeformSkinnedMeshPlain(info);
        // Makes the compiler treat the output as observed, so the writes cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

void BM_DeformSkinnedMesh(benchmark::State& state)
{
    Scene scene;
    SkinMeshInfo info = scene.Record(scene.output.data());
    for (auto _ : state)
    {
        DeformSkinnedMesh(info);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

// Both routines read one scene and only the output pointer changes between them. memcmp is
// stricter than comparing floats: 0.0 and -0.0 would count as different.
bool SameBytes()
{
    Scene scene;
    std::vector<UInt8> plain(scene.output.size());
    SkinMeshInfo info = scene.Record(scene.output.data());
    DeformSkinnedMesh(info);
    info.outVertices = plain.data();
    DeformSkinnedMeshPlain(info);
    return memcmp(plain.data(), scene.output.data(), plain.size()) == 0;
}
} // namespace

BENCHMARK(BM_PlainKernels)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_DeformSkinnedMesh)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

int main(int argc, char** argv)
{
    if (!SameBytes())
    {
        fprintf(stderr, "the fast path and the plain kernels disagree\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double floor = reporter.Time("BM_PlainKernels");
    const double fast = reporter.Time("BM_DeformSkinnedMesh");
    // Nothing is printed unless both benchmarks gave a time. A ratio below 1 means the fast path
    // is quicker.
    if (floor > 0.0 && fast > 0.0)
        printf("DeformSkinnedMesh (fast path) / plain kernels time ratio: %.2f\n", fast / floor);
    benchmark::Shutdown();
    return 0;
}
