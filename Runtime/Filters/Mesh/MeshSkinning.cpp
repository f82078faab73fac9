#include "Runtime/Filters/Mesh/MeshSkinning.h"

#include "Runtime/Math/Vector3.h"

#include <cmath>

namespace
{
// Written on the main thread before jobs are submitted; workers read them after the scheduler's
// hand-over.
SkinJobFunction gSkinJob = nullptr;
SkinJobFunction gSkinJobCleanup = nullptr;
} // namespace

void SkinJob(SkinMeshInfo& info)
{
    if (gSkinJob != nullptr)
        gSkinJob(info);
}

void SkinJobCleanup(SkinMeshInfo& info)
{
    if (gSkinJobCleanup != nullptr)
        gSkinJobCleanup(info);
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
    for (int v = 0; v < vertexCount; ++v)
        normal(UInt32(v)) = Vector3f::zero;
    for (int t = 0; t < triangleCount; ++t)
    {
        const UInt32 i0 = triangles[3 * t];
        const UInt32 i1 = triangles[3 * t + 1];
        const UInt32 i2 = triangles[3 * t + 2];
        if (i0 >= UInt32(vertexCount) || i1 >= UInt32(vertexCount) || i2 >= UInt32(vertexCount))
            continue;
        const Vector3f p0 = position(i0);
        // Not normalised: larger triangles weigh more.
        const Vector3f face = Cross(position(i1) - p0, position(i2) - p0);
        normal(i0) += face;
        normal(i1) += face;
        normal(i2) += face;
    }
    for (int v = 0; v < vertexCount; ++v)
    {
        Vector3f& n = normal(UInt32(v));
        const float squared = SqrMagnitude(n);
        if (squared != 0.0f)
            n *= 1.0f / std::sqrt(squared);
    }
}
