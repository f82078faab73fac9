// The kernels of one path, declared in the namespace that includes this file: the engine's kernels
// at global scope (VectorKernels.h), their scalar forms in PortableKernels (VectorKernelsPortable.h).

// Skinning: for each whole record in [sourceBegin, sourceEnd) the bone matrices are blended by the
// vertex's weights (used as given, translation included), the position is transformed as a point and
// the normal and tangent as directions, tw is copied unchanged, and the record is written to the
// destination in the source layout. The bone indices must lie inside the bone matrix array. A range
// without a whole record writes nothing.
void SkinPosition1Bone(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const int32_t* boneIndices, void* destination);
void SkinPositionNormal1Bone(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const int32_t* boneIndices, void* destination);
void SkinPositionNormalTangent1Bone(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const int32_t* boneIndices, void* destination);
void SkinPosition2Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence2* influences, void* destination);
void SkinPositionNormal2Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence2* influences, void* destination);
void SkinPositionNormalTangent2Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence2* influences, void* destination);
void SkinPosition4Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence4* influences, void* destination);
void SkinPositionNormal4Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence4* influences, void* destination);
void SkinPositionNormalTangent4Bones(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const BoneInfluence4* influences, void* destination);

// C = A x B. A, B and C may be the same memory.
void MultiplyMatrices4x4(const float* a, const float* b, float* c);
// Source and destination may be the same memory.
void CopyMatrix4x4(const float* source, float* destination);
void TransposeMatrix4x4(const float* source, float* destination);
// C[i] = M x (A[i] x B[i]) for i in [0, count); C may be A or B. A count of 0 writes nothing.
void MultiplyMatrixArrayWithBase4x4(const float* m, const float* a, const float* b, float* c, size_t count);

// Entry group x 6 + copied floats.
extern const TransformVerticesStridedFunc StridedTransformTable[kStridedTransformEntryCount];
