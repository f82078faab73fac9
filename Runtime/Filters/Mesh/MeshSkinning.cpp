/*
 * Deforms vertices by blended bone matrices. SkinJob leads to DeformSkinnedMesh, which copies the
 * vertices when there are no bones, and otherwise tries SkinFast and falls back to the plain
 * templates when the layout is not packed. SkinJobCleanup then releases the pose array, so it must
 * run after the job. The two replaceable job pointers are the only shared state. CalculateNormals
 * stands apart and works on any strided positions and triangle list.
 */
#include "Runtime/Filters/Mesh/MeshSkinning.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/Simd/VectorKernels.h"
#include "Runtime/Math/Vector3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Written on the main thread before jobs are submitted; workers read them after the scheduler's
// hand-over.
SkinJobFunction gSkinJob = nullptr;
SkinJobFunction gSkinJobCleanup = nullptr;

struct Blend
{
    float m[12]; // the upper three rows, column-major: m[4c + r] for c < 3, translation m[12..14]
};

inline const float* PoseOf(const SkinMeshInfo& info, int bone)
{
    return info.pose[bone].GetPtr();
}

// The sums run in the vector kernels' order: weighted matrices from the first bone on, then
// column 0 x, + column 1 y, + column 2 z (+ column 3 for points).
template<int Bones>
inline void BlendPoses(const SkinMeshInfo& info, int vertex, float out[16])
{
    if constexpr (Bones == 1)
    {
        // With one bone the influence record is a bare int index without a weight.
        const int bone = static_cast<const int*>(info.influences)[vertex];
        memcpy(out, PoseOf(info, bone), 16 * sizeof(float));
    }
    else
    {
        using Influence = std::conditional_t<Bones == 2, BoneInfluence2, BoneInfluence4>;
        const Influence& influence = static_cast<const Influence*>(info.influences)[vertex];
        const float* first = PoseOf(info, influence.boneIndex[0]);
        for (int e = 0; e < 16; ++e)
            out[e] = influence.weight[0] * first[e];
        // Floating-point addition is not associative: adding the bones in another order could
        // change the last bits and break the match with the vector kernels.
        for (int k = 1; k < Bones; ++k)
        {
            const float* pose = PoseOf(info, influence.boneIndex[k]);
            for (int e = 0; e < 16; ++e)
                out[e] = out[e] + influence.weight[k] * pose[e];
        }
    }
}

// Leaves out the translation in m[12..14]; SkinPlain adds it for positions. The input is loaded
// before the output is written, and memcpy needs no float alignment.
inline void TransformDirection(const float m[16], const float* in, float* out)
{
    float x, y, z;
    memcpy(&x, in, 4);
    memcpy(&y, in + 1, 4);
    memcpy(&z, in + 2, 4);
    for (int r = 0; r < 3; ++r)
        out[r] = (m[r] * x + m[4 + r] * y) + m[8 + r] * z;
}

// The channel choices are template arguments, so the loop over vertices carries no tests for them.
template<int Bones, bool Normals, bool Tangents>
void SkinPlain(const SkinMeshInfo& info)
{
    const UInt8* in = static_cast<const UInt8*>(info.inVertices);
    UInt8* out = static_cast<UInt8*>(info.outVertices);
    // When skinning in place, outStride must not exceed inStride: with 12 in and 24 out, writing
    // vertex 1 at bytes 24 to 35 would overwrite vertex 2 before it is read.
    for (int v = 0; v < info.vertexCount; ++v, in += info.inStride, out += info.outStride)
    {
        float m[16];
        BlendPoses<Bones>(info, v, m);
        // Everything is read before anything is written: the output may be the input.
        float position[3], normal[3], tangent[4];
        TransformDirection(m, reinterpret_cast<const float*>(in), position);
        for (int r = 0; r < 3; ++r)
            position[r] = position[r] + m[12 + r];
        if constexpr (Normals)
            TransformDirection(m, reinterpret_cast<const float*>(in + info.normalOffset), normal);
        if constexpr (Tangents)
        {
            TransformDirection(m, reinterpret_cast<const float*>(in + info.tangentOffset), tangent);
            memcpy(&tangent[3], in + info.tangentOffset + 12, 4);
        }
        // Only the skinned channels are written; other bytes of an output vertex, such as texture
        // coordinates, keep what they held.
        memcpy(out, position, 12);
        if constexpr (Normals)
            memcpy(out + info.normalOffset, normal, 12);
        if constexpr (Tangents)
            memcpy(out + info.tangentOffset, tangent, 16);
    }
}

template<int Bones>
void SkinPlainBones(const SkinMeshInfo& info)
{
    if (!info.skinNormals)
        SkinPlain<Bones, false, false>(info);
    else if (info.skinTangents)
        SkinPlain<Bones, true, true>(info);
    else
        SkinPlain<Bones, true, false>(info);
}

template<class Influence>
using SkinKernel = void (*)(const float*, const void*, const void*, const Influence*, void*);

// The kernel of the record's channels.
template<class Influence>
void RunKernel(const SkinMeshInfo& info, const float* poses, const void* source, const void* end, const Influence* influences,
               SkinKernel<Influence> position, SkinKernel<Influence> positionNormal, SkinKernel<Influence> positionNormalTangent)
{
    // Tangents can be tested first because SkinFast has already turned away tangents without
    // normals.
    const SkinKernel<Influence> kernel = info.skinTangents ? positionNormalTangent : (info.skinNormals ? positionNormal : position);
    kernel(poses, source, end, influences, info.outVertices);
}

// The vector kernels for streams packed as they expect; false when the layout is another.
bool SkinFast(const SkinMeshInfo& info)
{
    if (info.skinTangents && !info.skinNormals)
        return false;
    // Bytes per vertex: 12 for the position, 12 more for the normal and 16 for a four-float
    // tangent, so 12, 24 or 40.
    const int record = !info.skinNormals ? 12 : (info.skinTangents ? 40 : 24);
    if (info.inStride != record || info.outStride != record || (info.skinNormals && info.normalOffset != 12) ||
        (info.skinTangents && info.tangentOffset != 24))
        return false;
    const float* poses = info.pose[0].GetPtr();
    const UInt8* source = static_cast<const UInt8*>(info.inVertices);
    // Prefetching is a hint and does not change results. A matrix takes 64 bytes, so the cap
    // covers 64 of them: 100 bones ask for 6400 bytes and get 4096.
    const size_t poseBytes = std::min<size_t>(size_t(info.boneCount) * 64, 4096);
    for (size_t at = 0; at < poseBytes; at += 32)
        __builtin_prefetch(reinterpret_cast<const UInt8*>(poses) + at);
    // Starts from the second vertex. Ten vertices of 40 bytes give 360 bytes, fetched in 12 steps;
    // a single vertex gives none.
    const size_t sourceBytes = std::min<size_t>(size_t(info.inStride) * size_t(std::max(info.vertexCount - 1, 0)), 512);
    for (size_t at = 0; at < sourceBytes; at += 32)
        __builtin_prefetch(source + info.inStride + at);
    // The kernels receive one past the last source vertex instead of a count.
    const void* end = source + size_t(record) * size_t(info.vertexCount);
    switch (info.bonesPerVertex)
    {
    case 1:
        RunKernel(info, poses, source, end, static_cast<const int32_t*>(info.influences), &SkinPosition1Bone, &SkinPositionNormal1Bone,
                  &SkinPositionNormalTangent1Bone);
        break;
    case 2:
        RunKernel(info, poses, source, end, static_cast<const BoneInfluence2*>(info.influences), &SkinPosition2Bones,
                  &SkinPositionNormal2Bones, &SkinPositionNormalTangent2Bones);
        break;
    case 4:
        RunKernel(info, poses, source, end, static_cast<const BoneInfluence4*>(info.influences), &SkinPosition4Bones,
                  &SkinPositionNormal4Bones, &SkinPositionNormalTangent4Bones);
        break;
    // Any other bone count writes nothing yet still returns true; the plain path also writes
    // nothing for it.
    default: break;
    }
    return true;
}
} // namespace

Matrix4x4f* AllocateSkinPoses(int boneCount)
{
    if (boneCount <= 0)
        return nullptr;
    // The memory is uninitialised, so every matrix must be filled before skinning. The count is
    // widened before multiplying, which keeps the product out of int range limits.
    void* memory = ILVAR_MALLOC_ALIGNED(kMemSkinning, size_t(boneCount) * sizeof(Matrix4x4f), 64);
    return static_cast<Matrix4x4f*>(memory);
}

void FreeSkinPoses(Matrix4x4f* poses)
{
    if (poses != nullptr)
        ILVAR_FREE(kMemSkinning, poses);
}

void DeformSkinnedMeshPlain(const SkinMeshInfo& info)
{
    switch (info.bonesPerVertex)
    {
    case 1: SkinPlainBones<1>(info); break;
    case 2: SkinPlainBones<2>(info); break;
    case 4: SkinPlainBones<4>(info); break;
    default: break;
    }
}

void DeformSkinnedMesh(SkinMeshInfo& info)
{
    // Comes before the null checks, because a description without bones may have no influences or
    // poses.
    if (info.boneCount == 0)
    {
        // Sizes the copy by the source stride alone, so both streams need the same stride here.
        // memmove allows the ranges to overlap.
        if (info.vertexCount > 0 && info.inVertices != info.outVertices)
            memmove(info.outVertices, info.inVertices, size_t(info.inStride) * size_t(info.vertexCount));
        return;
    }
    if (info.influences == nullptr || info.pose == nullptr || info.vertexCount <= 0)
        return;
    if (!SkinFast(info))
        DeformSkinnedMeshPlain(info);
}

void SkinJob(SkinMeshInfo& info)
{
    if (gSkinJob != nullptr)
        gSkinJob(info);
    else
        DeformSkinnedMesh(info);
}

void SkinJobCleanup(SkinMeshInfo& info)
{
    // A replacement takes over entirely: the pose array is not freed here when one is set.
    if (gSkinJobCleanup != nullptr)
    {
        gSkinJobCleanup(info);
        return;
    }
    FreeSkinPoses(info.pose);
    // Makes a second clean-up of this record harmless. Other copies of the record still hold the
    // freed pointer, so only one copy may be cleaned up.
    info.pose = nullptr;
}

void SetSkinJobFunctions(SkinJobFunction job, SkinJobFunction cleanup)
{
    gSkinJob = job;
    gSkinJobCleanup = cleanup;
}

void CalculateNormals(const void* positions, UInt32 positionStride, const UInt32* triangles, int vertexCount, int triangleCount,
                      void* normals, UInt32 normalStride)
{
    const UInt8* source = static_cast<const UInt8*>(positions);
    UInt8* dest = static_cast<UInt8*>(normals);
    auto position = [&](UInt32 index) { return *reinterpret_cast<const Vector3f*>(source + size_t(index) * positionStride); };
    auto normal = [&](UInt32 index) -> Vector3f& { return *reinterpret_cast<Vector3f*>(dest + size_t(index) * normalStride); };
    // All normals are cleared first, because the triangles below add to them and vertices may be
    // shared.
    for (int v = 0; v < vertexCount; ++v)
        normal(UInt32(v)) = Vector3f::zero;
    for (int t = 0; t < triangleCount; ++t)
    {
        const UInt32 i0 = triangles[3 * t];
        const UInt32 i1 = triangles[3 * t + 1];
        const UInt32 i2 = triangles[3 * t + 2];
        // Checked before any vertex is read or written, so a bad triangle contributes to none of
        // its corners.
        if (i0 >= UInt32(vertexCount) || i1 >= UInt32(vertexCount) || i2 >= UInt32(vertexCount))
            continue;
        const Vector3f p0 = position(i0);
        // Not normalised: larger triangles weigh more.
        const Vector3f face = Cross(position(i1) - p0, position(i2) - p0);
        // The points (0, 0, 0), (2, 0, 0) and (0, 2, 0) give (0, 0, 4): the length is twice the
        // area of 2.
        normal(i0) += face;
        normal(i1) += face;
        normal(i2) += face;
    }
    for (int v = 0; v < vertexCount; ++v)
    {
        Vector3f& n = normal(UInt32(v));
        const float squared = SqrMagnitude(n);
        // Avoids dividing by zero, for unused vertices as well as for faces that cancel out.
        if (squared != 0.0f)
            n *= 1.0f / std::sqrt(squared);
    }
}
