#pragma once
// Vertex buffers: `VBO`, the vertex and index buffer of one mesh, and `DynamicVBO`, the device's one
// buffer for geometry built anew every draw. `BufferedVBO` keeps a CPU copy of the vertex data
// for the concrete buffers. Main thread only, except that a mapped stream's memory may be written
// by worker threads between MapVertexStream and UnmapVertexStream.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ListElement.h"
#include "Runtime/Math/Simd/VectorKernels.h"

#include <cstddef>

enum
{
    kMaxVertexStreams = 4,
};

// Channel formats; bytes per component 4, 2, 4 (for the whole 8-bit colour) and 1.
enum VertexChannelFormat
{
    kChannelFormatFloat = 0,
    kChannelFormatFloat16 = 1,
    kChannelFormatColor = 2,
    kChannelFormatByte = 3,
    kChannelFormatCount = 4,
};

// Per-stream use: 0 static, 1 mappable, 2 dynamic (the whole buffer is then dynamic).
enum StreamMode
{
    kStreamModeNoAccess = 0,
    kStreamModeWritePersist = 1,
    kStreamModeDynamic = 2,
};

// Chunk modes of the dynamic buffer.
enum DynamicChunkMode
{
    kDrawIndexedTriangles = 0,
    kDrawTriangleStrip = 1,
    kDrawQuads = 2,
    kDrawIndexedTriangleStrip = 3,
};

// One channel of the vertex layout (4 bytes). Dimension 0: the channel is absent.
struct ChannelInfo
{
    UInt8 stream = 0;
    UInt8 offset = 0; // bytes within the stream's vertex
    UInt8 format = 0;
    UInt8 dimension = 0;
};
static_assert(sizeof(ChannelInfo) == 4, "ChannelInfo layout");

// One stream of the vertex layout (12 bytes). Channel mask 0: the stream is not in use.
struct StreamInfo
{
    UInt32 channelMask = 0;
    UInt32 offset = 0; // bytes from the start of the data block
    UInt16 frequency = 0;
    UInt8 stride = 0;
    UInt8 dividerOp = 0;
};
static_assert(sizeof(StreamInfo) == 12, "StreamInfo layout");

// What an owner passes to SetVertexData. Stream s holds stride x vertexCount bytes at
// buffer + streams[s].offset. A null buffer gives only the layout.
struct VertexUploadData
{
    ChannelInfo channels[kShaderChannelCount];
    StreamInfo streams[kMaxVertexStreams];
    UInt8* buffer = nullptr;
    UInt32 bufferSize = 0;
    UInt32 vertexCount = 0;
};

// Where the dynamic batch reads each channel of one vertex data block: the channels of the batch's
// mask that the data holds, each one's address at vertex 0 and its stride. Worked out once for any
// number of meshes of the same data.
struct BatchVertexSource
{
    const UInt8* data[kShaderChannelCount] = {}; // null: not taken (or no vertex memory)
    UInt32 stride[kShaderChannelCount] = {};
    UInt32 present = 0;          // the channels taken
    UInt32 vertexSize = 0;       // bytes of one transformed vertex
    bool outsideStream0 = false; // some channel lies in another stream than stream 0
    // The vector kernel that transforms them (null: the strided loop) and the first channel it
    // copies (-1 for none).
    TransformVerticesStridedFunc kernel = nullptr;
    int kernelCopyChannel = -1;
};

// What an owner passes to SetIndexData. The index memory stays the owner's: a buffer may keep the
// pointer and read it again, so the owner keeps it alive and unchanged until the next
// SetIndexData or until it deletes the buffer.
struct IndexUploadData
{
    const UInt16* indices = nullptr;
    UInt32 count = 0;
    UInt32 primitiveMask = 0; // bit t for primitive type t
};

struct VertexStreamData
{
    UInt8* buffer = nullptr;
    UInt32 channelMask = 0;
    UInt32 stride = 0;
    UInt32 vertexCount = 0;
};

int GetDefaultVertexChannelSize(int channel);
int GetDefaultChannelFormat(int channel);
int GetDefaultChannelDimension(int channel);
int GetChannelFormatSize(int format);
// stride x vertexCount bytes of the upload's stream, in 64 bits: a layout may describe more than
// 4 GiB, which a buffer then refuses.
UInt64 GetStreamDataSize(const VertexUploadData& data, int stream);
// The most bytes a CPU copy holds (its 16 bytes of padding included): the memory manager's
// largest block.
constexpr UInt64 kMaxBufferedVertexDataSize = 0x7FFFFFFF;

// True when each of the count indices is below vertexCount (null indices hold only for count 0).
// A draw from client arrays must hold it: GL reads vertex i of every channel from client memory.
bool AreIndicesBelow(const UInt16* indices, UInt32 count, UInt32 vertexCount);

// Quads (a, b, c, d) to triangles a, b, c, a, c, d; converts at most destBytes / 12 quads and
// answers how many it converted.
int QuadsToTriangles(UInt16* dest, size_t destBytes, const UInt16* quadIndices, int quadCount);

// Triangle indices of `quadCount` quads of consecutive vertices: quad q (first vertex b = 4q) as
// b+1, b+2, b, b+2, b+3, b.
void FillQuadIndices(UInt16* out, int quadCount);

// Primitives drawn by `count` indices; for quads the count is of their triangle indices.
int GetPrimitivesDrawnByIndices(GfxPrimitiveType primitive, int count);

class VBO : public ListElement
{
public:
    VBO();
    virtual ~VBO();

    virtual void SetVertexData(const VertexUploadData& data) = 0;
    virtual void SetIndexData(const IndexUploadData& data) = 0;
    // Draws indexCount of the buffer's own indices from that byte offset.
    virtual void DrawIndexed(const ChannelAssigns& channels, UInt32 firstIndexByte, UInt32 indexCount,
                             GfxPrimitiveType primitive, UInt32 firstVertex, UInt32 vertexCount) = 0;
    // Draws with indices the caller supplies for this one draw.
    virtual void DrawCustomIndexed(const ChannelAssigns& channels, const UInt16* indices, UInt32 indexCount,
                                   GfxPrimitiveType primitive, UInt32 lowestVertex, UInt32 highestVertex, UInt32 vertexCount) = 0;
    // Rebuilds library objects after the graphics context was lost.
    virtual void RecreateBuffers() {}
    virtual bool MapVertexStream(VertexStreamData& outData, unsigned stream) = 0;
    virtual void UnmapVertexStream(unsigned stream) = 0;
    virtual bool IsVertexStreamMapped(unsigned stream) const { return stream < kMaxVertexStreams && streamMapped[stream]; }
    // True when the owner must give the data again.
    virtual bool IsVertexBufferLost() const = 0;
    virtual bool ReservedQuery() const { return false; }
    virtual bool UsesClientVertexData() const { return false; }
    virtual bool UsesClientIndexData() const { return false; }
    virtual void ReservedNotify(int) {}
    virtual void SetVertexStreamMode(unsigned stream, StreamMode mode);
    virtual void SetIndicesDynamic(bool dynamic) { indicesDynamic = dynamic; }
    virtual int GetCpuMemorySize() const = 0;

    // True when some stream has that mode and a non-empty channel mask.
    bool HasStreamWithMode(StreamMode mode) const;
    StreamMode GetStreamMode(unsigned stream) const { return static_cast<StreamMode>(streamModes[stream]); }
    bool AreIndicesDynamic() const { return indicesDynamic; }
    const StreamInfo& GetStream(unsigned stream) const { return streams[stream]; }

protected:
    StreamInfo streams[kMaxVertexStreams];
    UInt8 streamModes[kMaxVertexStreams];
    bool streamMapped[kMaxVertexStreams];
    bool indicesDynamic;
};

class BufferedVBO : public VBO
{
public:
    BufferedVBO();
    ~BufferedVBO() override;

    bool MapVertexStream(VertexStreamData& outData, unsigned stream) override;
    void UnmapVertexStream(unsigned stream) override;
    int GetCpuMemorySize() const override { return static_cast<int>(allocatedSize); }

    UInt32 GetDataSize() const { return dataSize; }
    UInt32 GetVertexCount() const { return vertexCount; }
    const UInt8* GetData() const { return data; }
    const StreamInfo& GetBufferStream(unsigned stream) const { return bufferStreams[stream]; }
    const ChannelInfo& GetChannel(int channel) const { return channels[channel]; }

protected:
    // Copies the upload into a packed CPU copy: streams in order, each starting at a multiple of 16
    // bytes; the block (label "VertexData", 32-byte aligned) is 16 bytes longer than the data and
    // only reallocated when its size changes. A layout larger than kMaxBufferedVertexDataSize is
    // refused with an error, and a block that cannot be had is reported by the memory manager:
    // both answer false and leave the copy as it was.
    bool BufferAllVertexData(const VertexUploadData& upload);
    // Frees the CPU copy; the data pointer becomes null and the allocated size 0, so a later update
    // allocates anew.
    void UnbufferVertexData();

    // Channel address in the CPU copy (null for an absent channel) and its stride.
    const UInt8* GetChannelDataAndStride(int channel, UInt32& outStride) const;
    // Channel offset in a library buffer that holds the packed copy, and its stride.
    UInt32 GetChannelOffsetAndStride(int channel, UInt32& outStride) const;

    ChannelInfo channels[kShaderChannelCount];
    StreamInfo bufferStreams[kMaxVertexStreams];
    UInt8* data;
    UInt32 dataSize;
    UInt32 vertexCount;
    UInt32 allocatedSize;
};

class DynamicVBO
{
public:
    virtual ~DynamicVBO() = default;

    // Reserves space for one chunk and gives write pointers; false when no space could be had.
    // Vertices are packed: the channels of the mask in channel order at their default sizes.
    virtual bool AcquireChunk(UInt32 channelMask, UInt32 maxVertices, UInt32 maxIndices, DynamicChunkMode mode,
                              void** outVertices, void** outIndices) = 0;
    // The caller wrote that many vertices and indices.
    virtual void ReleaseChunk(UInt32 actualVertices, UInt32 actualIndices) = 0;
    virtual void DrawChunk(const ChannelAssigns& channels) = 0;
    // Rebuilds library objects after a context loss.
    virtual void Recreate() {}

    bool IsChunkInProgress() const { return lendedChunk; }

protected:
    UInt32 chunkChannelMask = 0;
    UInt32 chunkStride = 0;
    UInt32 lastChunkVertices = 0;
    UInt32 lastChunkIndices = 0;
    bool lendedChunk = false;
};
