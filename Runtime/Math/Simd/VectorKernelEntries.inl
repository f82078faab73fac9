// The kernels of one path, defined in the namespace that includes this file after naming its path
// `KernelPath` (a class that VectorKernelLoops.h describes).

void SkinPosition1Bone(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const int32_t* boneIndices, void* destination)
{
    VectorKernelLoops::Skin<KernelPath, VectorKernelLoops::kSkinPosition>(boneMatrices, sourceBegin, sourceEnd, boneIndices, destination);
}
void SkinPositionNormal1Bone(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const int32_t* boneIndices, void* destination)
{
    VectorKernelLoops::Skin<KernelPath, VectorKernelLoops::kSkinPositionNormal>(boneMatrices, sourceBegin, sourceEnd, boneIndices, destination);
}
void SkinPositionNormalTangent1Bone(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const int32_t* boneIndices, void* destination)
{
    VectorKernelLoops::Skin<KernelPath, VectorKernelLoops::kSkinPositionNormalTangent>(boneMatrices, sourceBegin, sourceEnd, boneIndices, destination);
}
void SkinPosition2Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence2* influences, void* destination)
{
    VectorKernelLoops::Skin<KernelPath, VectorKernelLoops::kSkinPosition>(boneMatrices, sourceBegin, sourceEnd, influences, destination);
}
void SkinPositionNormal2Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence2* influences, void* destination)
{
    VectorKernelLoops::Skin<KernelPath, VectorKernelLoops::kSkinPositionNormal>(boneMatrices, sourceBegin, sourceEnd, influences, destination);
}
void SkinPositionNormalTangent2Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence2* influences, void* destination)
{
    VectorKernelLoops::Skin<KernelPath, VectorKernelLoops::kSkinPositionNormalTangent>(boneMatrices, sourceBegin, sourceEnd, influences, destination);
}
void SkinPosition4Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence4* influences, void* destination)
{
    VectorKernelLoops::Skin<KernelPath, VectorKernelLoops::kSkinPosition>(boneMatrices, sourceBegin, sourceEnd, influences, destination);
}
void SkinPositionNormal4Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence4* influences, void* destination)
{
    VectorKernelLoops::Skin<KernelPath, VectorKernelLoops::kSkinPositionNormal>(boneMatrices, sourceBegin, sourceEnd, influences, destination);
}
void SkinPositionNormalTangent4Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence4* influences, void* destination)
{
    VectorKernelLoops::Skin<KernelPath, VectorKernelLoops::kSkinPositionNormalTangent>(boneMatrices, sourceBegin, sourceEnd, influences, destination);
}

void MultiplyMatrices4x4(const float* a, const float* b, float* c)
{
    VectorKernelLoops::MultiplyMatrices<KernelPath>(a, b, c);
}
void CopyMatrix4x4(const float* source, float* destination)
{
    VectorKernelLoops::CopyMatrix<KernelPath>(source, destination);
}
void TransposeMatrix4x4(const float* source, float* destination)
{
    VectorKernelLoops::TransposeMatrix<KernelPath>(source, destination);
}
void MultiplyMatrixArrayWithBase4x4(const float* m, const float* a, const float* b, float* c, size_t count)
{
    VectorKernelLoops::MultiplyMatrixArrayWithBase<KernelPath>(m, a, b, c, count);
}

// Entry group x 6 + copied floats.
#define ILVAR_STRIDED_TRANSFORM_ENTRY(group, copyFloats) &VectorKernelLoops::TransformStrided<KernelPath, group, copyFloats>
#define ILVAR_STRIDED_TRANSFORM_GROUP(group)                                                            \
    ILVAR_STRIDED_TRANSFORM_ENTRY(group, 0), ILVAR_STRIDED_TRANSFORM_ENTRY(group, 1),                   \
        ILVAR_STRIDED_TRANSFORM_ENTRY(group, 2), ILVAR_STRIDED_TRANSFORM_ENTRY(group, 3),               \
        ILVAR_STRIDED_TRANSFORM_ENTRY(group, 4), ILVAR_STRIDED_TRANSFORM_ENTRY(group, 5)
const TransformVerticesStridedFunc StridedTransformTable[kStridedTransformEntryCount] = {
    ILVAR_STRIDED_TRANSFORM_GROUP(0), ILVAR_STRIDED_TRANSFORM_GROUP(1), ILVAR_STRIDED_TRANSFORM_GROUP(2)};
#undef ILVAR_STRIDED_TRANSFORM_GROUP
#undef ILVAR_STRIDED_TRANSFORM_ENTRY
