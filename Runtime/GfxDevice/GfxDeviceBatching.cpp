// Static and dynamic batching of the device base: complete here, used unchanged by the devices.
// Main thread only.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Filters/Mesh/MeshBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <chrono>

namespace
{
// Steady clock readings never step back, so the unsigned difference taken in CountBatch cannot
// wrap when the system time is changed.
UInt64 NowNanoseconds()
{
    return static_cast<UInt64>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Gives the triangle, line or point count that CountBatch reports. Leftover indices that complete
// no primitive are dropped by the integer division, so 10 triangle indices give 3. A topology
// without a case counts as 0.
int PrimitiveCount(GfxPrimitiveType topology, UInt32 indexCount)
{
    const int n = static_cast<int>(indexCount);
    switch (topology)
    {
    case kPrimitiveTriangles: return n / 3;
    case kPrimitiveTriangleStripDeprecated: return std::max(n - 2, 0);
    // A quad counts as two triangles. The division comes first so that a partial quad adds
    // nothing: 10 indices give 2 quads and 4 triangles, where multiplying first would give 5.
    case kPrimitiveQuads: return n / 4 * 2;
    case kPrimitiveLines: return n / 2;
    case kPrimitiveLineStrip: return std::max(n - 1, 0);
    case kPrimitivePoints: return n;
    default: return 0;
    }
}

void LogBatchError(const char* message)
{
    LogMessage(message, 0, "", 0, kError, 0, 0);
}

// The mesh's index range lies inside its index data.
bool IndexRangeInside(const IndexUploadData& indices, UInt32 firstIndexByte, UInt32 indexCount)
{
    // The offset is in bytes and an index takes two, so byte 12 with 6 indices ends at index 12.
    // The 64-bit sum keeps a huge count from wrapping past the check.
    const UInt64 end = static_cast<UInt64>(firstIndexByte / 2) + indexCount;
    return indexCount == 0 || (indices.indices != nullptr && end <= indices.count);
}
} // namespace

int GfxDevice::GetMaxStaticBatchIndices() const
{
    return GetStaticBatchIndexCapacity();
}

void GfxDevice::CountBatch(UInt64 startTime, UInt32 indexCount, GfxPrimitiveType topology, UInt32 vertexCount, int meshCount)
{
    stats.GetDrawStats().batchingTicks += NowNanoseconds() - startTime;
    AddBatchingStats(PrimitiveCount(topology, indexCount), static_cast<int>(vertexCount), meshCount);
}

void GfxDevice::BeginStaticBatching(const ChannelAssigns& channels, GfxPrimitiveType topology)
{
    // Allocated on the first batch and reused by later ones. Its size is fixed then, while
    // StaticBatchMesh checks the current capacity, so that capacity must not grow afterwards.
    if (staticBatchIndices == nullptr)
        staticBatchIndices = static_cast<UInt16*>(
            ILVAR_MALLOC_ALIGNED(kMemBatchedGeometry, GetStaticBatchIndexCapacity() * sizeof(UInt16), 32));
    staticBatch.startTime = NowNanoseconds();
    staticBatch.channels = channels;
    staticBatch.indexCount = 0;
    staticBatch.vertexTotal = 0;
    staticBatch.meshCount = 0;
    // The extremes start inverted so that the first mesh sets both. Meshes at vertices 100 to 149
    // and 40 to 59 give lowest 40, end 150 (exclusive) and a vertex total of 70.
    staticBatch.lowestVertex = 0xFFFFFFFFu;
    staticBatch.highestVertexEnd = 0;
    staticBatch.topology = topology;
    staticBatch.overflowLogged = false;
}

// Returns the batch's mesh count, so a caller can tell a refused mesh by the number not rising.
// The batch stays usable for later meshes.
int GfxDevice::StaticBatchMesh(UInt32 firstVertex, UInt32 vertexCount, const IndexUploadData& indices, UInt32 firstIndexByte,
                               UInt32 indexCount)
{
    const bool strip = staticBatch.topology == kPrimitiveTriangleStripDeprecated;
    const UInt64 added = GetBatchIndexCount(staticBatch.indexCount, indexCount, strip);
    if (staticBatch.indexCount + added > static_cast<UInt64>(GetStaticBatchIndexCapacity()) ||
        !IndexRangeInside(indices, firstIndexByte, indexCount))
    {
        if (!staticBatch.overflowLogged)
            LogBatchError("Static batching: a mesh's indices do not fit the batch index buffer; the mesh is left out of the batch");
        staticBatch.overflowLogged = true;
        return staticBatch.meshCount;
    }
    staticBatch.vertexTotal += vertexCount;
    staticBatch.lowestVertex = std::min(staticBatch.lowestVertex, firstVertex);
    staticBatch.highestVertexEnd = std::max(staticBatch.highestVertexEnd, firstVertex + vertexCount);
    // No vertex offset is passed, unlike in DynamicBatchMesh: the vertices stay where they are in
    // the buffer that EndStaticBatching draws from.
    if (indexCount != 0)
        staticBatch.indexCount += AppendBatchIndices(staticBatchIndices, staticBatch.indexCount,
                                                     indices.indices + firstIndexByte / 2, indexCount, strip);
    return ++staticBatch.meshCount;
}

// One matrix applies to the whole batch, so its meshes must share a transform.
void GfxDevice::EndStaticBatching(VBO& vbo, const Matrix4x4f& matrix, int transformType, UInt32)
{
    SetWorldMatrixWithType(matrix, transformType);
    vbo.DrawCustomIndexed(staticBatch.channels, staticBatchIndices, staticBatch.indexCount, staticBatch.topology,
                          staticBatch.lowestVertex, staticBatch.highestVertexEnd, staticBatch.vertexTotal);
    CountBatch(staticBatch.startTime, staticBatch.indexCount, staticBatch.topology, staticBatch.vertexTotal, staticBatch.meshCount);
}

void GfxDevice::BeginDynamicBatching(const ChannelAssigns& channels, UInt32 channelMask, UInt32 maxVertices, UInt32 maxIndices,
                                     GfxPrimitiveType topology)
{
    DynamicBatch& batch = dynamicBatch;
    batch.startTime = NowNanoseconds();
    batch.channels = channels;
    batch.channelMask = channelMask;
    batch.maxVertices = maxVertices;
    batch.maxIndices = maxIndices;
    batch.vertexCount = 0;
    batch.indexCount = 0;
    batch.meshCount = 0;
    batch.topology = topology;
    batch.overflowLogged = false;
    batch.sourceKnown = false;
    batch.stride = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if ((channelMask & (1u << channel)) != 0)
            batch.stride += GetDefaultVertexChannelSize(channel);

    const DynamicChunkMode mode = topology == kPrimitiveTriangleStripDeprecated ? kDrawIndexedTriangleStrip : kDrawIndexedTriangles;
    void* vertices = nullptr;
    void* indices = nullptr;
    // The result decides the whole batch: without a chunk, DynamicBatchMesh adds nothing and
    // EndDynamicBatching neither draws nor counts.
    batch.chunkAcquired = GetDynamicVBO().AcquireChunk(channelMask, maxVertices, maxIndices, mode, &vertices, &indices);
    batch.vertices = batch.chunkAcquired ? static_cast<UInt8*>(vertices) : nullptr;
    batch.indices = batch.chunkAcquired ? static_cast<UInt16*>(indices) : nullptr;
}

int GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexUploadData& vertices, UInt32 firstVertex, UInt32 vertexCount,
                                const IndexUploadData& indices, UInt32 firstIndexByte, UInt32 indexCount)
{
    DynamicBatch& batch = dynamicBatch;
    if (!batch.chunkAcquired)
        return batch.meshCount;
    const bool strip = batch.topology == kPrimitiveTriangleStripDeprecated;
    const UInt64 addedIndices = GetBatchIndexCount(batch.indexCount, indexCount, strip);
    // Meshes in a row with the same layout share one prepared source. BeginDynamicBatching clears
    // sourceKnown because the source also depends on the channel mask, which may differ in the new
    // batch.
    if (!batch.sourceKnown || !IsSameBatchVertexLayout(vertices, batch.sourceLayout))
    {
        PrepareBatchVertexSource(vertices, batch.channelMask, batch.source);
        batch.sourceLayout = vertices;
        batch.sourceKnown = true;
    }
    // The chunk's layout is the mask's: a mesh must hold every channel of it, positions included.
    const bool fits = static_cast<UInt64>(batch.vertexCount) + vertexCount <= batch.maxVertices &&
                      batch.indexCount + addedIndices <= batch.maxIndices && (batch.vertices != nullptr || vertexCount == 0) &&
                      (batch.indices != nullptr || addedIndices == 0) &&
                      static_cast<UInt64>(firstVertex) + vertexCount <= vertices.vertexCount &&
                      (vertices.buffer != nullptr || vertexCount == 0) &&
                      (batch.channelMask & (1u << kShaderChannelVertex)) != 0 &&
                      batch.source.present == batch.channelMask &&
                      IndexRangeInside(indices, firstIndexByte, indexCount);
    // Nothing has been written yet, so a refused mesh leaves no trace in the chunk. With room for
    // 100 vertices and 80 used, a mesh of 30 is refused, but a later one of 20 can still fit.
    if (!fits)
    {
        if (!batch.overflowLogged)
            LogBatchError("Dynamic batching: a mesh does not fit the vertices and indices reserved for the batch; the mesh is left out of the batch");
        batch.overflowLogged = true;
        return batch.meshCount;
    }
    // Indices are rebased from the mesh's own vertices to its place in the chunk, with 16-bit
    // wraparound standing in for negative offsets. With 10 vertices batched and firstVertex 100
    // the offset is 65446, and index 100 becomes 65546, which wraps to 10.
    if (indexCount != 0)
        batch.indexCount += CopyBatchIndicesWithOffset(batch.indices, batch.indexCount, indices.indices + firstIndexByte / 2, indexCount,
                                                       strip, static_cast<UInt16>(batch.vertexCount - firstVertex));
    if (vertexCount != 0)
        TransformBatchVertices(batch.source, firstVertex, vertexCount, matrix,
                               batch.vertices + static_cast<size_t>(batch.vertexCount) * batch.stride);
    // Raised last, since the index offset and the vertex destination above both need the count
    // from before this mesh.
    batch.vertexCount += vertexCount;
    return ++batch.meshCount;
}

void GfxDevice::EndDynamicBatching(int transformType)
{
    DynamicBatch& batch = dynamicBatch;
    if (!batch.chunkAcquired)
        return;
    DynamicVBO& dynamicVBO = GetDynamicVBO();
    dynamicVBO.ReleaseChunk(batch.vertexCount, batch.indexCount);
    batch.chunkAcquired = false;
    batch.vertices = nullptr;
    batch.indices = nullptr;
    // Each mesh's matrix was already applied to its vertices in DynamicBatchMesh, so any other
    // matrix here would transform them twice.
    SetWorldMatrixWithType(Matrix4x4f(Matrix4x4f::kIdentity), transformType);
    dynamicVBO.DrawChunk(batch.channels);
    CountBatch(batch.startTime, batch.indexCount, batch.topology, batch.vertexCount, batch.meshCount);
}
