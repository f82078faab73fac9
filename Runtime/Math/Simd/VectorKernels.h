#pragma once
#include <cstddef>
#include <cstdint>

// Hand-vectorised 4x4 matrix and vertex kernels for the processor's 128-bit vector unit.
//
// Matrices are 16 floats, column-major (row r, column c at index 4c + r), translation in the fourth
// column; a point is transformed as (x, y, z, 1), a direction as (x, y, z, 0). Bone matrix arrays hold
// such matrices back to back, 64 bytes each, indexed by bone index, 16-byte aligned.
//
// Every kernel sums its products in one fixed order (a matrix times a vector adds column 0, then
// columns 1, 2 and, for points, 3; a bone blend adds the weighted matrices from the first bone on),
// so every vector path gives exactly the results of PortableKernels. Nothing is normalised.
//
// The kernels keep no state, allocate nothing and take no lock: any thread may call them, several at
// once on disjoint outputs. No kernel writes a byte outside the records it produces.

// One vertex's two bone influences; the array is 8-byte aligned.
struct BoneInfluence2
{
    float weight[2];
    int32_t boneIndex[2];
};
static_assert(sizeof(BoneInfluence2) == 16);

// One vertex's four bone influences; the array is 16-byte aligned.
struct alignas(16) BoneInfluence4
{
    float weight[4];
    int32_t boneIndex[4];
};
static_assert(sizeof(BoneInfluence4) == 32);

// Skinned vertex records, source and destination alike, tightly packed floats:
// position (x, y, z); position and normal (+ nx, ny, nz); position, normal and tangent (+ tx, ty, tz, tw).
constexpr size_t kSkinnedPositionSize = 12;
constexpr size_t kSkinnedPositionNormalSize = 24;
constexpr size_t kSkinnedPositionNormalTangentSize = 40;

// Transforms a strided vertex stream by one matrix. For each vertex from sourceBegin while the source
// is below sourceEnd (the source, copy source and tangent source each advance by stride bytes; a
// stride of 0 or less writes nothing) it writes one tightly packed record: the position (first three
// floats of the source) as a point; in groups 1 and 2 the normal (next three floats) as a direction;
// then copyFloats x 4 bytes taken from the copy source; in group 2 the tangent xyz (from the tangent
// source) as a direction and its tw unchanged. The directions (normal and tangent xyz) are multiplied
// by directionScale after the matrix (1 leaves them as the matrix gives them). Sources need 4-byte
// alignment only; groups 0 and 1 ignore the tangent source.
using TransformVerticesStridedFunc = void (*)(const void* sourceBegin, const void* sourceEnd, const void* copySource, const float* matrix, void* destination, int stride, const void* tangentSource, float directionScale);

constexpr int kStridedTransformGroupCount = 3; // 0 position, 1 position and normal, 2 position, normal and tangent
constexpr int kStridedTransformCopyCounts = 6; // 0 to 5 floats copied per vertex
constexpr int kStridedTransformEntryCount = kStridedTransformGroupCount * kStridedTransformCopyCounts;

#include "Runtime/Math/Simd/VectorKernelDeclarations.inl"

// Bytes one vertex takes in the destination of a strided transform.
constexpr size_t StridedTransformRecordSize(int group, int copyFloats)
{
    return 12 + (group >= 1 ? 12 : 0) + 4 * size_t(copyFloats) + (group == 2 ? 16 : 0);
}

// The table's kernel for a group and a number of copied floats; null when either is out of range.
TransformVerticesStridedFunc GetStridedTransformKernel(int group, int copyFloats);
