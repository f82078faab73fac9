#pragma once
// The loops of the vector kernels, shared by every path (the portable one, and VectorPath over the
// SSE or NEON primitives). A path is a class of static functions over its own matrix and vector types;
// the loops fix the order of loads, sums and stores, the path only the instructions.
//
// A path provides:
//   Matrix Load(const float*), LoadTransposed(const float*); void Store(const Matrix&, float*)
//   Matrix Multiply(const Matrix& a, const Matrix& b)        column j: a0 b0j + a1 b1j + a2 b2j + a3 b3j
//   Matrix Blend(const float* bones, int32_t | BoneInfluence2 | BoneInfluence4)
//   Vector TransformPoint(const Matrix&, const uint8_t* xyz), TransformDirection(...)
//   Vector WithW(Vector, const uint8_t* w)                   lane 3 replaced by the float at w, bit for bit
//   Vector Scale(Vector, float)                              every lane multiplied by the factor
//   void Store3(uint8_t*, Vector)                            exactly 12 bytes
//   void Store3Padded(uint8_t*, Vector)                      12 bytes, maybe 4 scratch bytes after them
//   void Store4(uint8_t*, Vector)                            exactly 16 bytes
//   void Prefetch(const void*)
// Sources and destinations are 4-byte aligned at least; bone matrices 16-byte aligned.
#include "Runtime/Math/Simd/VectorKernels.h"

#include <cstring>
#include <type_traits>

namespace VectorKernelLoops
{
// Prefetch distance of the skinning streams.
constexpr size_t kPrefetchBytes = 256;

template <class Path>
void MultiplyMatrices(const float* a, const float* b, float* c)
{
    const typename Path::Matrix ma = Path::Load(a);
    const typename Path::Matrix mb = Path::Load(b);
    Path::Store(Path::Multiply(ma, mb), c);
}

template <class Path>
void CopyMatrix(const float* source, float* destination)
{
    Path::Store(Path::Load(source), destination);
}

template <class Path>
void TransposeMatrix(const float* source, float* destination)
{
    Path::Store(Path::LoadTransposed(source), destination);
}

template <class Path>
void MultiplyMatrixArrayWithBase(const float* m, const float* a, const float* b, float* c, size_t count)
{
    if (count == 0)
        return;
    const typename Path::Matrix base = Path::Load(m);
    for (size_t i = 0; i < count; ++i)
    {
        const typename Path::Matrix product = Path::Multiply(Path::Load(a + 16 * i), Path::Load(b + 16 * i));
        Path::Store(Path::Multiply(base, product), c + 16 * i);
    }
}

enum SkinChannels
{
    kSkinPosition,
    kSkinPositionNormal,
    kSkinPositionNormalTangent
};

constexpr size_t SkinRecordSize(SkinChannels channels)
{
    return channels == kSkinPosition ? kSkinnedPositionSize : channels == kSkinPositionNormal ? kSkinnedPositionNormalSize : kSkinnedPositionNormalTangentSize;
}

// Only whole records are skinned: a range that ends inside a record leaves that record alone.
template <class Path, SkinChannels Channels, class Influence>
void Skin(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const Influence* influences, void* destination)
{
    constexpr size_t recordSize = SkinRecordSize(Channels);
    const uint8_t* source = static_cast<const uint8_t*>(sourceBegin);
    const uint8_t* end = static_cast<const uint8_t*>(sourceEnd);
    if (end <= source)
        return;
    const size_t count = size_t(end - source) / recordSize;
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < count; ++i, source += recordSize, out += recordSize)
    {
        Path::Prefetch(source + kPrefetchBytes);
        if constexpr (std::is_same_v<Influence, BoneInfluence4>)
            Path::Prefetch(reinterpret_cast<const uint8_t*>(influences + i) + kPrefetchBytes);

        // Everything is read before anything is written, so the destination may be the source.
        const typename Path::Matrix s = Path::Blend(boneMatrices, influences[i]);
        const typename Path::Vector position = Path::TransformPoint(s, source);
        if constexpr (Channels == kSkinPosition)
        {
            Path::Store3(out, position);
        }
        else if constexpr (Channels == kSkinPositionNormal)
        {
            const typename Path::Vector normal = Path::TransformDirection(s, source + 12);
            Path::Store3Padded(out, position);
            Path::Store3(out + 12, normal);
        }
        else
        {
            const typename Path::Vector normal = Path::TransformDirection(s, source + 12);
            const typename Path::Vector tangent = Path::WithW(Path::TransformDirection(s, source + 24), source + 36);
            Path::Store3Padded(out, position);
            Path::Store3Padded(out + 12, normal);
            Path::Store4(out + 24, tangent);
        }
    }
}

// One vertex per source stride while the source is below the end; see TransformVerticesStridedFunc.
template <class Path, int Group, int CopyFloats>
void TransformStrided(const void* sourceBegin, const void* sourceEnd, const void* copySource, const float* matrix, void* destination, int stride, const void* tangentSource,
                      float directionScale)
{
    constexpr size_t recordSize = StridedTransformRecordSize(Group, CopyFloats);
    constexpr size_t copyOffset = Group >= 1 ? 24 : 12;
    const uint8_t* source = static_cast<const uint8_t*>(sourceBegin);
    const uint8_t* end = static_cast<const uint8_t*>(sourceEnd);
    if (stride <= 0 || end <= source)
        return;
    const size_t step = size_t(stride);
    const size_t count = (size_t(end - source) + step - 1) / step;
    const uint8_t* copy = static_cast<const uint8_t*>(copySource);
    const uint8_t* tangent = static_cast<const uint8_t*>(tangentSource);
    uint8_t* out = static_cast<uint8_t*>(destination);

    const typename Path::Matrix m = Path::Load(matrix);
    for (size_t i = 0; i < count; ++i, source += step, out += recordSize)
    {
        const typename Path::Vector position = Path::TransformPoint(m, source);
        if constexpr (recordSize > 12)
            Path::Store3Padded(out, position);
        else
            Path::Store3(out, position);

        if constexpr (Group >= 1)
        {
            const typename Path::Vector normal = Path::Scale(Path::TransformDirection(m, source + 12), directionScale);
            if constexpr (recordSize > 24)
                Path::Store3Padded(out + 12, normal);
            else
                Path::Store3(out + 12, normal);
        }
        if constexpr (CopyFloats > 0)
        {
            memcpy(out + copyOffset, copy, 4 * CopyFloats);
            copy += step;
        }
        if constexpr (Group == 2)
        {
            Path::Store4(out + recordSize - 16, Path::WithW(Path::Scale(Path::TransformDirection(m, tangent), directionScale), tangent + 12));
            tangent += step;
        }
    }
}
} // namespace VectorKernelLoops
