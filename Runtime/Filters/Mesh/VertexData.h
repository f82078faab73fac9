#pragma once
// Vertex data of meshes: up to six channels spread over up to four interleaved streams in one
// memory block, each channel with its own component format and dimension; the layout computed
// from a channel set, a stream layout and a format table; conversion between layouts; strided
// access; the serialized form. And the CPU-side vertex transform that dynamic batching writes its
// chunks with.
//
// A VertexData belongs to one mesh and is used by that mesh's thread (the main thread, or the
// loading thread while the mesh is read). TransformVertices runs on any thread; the caller keeps
// the sources unchanged while it runs.

#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Simd/VectorKernels.h"
#include "Runtime/Math/Vector4.h"

#include <cstddef>

class Matrix4x4f;
class StreamReader;

enum
{
    kShaderChannelsAll = (1u << kShaderChannelCount) - 1,
};

// The channel mask of each of the four streams.
struct VertexStreamsLayout
{
    UInt32 channelMasks[kMaxVertexStreams];
};

// Ordinary meshes: every channel in stream 0.
extern const VertexStreamsLayout kVertexStreamsDefault;
// Meshes with bone influences or blend shapes: position, normal and tangent in stream 0 (the one
// skinning rewrites), colour and both texture sets in stream 1.
extern const VertexStreamsLayout kVertexStreamsSkin;

// The (format, dimension) of each channel.
struct VertexChannelsLayout
{
    struct Channel
    {
        UInt8 format;
        UInt8 dimension;
    };
    Channel channels[kShaderChannelCount];
};

enum
{
    kVertexFormatTableCount = 3,
};
// Table 0 all float (colours as 4 bytes); table 1 half-float normals, tangents and texture
// coordinates; table 2 byte normals and tangents, half-float texture coordinates. Positions are
// float in all three. Any other index answers table 0.
const VertexChannelsLayout& GetVertexFormatTable(int table);

// Walks one channel of a vertex block: the element of vertex v is `stride` bytes after vertex v-1.
// Elements are at least 4-byte aligned in every layout VertexData makes.
template<class T>
class StrideIterator
{
public:
    StrideIterator() = default;
    StrideIterator(void* data, UInt32 stride) : m_Data(static_cast<UInt8*>(data)), m_Stride(stride) {}

    T& operator*() const { return *reinterpret_cast<T*>(m_Data); }
    T* operator->() const { return reinterpret_cast<T*>(m_Data); }
    T& operator[](size_t index) const { return *reinterpret_cast<T*>(m_Data + index * m_Stride); }
    StrideIterator& operator++()
    {
        m_Data += m_Stride;
        return *this;
    }
    StrideIterator operator+(size_t count) const { return StrideIterator(m_Data + count * m_Stride, m_Stride); }
    bool operator==(const StrideIterator& other) const { return m_Data == other.m_Data; }
    bool operator!=(const StrideIterator& other) const { return m_Data != other.m_Data; }

    UInt8* GetPointer() const { return m_Data; }
    UInt32 GetStride() const { return m_Stride; }

private:
    UInt8* m_Data = nullptr;
    UInt32 m_Stride = 0;
};

class VertexData
{
public:
    // No channels, no vertices, no block.
    VertexData();
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // Recomputes every channel and stream record, the vertex size and the data size: streams in
    // order, each on a 16-byte boundary, channels of a stream in channel order. The block is not
    // touched. False (and the empty layout) when the data size would not fit in 32 bits.
    bool UpdateStreams(UInt32 channels, UInt32 vertexCount, const VertexStreamsLayout& streams, const VertexChannelsLayout& formats);
    // As UpdateStreams, plus the block: the channels present before and after keep their data for
    // the vertices present before and after (converted where the format changed); new vertices
    // and new channels hold unspecified bytes. False, with the data unchanged, on overflow.
    bool Resize(UInt32 vertexCount, UInt32 channels, const VertexStreamsLayout& streams, const VertexChannelsLayout& formats);
    // Frees the block; the records stay and still describe the layout.
    void Deallocate();
    void Swap(VertexData& other);

    VertexStreamsLayout GetStreamsLayout() const;
    VertexChannelsLayout GetChannelsFormat() const;
    // Each stream's mask lies within the same stream's mask of the layout.
    bool ConformsToStreamsLayout(const VertexStreamsLayout& streams) const;
    // Every present channel (dimension not 0) has the table's format and dimension.
    bool ConformsToChannelsFormat(const VertexChannelsLayout& formats) const;

    UInt32 GetChannelMask() const { return m_CurrentChannels; }
    bool HasChannel(int channel) const { return (m_CurrentChannels & (1u << channel)) != 0 && m_Channels[channel].dimension != 0; }
    UInt32 GetVertexCount() const { return m_VertexCount; }
    UInt32 GetVertexSize() const { return m_VertexSize; }
    UInt32 GetDataSize() const { return m_DataSize; }
    UInt8* GetDataPtr() const { return m_Data; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    UInt32 GetChannelStride(int channel) const { return m_Streams[m_Channels[channel].stream].stride; }
    // Vertex 0's element of the channel, or null when the channel is absent or there is no block.
    UInt8* GetChannelDataPtr(int channel) const;
    // One stride past the last vertex's element; null when the channel is absent.
    UInt8* GetChannelDataEnd(int channel) const;

    // The channel's elements; a null iterator when the channel is absent or there is no block.
    template<class T>
    StrideIterator<T> MakeStrideIterator(int channel) const
    {
        return StrideIterator<T>(GetChannelDataPtr(channel), GetChannelStride(channel));
    }
    template<class T>
    StrideIterator<T> MakeEndIterator(int channel) const
    {
        return StrideIterator<T>(GetChannelDataEnd(channel), GetChannelStride(channel));
    }

    static const char* GetTypeString() { return "VertexData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void Read(StreamReader& transfer);
    void ResetRecords();

    ChannelInfo m_Channels[kShaderChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    UInt32 m_VertexSize = 0; // the sum of the four strides (not serialized)
    UInt8* m_Data = nullptr; // m_DataSize + 16 bytes, 32-byte aligned, label "VertexData"
    UInt32 m_CurrentChannels = 0;
    UInt32 m_VertexCount = 0;
    UInt32 m_DataSize = 0;
};

// Copies vertexCount vertices of the masked channels from one layout to another. Same format: the
// smaller dimension's components are copied and the rest zeroed. float16 and byte convert to float;
// any other pair logs "Unsupported conversion of vertex formats" and leaves that channel of the
// destination unchanged. Channels absent on either side are skipped.
void CopyChannels(UInt32 vertexCount, UInt32 channels, const ChannelInfo* sourceChannels, const StreamInfo* sourceStreams,
                  const UInt8* sourceData, const ChannelInfo* destChannels, const StreamInfo* destStreams, UInt8* destData);
void CopyChannels(UInt32 vertexCount, UInt32 channels, const VertexData& source, VertexData& destination);

// Makes dest a copy of the source's channels and vertices in one stream and the table-0 (float)
// formats; empty when the source has no vertices or no block.
void CopyToFloatLayout(const VertexData& source, VertexData& dest);

// The float value of an IEEE half (infinities and NaNs kept, subnormals exact).
float HalfToFloat(UInt16 half);

// One source channel: its first vertex and the bytes between vertices. A null pointer: absent.
struct StridedVertexChannel
{
    const void* data = nullptr;
    UInt32 stride = 0;
};

// Transforms vertexCount vertices into `output`, each packed in channel order with only the
// present channels: the position through the matrix as a point (3 floats); the normal through the
// upper 3x3, times 1 / the length of the matrix's first column (times 1 when that length is
// 0.000001 or less), not renormalised (3 floats); the colour copied (4 bytes); texture sets 0 and
// 1 copied (2 floats each); the tangent's xyz as the normal and its w copied (4 floats).
// `sources` is indexed by shader channel; the position must be present. Interleaved single-stream
// sources go through the vector kernels; `channelsOutsideStream0` (some channel lies in another
// stream than the position), a tangent without a normal, a colour with texture set 1 but without
// set 0, and any other layout the kernels cannot read take the strided loop. Both write the same
// bytes.
void TransformVertices(const StridedVertexChannel sources[kShaderChannelCount], void* output, const Matrix4x4f& matrix,
                       UInt32 vertexCount, bool channelsOutsideStream0);
// The loop TransformVertices takes for a layout of sources: a vector kernel (with the first channel
// it copies, -1 for none) or, without a kernel, the strided loop. It depends only on which channels
// are present, their strides and where they lie against each other, so it holds for every first
// vertex of one layout: callers transforming many runs of one layout choose it once.
struct VertexTransformLoop
{
    TransformVerticesStridedFunc kernel = nullptr;
    int copyChannel = -1;
};
VertexTransformLoop ChooseVertexTransformLoop(const StridedVertexChannel sources[kShaderChannelCount], bool channelsOutsideStream0);
// The kernel step alone (`loop` has a kernel): the first vertex's position, copied run and tangent
// (null without one), every channel `stride` bytes from one vertex to the next.
void RunVertexTransformKernel(const VertexTransformLoop& loop, const void* position, const void* copy, const void* tangent, UInt32 stride,
                              void* output, const Matrix4x4f& matrix, UInt32 vertexCount);
// TransformVertices with the loop chosen for the sources' layout.
void TransformVertices(const VertexTransformLoop& loop, const StridedVertexChannel sources[kShaderChannelCount], void* output,
                       const Matrix4x4f& matrix, UInt32 vertexCount);
// The strided loop alone (the reference the kernels are measured and checked against).
void TransformVerticesStrided(const StridedVertexChannel sources[kShaderChannelCount], void* output, const Matrix4x4f& matrix,
                              UInt32 vertexCount);

// Bytes one output vertex of TransformVertices takes for the present channels.
UInt32 GetTransformedVertexSize(const StridedVertexChannel sources[kShaderChannelCount]);
