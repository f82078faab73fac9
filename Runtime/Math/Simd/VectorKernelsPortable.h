#pragma once
#include "Runtime/Math/Simd/VectorKernels.h"

// Scalar forms of the vector kernels, with the same contracts and the same order of every sum: the
// host's kernels on processors without a vector path, and the reference the vector paths must match
// bit for bit.
namespace PortableKernels
{
void SkinPosition1Bone(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const int32_t* boneIndices, void* destination);
void SkinPositionNormal1Bone(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const int32_t* boneIndices, void* destination);
void SkinPositionNormalTangent1Bone(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const int32_t* boneIndices, void* destination);
void SkinPosition2Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence2* influences, void* destination);
void SkinPositionNormal2Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence2* influences, void* destination);
void SkinPositionNormalTangent2Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence2* influences, void* destination);
void SkinPosition4Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence4* influences, void* destination);
void SkinPositionNormal4Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence4* influences, void* destination);
void SkinPositionNormalTangent4Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence4* influences, void* destination);

void MultiplyMatrices4x4(const float* a, const float* b, float* c);
void CopyMatrix4x4(const float* source, float* destination);
void TransposeMatrix4x4(const float* source, float* destination);
void MultiplyMatrixArrayWithBase4x4(const float* m, const float* a, const float* b, float* c, size_t count);

extern const TransformVerticesStridedFunc StridedTransformTable[kStridedTransformEntryCount];
} // namespace PortableKernels
