/*
 * Issues draw calls on the graphics device at once, for a mesh or for geometry without vertex
 * data. The mesh draws that take a transform meet in DrawWithMatrix, which replaces the device's
 * view and world matrices, hands the subset choice down to DrawMeshSubset and then puts both
 * matrices back. DrawMeshSubset leaves the matrices alone, so a direct caller draws with whatever
 * the device holds. The procedural draws check the capabilities first, use no mesh or matrix, and
 * add their own counts to the frame statistics.
 */
#include "Runtime/Graphics/DrawUtil.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/CurrentCamera.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
void DrawSubsets(const ChannelAssigns& channels, DrawableMesh& mesh, int subset)
{
    // -1 has to be told apart here, because DrawMeshSubset would clamp it to subset 0.
    if (subset != -1)
    {
        DrawMeshSubset(channels, mesh, subset);
        return;
    }
    for (int i = 0; i < mesh.GetSubsetCount(); ++i)
        DrawMeshSubset(channels, mesh, i);
}

void DrawWithMatrix(const ChannelAssigns& channels, DrawableMesh& mesh, const Matrix4x4f& matrix, int transformType, int subset)
{
    GfxDevice& device = GetGfxDevice();
    // Copied before anything is set, so that the caller's matrices can be put back after the draw.
    const Matrix4x4f savedView(device.GetViewMatrix());
    const Matrix4x4f savedWorld(device.GetWorldMatrix());
    // Without a current camera the device's present view stays in effect.
    if (const RenderCamera* camera = GetCurrentCamera())
        device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    device.SetWorldMatrixWithType(matrix, transformType);
    DrawSubsets(channels, mesh, subset);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
} // namespace

void DrawMeshSubset(const ChannelAssigns& channels, DrawableMesh& mesh, int subset)
{
    VBO* vbo = mesh.GetVertexBufferForChannels(channels);
    if (vbo == nullptr)
        return;
    // With 3 subsets, 7 becomes 2. The inner max keeps the upper bound from being -1 without
    // subsets, as clamp needs bounds in order.
    subset = std::clamp(subset, 0, std::max(mesh.GetSubsetCount() - 1, 0));
    const MeshSubset range = mesh.GetSubset(subset);
    // The start is given in bytes of 16-bit indices: firstIndex 6 is byte 12.
    vbo->DrawIndexed(channels, range.firstIndex * sizeof(UInt16), range.indexCount, range.topology, range.firstVertex, range.vertexCount);
}

void DrawMeshNow(const ChannelAssigns& channels, DrawableMesh& mesh, const Vector3f& position, const Quaternionf& rotation, int subset)
{
    Matrix4x4f matrix;
    matrix.SetTRS(position, rotation, Vector3f(1.0f, 1.0f, 1.0f));
    DrawWithMatrix(channels, mesh, matrix, 0, subset);
}

void DrawMeshNowMatrix(const ChannelAssigns& channels, DrawableMesh& mesh, const Matrix4x4f& matrix, int subset)
{
    DrawWithMatrix(channels, mesh, matrix, 1, subset);
}

void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // A single instance passes even where instancing is missing.
    if (instanceCount > 1 && !gGraphicsCaps.hasInstancing)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometry(topology, vertexCount, instanceCount);
    const int count = vertexCount * instanceCount;
    GfxDeviceStats::DrawStats& stats = device.GetFrameStats().GetDrawStats();
    ++stats.calls;
    stats.tris += count;
    stats.primitives += count;
    stats.verts += count;
}

void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBuffer* buffer, UInt32 offset)
{
    if (!gGraphicsCaps.hasInstancing || !gGraphicsCaps.hasComputeShaders)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (buffer == nullptr || buffer->GetBufferID() == 0)
    {
        ErrorString("Graphics.DrawProcedural with invalid buffer");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometryIndirect(topology, buffer->GetBufferID(), offset);
    GfxDeviceStats::DrawStats& stats = device.GetFrameStats().GetDrawStats();
    ++stats.calls;
    // The real counts lie in the argument buffer, which is not read here, so the draw counts as
    // one of each.
    ++stats.tris;
    ++stats.primitives;
    ++stats.verts;
}
