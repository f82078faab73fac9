// The vector kernels against their portable forms on a typical skinned mesh and vertex stream.
#include "Runtime/Math/Simd/VectorKernels.h"
#include "Runtime/Math/Simd/VectorKernelsPortable.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
// Runs each kernel and its portable form through one shared template, with the function or table
// as the template argument, so both rows of a pair time the same loop over the same inputs. The
// inputs are built before the timed loop starts. ClobberMemory after each call keeps the compiler
// from dropping the output writes as dead, and the item count turns the time into vertices or
// bones per second.
constexpr int kBones = 40;
constexpr size_t kVertices = 4096;

struct SkinData
{
    std::vector<float> bones = std::vector<float>(16 * kBones);
    // Ten floats a vertex: three for position, three for normal, four for tangent.
    std::vector<float> source = std::vector<float>(kVertices * 10);
    std::vector<float> destination = std::vector<float>(kVertices * 10);
    std::vector<BoneInfluence4> influences = std::vector<BoneInfluence4>(kVertices);

    SkinData()
    {
        // The fixed seed gives the vector and the portable run the same numbers.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        // Both bounds are inclusive, so the largest index drawn is 39, the last of the 40
        // matrices.
        std::uniform_int_distribution<int32_t> bone(0, kBones - 1);
        for (float& f : bones)
            f = value(rng);
        for (float& f : source)
            f = value(rng);
        for (BoneInfluence4& in : influences)
            in = {{0.4f, 0.3f, 0.2f, 0.1f}, {bone(rng), bone(rng), bone(rng), bone(rng)}};
    }
};

template <void (*Kernel)(const float*, const void*, const void*, const BoneInfluence4*, void*)>
void SkinPositionNormalTangent4(benchmark::State& state)
{
    SkinData data;
    const float* end = data.source.data() + data.source.size();
    for (auto _ : state)
    {
        Kernel(data.bones.data(), data.source.data(), end, data.influences.data(), data.destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kVertices));
}

template <const TransformVerticesStridedFunc* Table>
void TransformStridedPositionNormalCopy2(benchmark::State& state)
{
    constexpr int kStride = 32;
    std::vector<float> source(kVertices * kStride / 4, 0.5f), destination(kVertices * 8);
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(source.data());
    for (auto _ : state)
    {
        // This is entry 1 * 6 + 2 = 8 of the table. The six floats of position and normal end at
        // byte 24, which leaves 8 of the 32 bytes, two floats, to copy.
        Table[1 * 6 + 2](begin, begin + kVertices * kStride, begin + 24, matrix, destination.data(), kStride, nullptr, 1.0f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kVertices));
}

template <void (*Kernel)(const float*, const float*, const float*, float*, size_t)>
void BoneMatrices(benchmark::State& state)
{
    SkinData data;
    std::vector<float> out(16 * kBones);
    for (auto _ : state)
    {
        // The same matrices serve as all three inputs and the result has its own buffer, so every
        // iteration starts from unchanged data.
        Kernel(data.bones.data(), data.bones.data(), data.bones.data(), out.data(), kBones);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}
} // namespace

BENCHMARK(SkinPositionNormalTangent4<SkinPositionNormalTangent4Bones>)->Name("Skin4BonesPNT/vector");
BENCHMARK(SkinPositionNormalTangent4<PortableKernels::SkinPositionNormalTangent4Bones>)->Name("Skin4BonesPNT/portable");
BENCHMARK(TransformStridedPositionNormalCopy2<StridedTransformTable>)->Name("StridedPN2/vector");
BENCHMARK(TransformStridedPositionNormalCopy2<PortableKernels::StridedTransformTable>)->Name("StridedPN2/portable");
BENCHMARK(BoneMatrices<MultiplyMatrixArrayWithBase4x4>)->Name("BoneMatrices/vector");
BENCHMARK(BoneMatrices<PortableKernels::MultiplyMatrixArrayWithBase4x4>)->Name("BoneMatrices/portable");
